/*
 * Serves the user's scanner folder: UserScannerFolder resolves it from the first scanner base path
 * and the user's sub-path below it, and throws an OperationError with an Italian message naming
 * whichever piece is missing. Each handler resolves the folder afresh through the request's
 * transaction, then lists its files, returns one as Base64, or deletes one. Fetch and delete pass
 * the requested name through NamedFile, so both apply the same check. Nothing is kept between
 * calls.
 */
#include "photos/ScannerFolder.h"

#include <fmt/printf.h>

#include <filesystem>

#include "common/Base64.h"
#include "common/Exceptions.h"
#include "common/FileContent.h"
#include "common/FileNames.h"
#include "common/TextUtils.h"

namespace varnek::photos {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNoScannerBase = "Non è stato trovato nessun percorso base di tipo \"scanner\"";
constexpr const char* kBaseFolderMissing =
    "Il percorso base Id %d di tipo \"scanner\" fa riferimento alla directory %s che non esiste";
constexpr const char* kNoUserPath =
    "Non è stato trovato un percorso utente (codice %d) relativo al percorso base Id %d di tipo \"scanner\"";
constexpr const char* kUserFolderMissing =
    "Il percorso scanner %s personalizzato per l'utente %d non esiste\r\nPercorso base (Id %d): %s\r\n"
    "Percorso utente: %s";
constexpr const char* kFileNotFound = "File %s non trovato";
constexpr const char* kInvalidName = "Nome file non valido: \"%s\"";

bool IsFolder(const std::string& folder) {
  std::error_code error;
  // The error_code overload turns an absent or unreadable path into "not a folder" instead of
  // throwing.
  return fs::is_directory(folder, error);
}

// The user's scanner folder; nothing is written to the archive.
std::string ScannerFolderOf(request::ArchiveWork& work) {
  archive::AttachmentTables tables(work.transaction());
  return UserScannerFolder(tables, work.user().user_code);
}

// A file of the folder: a regular file that, its links resolved, lies inside it (a link to a file elsewhere is
// none of the folder's).
bool IsFileOfFolder(const fs::path& file, const std::string& folder) {
  std::error_code error;
  return fs::is_regular_file(file, error) && IsReallyInside(file.string(), folder);
}

// The file the request names in the folder: a plain name only, so it cannot leave the folder.
std::string NamedFile(const std::string& folder, const std::string& name) {
  if (!IsPlainFileName(name)) throw OperationError(fmt::sprintf(kInvalidName, Abbreviated(name, 100)));
  const std::string file = JoinPath(folder, name);
  if (!IsFileOfFolder(file, folder)) throw OperationError(fmt::sprintf(kFileNotFound, file));
  return file;
}

}  // namespace

std::string UserScannerFolder(archive::AttachmentTables& tables, int user_code) {
  const std::vector<archive::BasePath> bases = tables.ScannerBasePaths();
  if (bases.empty()) throw OperationError(kNoScannerBase);
  // Only the first scanner base path is used, even when several exist.
  const archive::BasePath& base = bases.front();
  if (!IsFolder(base.folder)) throw OperationError(fmt::sprintf(kBaseFolderMissing, base.id, base.folder));
  archive::UserPath user_path;
  if (!tables.FindUserPath(user_code, base.id, user_path))
    throw OperationError(fmt::sprintf(kNoUserPath, user_code, base.id));
  const std::string folder = user_path.FullFolder(base.folder);
  if (!IsFolder(folder))
    throw OperationError(fmt::sprintf(kUserFolderMissing, folder, user_code, base.id, base.folder, user_path.folder));
  return folder;
}

ScannerListResponse ListScannerFiles(request::ArchiveWork& work, const ScannerRequest&) {
  const std::string folder = ScannerFolderOf(work);
  ScannerListResponse response;
  std::error_code error;
  // The loop stops at the first iteration error, and the check after it discards the partial list
  // by throwing. Subfolders and links to files outside the folder are left out.
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    if (IsFileOfFolder(entry->path(), folder)) response.files.push_back(entry->path().filename().string());
  }
  if (error) throw OperationError(error.message());
  return response;
}

ScannerFileResponse FetchScannerFile(request::ArchiveWork& work, const ScannerRequest& request) {
  ScannerFileResponse response;
  // The folder is resolved before the name is checked, so a missing folder is reported even when
  // the name is also invalid.
  response.content = Base64Encode(ReadFileInMemory(NamedFile(ScannerFolderOf(work), request.name)));
  return response;
}

Response DeleteScannerFile(request::ArchiveWork& work, const ScannerRequest& request) {
  const std::string file = NamedFile(ScannerFolderOf(work), request.name);
  std::error_code error;
  // remove returns false with no error when the file is already gone, for example if it was
  // deleted after NamedFile checked it. That case still reports success.
  if (!fs::remove(file, error) && error) throw OperationError(error.message());
  return Response(Outcome::kSuccess);
}

}  // namespace varnek::photos
