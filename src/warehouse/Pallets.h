#pragma once
// Pallets: the code on a parcel or pallet label (printed at goods-in) leads to its incoming delivery note, the
// supplier and the note's attachments, whose files the app can then download.
#include <string>
#include <vector>

#include "common/Request.h"
#include "common/Response.h"
#include "request/ArchiveWork.h"
#include "warehouse/GoodsIn.h"

namespace varnek::warehouse {

struct PalletRequest : Request {
  std::string code;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("Codice", code);
  }
};

struct AttachmentItem {
  int id = 0;
  std::string file_name;

  template <class V>
  void Fields(V& v) {
    v("Id", id);
    v("NomeFile", file_name);
  }
};

struct PalletResponse : Response {
  std::string barcode;
  IncomingNoteItem note;
  SupplierItem supplier;
  std::vector<AttachmentItem> attachments;

  PalletResponse() : Response(Outcome::kSuccess) {}

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("Barcode", barcode);
    v("Documento", note);
    v("Fornitore", supplier);
    v("Allegati", attachments);
  }
};

struct AttachmentRequest : Request {
  int id = 0;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("Id", id);
  }
};

// Created without a status: a download that succeeds answers "Status" empty.
struct AttachmentResponse : Response {
  std::string stream;  // the file in Base64 (MIME lines)

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("Stream", stream);
  }
};

// The note of a parcel or pallet, its supplier and the attachments whose files exist. "Barcode" is the scanned
// code, also in a failed answer.
PalletResponse FindPallet(request::ArchiveWork& work, const PalletRequest& request);

// The file of an attachment of an incoming delivery note that has parcels or pallets; any other attachment is
// refused.
AttachmentResponse DownloadPalletAttachment(request::ArchiveWork& work, const AttachmentRequest& request);

}  // namespace varnek::warehouse
