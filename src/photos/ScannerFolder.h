#pragma once
// The user's own folder of scanned documents: the first base path of kind "scanner" and the user's sub-path
// below it. The app lists it, fetches files and deletes them once used; names are plain file names in it.
#include <string>
#include <vector>

#include "archive/ExternalDocuments.h"
#include "common/Request.h"
#include "common/Response.h"
#include "request/ArchiveWork.h"

namespace varnek::photos {

struct ScannerRequest : Request {
  int situation_code = 0;   // accepted, not used
  std::string button_code;  // accepted, not used
  std::string name;         // a file of the folder

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("CodiceSituazione", situation_code);
    v("ControlloCodice", button_code);
    v("Nome", name);
  }
};

struct ScannerListResponse : Response {
  std::vector<std::string> files;

  ScannerListResponse() : Response(Outcome::kSuccess) {}

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("Files", files);
  }
};

// "Status" stays empty on success.
struct ScannerFileResponse : Response {
  std::string content;  // Base64

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("Stream", content);
  }
};

// The user's scanner folder (which must exist), from the scanner base paths and the user's sub-path.
std::string UserScannerFolder(archive::AttachmentTables& tables, int user_code);

ScannerListResponse ListScannerFiles(request::ArchiveWork& work, const ScannerRequest& request);
ScannerFileResponse FetchScannerFile(request::ArchiveWork& work, const ScannerRequest& request);
Response DeleteScannerFile(request::ArchiveWork& work, const ScannerRequest& request);

}  // namespace varnek::photos
