#pragma once
// Goods-in: the operator picks the supplier, gives the number and date of its delivery note, and the server finds
// or creates the incoming delivery note (DDTCAR) on the user's goods-in line; then it prints the note's QR label
// and one numbered label per parcel or pallet received, each recorded in COLPAL_IN.
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "common/Dto.h"
#include "common/Request.h"
#include "common/Response.h"
#include "db/Database.h"
#include "host/http/Client.h"
#include "request/ArchiveWork.h"

namespace varnek::warehouse {

struct SupplierItem {
  std::string code;
  std::string name;

  template <class V>
  void Fields(V& v) {
    v("Codice", code);
    v("RagSoc", name);
  }
};

struct SupplierList {
  int count = 0;
  std::vector<SupplierItem> suppliers;

  template <class V>
  void Fields(V& v) {
    v("Count", count);
    v("Fornitori", suppliers);
  }
};

// An incoming delivery note as the app shows it.
struct IncomingNoteItem {
  int id = 0;
  DateTime date;
  std::string number;
  std::string line;

  template <class V>
  void Fields(V& v) {
    v("Id", id);
    v("DataDocumento", date, kDateOnly);
    v("NumeroDocumento", number);
    v("Linea", line);
  }
};

// An answer with the outcome alone; created as a success.
struct GoodsInResponse : Response {
  GoodsInResponse() : Response(Outcome::kSuccess) {}
};

struct SupplierWindowRequest : Request {
  DateTime first_day;
  DateTime last_day;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("DataInizio", first_day, kDateOnly);
    v("DataFine", last_day, kDateOnly);
  }
};

struct SupplierSearchRequest : Request {
  std::string text;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("Testo", text);
  }
};

struct SupplierListResponse : GoodsInResponse {
  SupplierList data;

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("Data", data);
  }
};

struct NumberProposalRequest : Request {
  DateTime date;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("DataDocumento", date, kDateOnly);
  }
};

struct NumberProposalResponse : GoodsInResponse {
  std::string number;

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("NumeroDocumento", number);
  }
};

struct OpenNotesRequest : Request {
  std::string supplier_code;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("CodiceFornitore", supplier_code);
  }
};

struct OpenNotesResponse : GoodsInResponse {
  std::vector<IncomingNoteItem> notes;

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("Documenti", notes);
  }
};

struct NumberFormatRequest : Request {
  std::string number;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("Numero", number);
  }
};

struct SetNoteRequest : Request {
  std::string supplier_code;
  DateTime date;
  std::string number;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("CodiceFornitore", supplier_code);
    v("DataDocumento", date, kDateOnly);
    v("NDocumento", number);
  }
};

struct NoteResponse : GoodsInResponse {
  IncomingNoteItem data;

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("Data", data);
  }
};

struct NoteLabelRequest : Request {
  int note_id = 0;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("IdDoc", note_id);
  }
};

// Every operation answers a failure with "Status" "0" and its message (the kStatusZero channel) and rolls its
// work back.

// Suppliers with purchase-order lines still open and due within the window, by name.
SupplierListResponse ProposeSuppliers(request::ArchiveWork& work, const SupplierWindowRequest& request);
// Suppliers whose name contains the text, by name.
SupplierListResponse SearchSuppliers(request::ArchiveWork& work, const SupplierSearchRequest& request);
// The next number of the user's goods-in line, zero-padded to the line's digits and followed by its suffix.
NumberProposalResponse ProposeNoteNumber(request::ArchiveWork& work, const NumberProposalRequest& request);
// The supplier's notes of the last and the next seven days not unloaded yet, newest first, at most five.
OpenNotesResponse ProposeOpenNotes(request::ArchiveWork& work, const OpenNotesRequest& request);
// Success, or the warning "2" when the number's leading digits are not as many as the line's digits.
GoodsInResponse CheckNoteNumber(request::ArchiveWork& work, const NumberFormatRequest& request);
// The note of the line with this date, number and supplier, created when there is none. Finding and creating is one
// step for concurrent requests (the line's row is held meanwhile), so the same four values never make two notes.
NoteResponse FindOrCreateNote(request::ArchiveWork& work, const SetNoteRequest& request);
// Prints the QR label of a note.
GoodsInResponse PrintNoteLabel(request::ArchiveWork& work, http::Client& print_service,
                               const NoteLabelRequest& request);
// Records one more parcel or pallet of a note and prints its label; the row is kept only when the label printed.
GoodsInResponse PrintPackageLabel(request::ArchiveWork& work, http::Client& print_service,
                                  const NoteLabelRequest& request);

// How parcel and pallet codes are made (company parameters "ColPalInPrefisso" and "ColPalInCifre").
struct PackageCodeFormat {
  std::string prefix;
  int digits = 0;

  // Prefix, then the id zero-padded to the digits (never cut); the whole cut to 20 characters.
  std::string Code(int id) const;
  // A scanned code could be one of ours: with neither prefix nor digits set every code passes; otherwise its
  // length is the prefix's plus the digits, it begins with the prefix (compared in upper case) and the rest is
  // a run of decimal digits.
  bool Accepts(const std::string& code) const;
};

// The format as the company's parameters (TABX, company-wide rows) set it.
PackageCodeFormat ReadPackageCodeFormat(db::Database& archive);

// The proposal after the highest number found (empty: none): its first `digits` characters as an integer plus 1
// (1 when they are not an integer, or nothing was found), zero-padded to `digits`, then the suffix.
std::string NextNoteNumber(const std::string& highest, int digits, const std::string& suffix);

}  // namespace varnek::warehouse
