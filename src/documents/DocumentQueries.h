#pragma once
// The document queries of the app: one document with its lines and subject, the numbering lines, the document
// types of a line, and the document search. Each runs the request set-up and reads the archive in one snapshot
// that only reads; each is meant for the kStatusZero failure channel.
#include <cstdint>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "common/Request.h"
#include "common/Response.h"
#include "documents/DocumentViews.h"
#include "request/ArchiveWork.h"

namespace varnek::documents {

// By series code ("SerDoc", with the kind in "TipoLinea" or that of the code's line), or else by line, date and
// number.
struct DocumentRequest : Request {
  std::string kind;
  std::string line;
  std::string series_code;
  DateTime date;
  std::string number;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("TipoLinea", kind);
    v("Linea", line);
    v("SerDoc", series_code);
    v("DataDocumento", date, kDateOnly);
    v("NDocumento", number);
  }
};

struct DocumentResponse : Response {
  DocumentView document;

  DocumentResponse() : Response(Outcome::kSuccess) {}

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("Documento", document);
  }
};

struct NumberingLinesRequest : Request {
  std::string kind;  // empty: every line

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("Tipo", kind);
  }
};

struct NumberingLinesResponse : Response {
  std::vector<NumberingLineView> items;

  NumberingLinesResponse() : Response(Outcome::kSuccess) {}

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("Items", items);
  }
};

struct DocumentTypesRequest : Request {
  std::string line;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("Linea", line);
  }
};

struct DocumentTypesResponse : Response {
  std::vector<DocumentTypeView> items;

  DocumentTypesResponse() : Response(Outcome::kSuccess) {}

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("Items", items);
  }
};

struct DocumentSearchRequest : Request {
  DocumentFilter filter;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("Filtro", filter);
  }
};

struct DocumentSearchResponse : Response {
  int64_t total = 0;  // every matching document, not only the page's
  std::vector<DocumentListItem> items;

  DocumentSearchResponse() : Response(Outcome::kSuccess) {}

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("TotaleGeneraleDocumenti", total);
    v("Items", items);
  }
};

DocumentResponse ReadDocument(request::ArchiveWork& work, const DocumentRequest& request);
NumberingLinesResponse ListNumberingLines(request::ArchiveWork& work, const NumberingLinesRequest& request);
DocumentTypesResponse ListDocumentTypes(request::ArchiveWork& work, const DocumentTypesRequest& request);
DocumentSearchResponse SearchDocuments(request::ArchiveWork& work, const DocumentSearchRequest& request);

}  // namespace varnek::documents
