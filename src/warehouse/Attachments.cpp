/*
 * Resolves external documents to file paths by joining a base folder from PERCORSIBASE, an
 * optional partial path and a file name. Paths that could lead out of the base folder are refused.
 * The three statements are prepared on the caller's transaction and rebound on each call. OfRecord
 * passes each linked document to the private FileOf, so it also runs the base-path query. Missing
 * documents make the public FileOf throw, while OfRecord skips them.
 */
#include "warehouse/Attachments.h"

#include <fmt/printf.h>

#include <filesystem>

#include "common/Exceptions.h"
#include "db/Transaction.h"
#include "warehouse/Folders.h"

namespace varnek::warehouse {

namespace {

constexpr const char* kDocumentNotFound = "Doc. esterno ID %d non trovato in archivio";
constexpr const char* kBasePathNotFound = "Percorso base ID %d non trovato in archivio";
constexpr const char* kOutsideBasePath = "Doc. esterno ID %d: il file non è sotto il suo percorso base";

constexpr const char* kSqlDocument = "SELECT * FROM DOCESTERNI WHERE ID=:ID";
constexpr const char* kSqlBasePath = "SELECT * FROM PERCORSIBASE WHERE ID=:ID";
constexpr const char* kSqlLinks =
    "SELECT * FROM DOCESTERNICOLL WHERE TIPOCOLLEGAMENTO=:TIPOCOLLEGAMENTO AND RIFCOLLEGAMENTO=:RIFCOLLEGAMENTO "
    "ORDER BY NRIGA";

// A partial path stays below its base folder: relative, and no part of it is "..".
bool StaysBelow(const std::string& partial_path) {
  // A leading delimiter marks an absolute path, and a colon as second character marks a drive
  // prefix.
  if (!partial_path.empty() && IsPathDelimiter(partial_path.front())) return false;
  if (partial_path.size() > 1 && partial_path[1] == ':') return false;
  size_t start = 0;
  // The loop runs while start <= size so that the empty string and the segment after a trailing
  // delimiter are checked too. Only a segment exactly ".." is refused, so "..a" or "a.." pass.
  while (start <= partial_path.size()) {
    size_t end = start;
    while (end < partial_path.size() && !IsPathDelimiter(partial_path[end])) ++end;
    if (partial_path.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

bool IsPlainFileName(const std::string& name) {
  // Rejects names holding any separator or colon, and the names of the current and parent folders.
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

bool LiesInItsBaseFolder(const ExternalDocument& document) {
  return StaysBelow(document.partial_path) && IsPlainFileName(document.file_name);
}

}  // namespace

AttachmentFiles::AttachmentFiles(db::Transaction& transaction)
    : document_(transaction, kSqlDocument), base_path_(transaction, kSqlBasePath), links_(transaction, kSqlLinks) {}

std::string AttachmentFiles::FileOf(int document_id) {
  document_.Bind("ID", document_id);
  if (!document_.ExecuteAndFetchFirst()) throw OperationError(fmt::sprintf(kDocumentNotFound, document_id));
  ExternalDocument document;
  db::ReadColumns(document_.Current(), document);
  return FileOf(document);
}

std::string AttachmentFiles::FileOf(const ExternalDocument& document) {
  if (!LiesInItsBaseFolder(document)) throw OperationError(fmt::sprintf(kOutsideBasePath, document.id));
  std::string file = WithTrailingDelimiter(BaseFolder(document.base_path_id));
  // An empty partial path adds nothing, so the file lies directly in the base folder. Otherwise
  // the partial path follows the base folder, each ending in a delimiter, and the file name comes
  // last.
  if (!document.partial_path.empty()) file += WithTrailingDelimiter(document.partial_path);
  return file + document.file_name;
}

std::string AttachmentFiles::BaseFolder(int base_path_id) {
  base_path_.Bind("ID", base_path_id);
  if (!base_path_.ExecuteAndFetchFirst()) throw OperationError(fmt::sprintf(kBasePathNotFound, base_path_id));
  return base_path_.Current().AsString("PERCORSO");
}

std::vector<ExternalDocument> AttachmentFiles::OfRecord(const std::string& situation, int record_id) {
  std::vector<int> linked;
  links_.Bind("TIPOCOLLEGAMENTO", situation).Bind("RIFCOLLEGAMENTO", record_id);
  // Link ids are collected in NRIGA order before any document row is read.
  for (links_.Execute(); links_.Fetch();)
    linked.push_back(static_cast<int>(links_.Current().AsInteger("IDDOCESTERNO")));

  std::vector<ExternalDocument> documents;
  for (int id : linked) {
    document_.Bind("ID", id);
    // Links whose document row is missing, whose path leaves its base folder, or whose file is not
    // a regular file are skipped. A missing base path still throws from BaseFolder.
    if (!document_.ExecuteAndFetchFirst()) continue;
    ExternalDocument document;
    db::ReadColumns(document_.Current(), document);
    if (!LiesInItsBaseFolder(document)) continue;
    // The error_code overload keeps is_regular_file from throwing; a path that cannot be inspected
    // counts as no file.
    std::error_code error;
    if (std::filesystem::is_regular_file(FileOf(document), error)) documents.push_back(std::move(document));
  }
  return documents;
}

}  // namespace varnek::warehouse
