#pragma once
// Finding what to photograph and what was photographed: a free search in a management-system table (limited to
// the look-ups configured on the caller's buttons), the photos stored for an item, and the download of one.
#include <string>
#include <vector>

#include "archive/SearchAnswer.h"
#include "common/Request.h"
#include "common/Response.h"
#include "host/Answer.h"
#include "request/ArchiveWork.h"

namespace varnek::db {
class Transaction;
}

namespace varnek::photos {

struct SearchRequest : Request {
  std::string key;
  archive::SearchDefinition definition;
  bool show_all = false;  // no key lists the whole table

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("ValoreChiave", key);
    v("DatiRicerca", definition);
    v("MostraTutto", show_all);
  }
};

// The rows of the definition's table whose searched column contains `key` (ignoring case; every row when the
// key is empty), ordered by that column. The table and columns must exist and belong to a look-up of a button of
// `situation_code` in the control table; they are quoted and the key is bound.
std::vector<archive::SearchResult> SearchTable(db::Transaction& transaction,
                                               const archive::SearchDefinition& definition, const std::string& key,
                                               int situation_code);

// "/BaseScan2Foto/Ricerca": "Status" "2" with "Nessun risultato" when nothing matches.
archive::SearchResponse SearchItems(request::ArchiveWork& work, const SearchRequest& request);

struct ItemFilesRequest : Request {
  std::string item_code;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("CodiceItem", item_code);
  }
};

struct StoredFile {
  std::string name;
  std::string extension;
  std::string notes;
  int id = 0;  // of QIMITEMPHOTO

  template <class V>
  void Fields(V& v) {
    v("Nome", name);
    v("Estensione", extension);
    v("Note", notes);
    v("Id", id);
  }
};

struct ItemFilesResponse : Response {
  std::vector<StoredFile> items;

  ItemFilesResponse() : Response(Outcome::kSuccess) {}

  template <class V>
  void Fields(V& v) {
    Response::Fields(v);
    v("Items", items);
  }
};

// "/BaseScan2Foto/ElencoFile": the photos of an item, newest first.
ItemFilesResponse ListItemFiles(request::ArchiveWork& work, const ItemFilesRequest& request);

struct DownloadRequest : Request {
  int id = 0;

  template <class V>
  void Fields(V& v) {
    Request::Fields(v);
    v("Id", id);
  }
};

// "/BaseScan2Foto/DownloadFile": the photo's file as an attachment. Every failure is an HttpError 404.
host::Answer DownloadPhoto(request::ArchiveWork& work, const DownloadRequest& request);

}  // namespace varnek::photos
