#pragma once
// Attachments of management-system records: files under configured base paths (PERCORSIBASE), each described by an
// external document (DOCESTERNI) and tied to records by links (DOCESTERNICOLL, by situation name and record id).
// Only reading is needed here.
#include <cstdint>
#include <string>
#include <vector>

#include "db/Record.h"
#include "db/Statement.h"

namespace varnek::db {
class Transaction;
}

namespace varnek::warehouse {

// The situation name of links to incoming delivery notes.
inline constexpr const char* kIncomingNoteSituation = "DDTCar";

// A row of DOCESTERNI.
struct ExternalDocument {
  int32_t id = 0;
  int32_t base_path_id = 0;
  std::string partial_path;  // below the base path; empty: the file lies in the base folder
  std::string file_name;

  template <class V>
  void Columns(V& v) {
    v("ID", id, db::kKeyColumn);
    v("PERCORSOBASE", base_path_id);
    v("PERCORSOPARZIALE", partial_path);
    v("NOMEFILE", file_name);
  }
};

// The files of external documents, in a transaction of the caller (never started, committed or rolled back here).
class AttachmentFiles {
 public:
  explicit AttachmentFiles(db::Transaction& transaction);
  AttachmentFiles(const AttachmentFiles&) = delete;
  AttachmentFiles& operator=(const AttachmentFiles&) = delete;

  // The full file name of an external document: base folder, partial path, file name. Fails with
  // "Doc. esterno ID %d non trovato in archivio" or "Percorso base ID %d non trovato in archivio", and refuses a
  // partial path or file name that would lead out of the base folder.
  std::string FileOf(int document_id);
  // The external documents linked to a record whose row exists and whose file exists, in the links' order.
  std::vector<ExternalDocument> OfRecord(const std::string& situation, int record_id);

 private:
  std::string FileOf(const ExternalDocument& document);
  std::string BaseFolder(int base_path_id);

  db::Statement document_, base_path_, links_;
};

}  // namespace varnek::warehouse
