#pragma once
// Stock counting with a hand-held scanner: the operator scans a location (which opens or reuses the day's
// counting session there), then articles with signed quantities. In the GS1 manner, chosen by the button, the
// scanned text is a GS1 counting code or a customer's own product code. Every operation runs the request set-up
// and one snapshot transaction, and is meant for the kStatusZero failure channel: a failure is rolled back and
// answered with status "0", keeping what was set before it. The responses leave "Status" unset on success,
// except the counting-code read.
#include <cstdint>
#include <string>

#include "common/DateTime.h"
#include "common/Request.h"
#include "common/Response.h"
#include "request/ArchiveWork.h"

namespace varnek::warehouse {

struct LocationScanRequest : Request {
  std::string barcode;
  std::string certificate;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("Barcode", barcode);
    v("Certificato", certificate);
  }
};

struct LocationScanResponse : Response {
  std::string location_code;
  std::string description;
  std::string description2;
  std::string description3;
  std::string description4;
  int session_id = 0;
  std::string session_description;

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("CodiceLocation", location_code);
    v("DescrizioneLocation", description);
    v("Descrizione2Location", description2);
    v("Descrizione3Location", description3);
    v("Descrizione4Location", description4);
    v("IdSessione", session_id);
    v("DescrizioneSessione", session_description);
  }
};

struct SessionSwitchRequest : Request {
  std::string location_code;
  std::string session_description;
  std::string certificate;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("CodiceLocation", location_code);
    v("DescrizioneSessione", session_description);
    v("Certificato", certificate);
  }
};

struct SessionSwitchResponse : Response {
  int session_id = 0;
  std::string session_description;

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("IdSessione", session_id);
    v("DescrizioneSessione", session_description);
  }
};

struct ArticleScanRequest : Request {
  std::string button_code;
  std::string location;
  int session_id = 0;
  std::string session_description;
  std::string certificate;
  std::string barcode;
  int quantity = 0;
  std::string product_kind;   // "CARTONE", "KIT" or none
  bool force_plain = false;   // the plain manner under a GS1 button
  std::string customer_code;  // a customer code to tie to the scanned GS1 code

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("ControlloCodice", button_code);
    v("Location", location);
    v("IdSessione", session_id);
    v("DescrizioneSessione", session_description);
    v("Certificato", certificate);
    v("Barcode", barcode);
    v("Quantita", quantity);
    v("TipoProdotto", product_kind);
    v("ForzaInput", force_plain);
    v("IntegraZQ", customer_code);
  }
};

// Quantities: "Quantita" the article's total in the session after the reading, "QtaColli" the session's total,
// "QtaZQ" the session's total of the reading's customer code.
struct ArticleScanResponse : Response {
  int id = 0;
  std::string barcode;
  std::string article;
  int64_t quantity = 0;
  bool code_editable = false;
  std::string carton_code;
  std::string kit_code;
  std::string product_kind;
  std::string gs1_customer_code;
  int64_t session_quantity = 0;
  std::string customer_code;
  bool customer_code_wanted = false;
  int64_t customer_code_quantity = 0;

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("Id", id);
    v("Barcode", barcode);
    v("Articolo", article);
    v("Quantita", quantity);
    v("GTINEditing", code_editable);
    v("CodiceCartone", carton_code);
    v("CodiceKit", kit_code);
    v("TipoProdotto", product_kind);
    v("GTIN_ZQ", gs1_customer_code);
    v("QtaColli", session_quantity);
    v("CodiceZQ", customer_code);
    v("RichiediZQ", customer_code_wanted);
    v("QtaZQ", customer_code_quantity);
  }
};

struct QuantityCorrectionRequest : Request {
  int id = 0;
  int quantity = 0;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("Id", id);
    v("Quantita", quantity);
  }
};

struct QuantityCorrectionResponse : Response {
  int64_t quantity = 0;
  int64_t session_quantity = 0;
  int64_t customer_code_quantity = 0;

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("Quantita", quantity);
    v("QtaColli", session_quantity);
    v("QtaZQ", customer_code_quantity);
  }
};

// A GS1 counting code taken apart.
struct CountingCode {
  std::string code;  // the code as stored
  std::string gtin;
  DateTime expiry;
  int count = 0;
  std::string lot;

  template <class V>
  void Fields(V& v) {
    v("Codice", code);
    v("EAN", gtin);
    v("DataScadenza", expiry);
    v("Qty", count);
    v("Lotto", lot);
  }
};

struct ReadingRequest : Request {
  int id = 0;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("Id", id);
  }
};

struct CountingCodeResponse : Response {
  CountingCode data;

  CountingCodeResponse() : Response(Outcome::kSuccess) {}

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("Data", data);
  }
};

struct CountingCodeChangeRequest : Request {
  int id = 0;
  CountingCode data;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("Id", id);
    v("Data", data);
  }
};

struct CountingCodeChangeResponse : Response {
  std::string article;
  int64_t quantity = 0;

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("Articolo", article);
    v("Quantita", quantity);
  }
};

// The location's data and its newest session of today, opened when there is none.
LocationScanResponse ScanLocation(request::ArchiveWork& work, const LocationScanRequest& request);
// Today's session of the location with that description, opened when there is none.
SessionSwitchResponse SwitchSession(request::ArchiveWork& work, const SessionSwitchRequest& request);
// Records one reading of an article; a decrement may not take the article's total below zero.
ArticleScanResponse ScanArticle(request::ArchiveWork& work, const ArticleScanRequest& request);
// Changes the quantity of one reading; the article's total may not go below zero.
QuantityCorrectionResponse CorrectQuantity(request::ArchiveWork& work, const QuantityCorrectionRequest& request);
// The GS1 counting code of one reading, taken apart; writes nothing.
CountingCodeResponse ReadCountingCodeOf(request::ArchiveWork& work, const ReadingRequest& request);
// Replaces the counting code of one reading by one made of the parts sent.
CountingCodeChangeResponse ChangeCountingCode(request::ArchiveWork& work, const CountingCodeChangeRequest& request);

}  // namespace varnek::warehouse
