#include "settings/DatabaseLocation.h"

#include <fmt/printf.h>

#include <filesystem>

#include "common/Exceptions.h"
#include "common/IniFile.h"
#include "common/OperatorNotice.h"
#include "common/TextUtils.h"

namespace fs = std::filesystem;

namespace varnek::settings {

namespace {

constexpr const char* kIncompleteIni =
    "Riferimenti file .ini incompleti (specificare \"Lettera Disco Server\" o \"PercorsoDatabase\")";
constexpr const char* kCreated = "Effettuata creazione data base";
constexpr const char* kShareNotice =
    "Attenzione: il disco con gli archivi è stato condiviso in rete con un nome - %s - e non con la lettera che lo "
    "identifica. Si consiglia di correggere la condivisione oppure di correggere manualmente la sezione Percorso Nel "
    "Server nel file Dati.ini accanto al database";
constexpr const char* kShareFailed =
    "Errore: nonostante le configurazioni, il particolare percorso di rete sta rendendo impossibile l'attivazione del "
    "database";
constexpr const char* kDatiIniMissing = "Non trovato dati.ini";
constexpr const char* kOpenFailed = "Apertura / creazione del database non riuscita!";

bool IsDelimiter(char c) { return c == '\\' || c == '/'; }

// The folder with a delimiter at its end: '/' for a path of a Linux server ("/srv/ditte"), '\\' otherwise.
std::string WithTrailingDelimiter(std::string path) {
  if (path.empty() || !IsDelimiter(path.back())) path += path.starts_with('/') ? '/' : '\\';
  return path;
}

// "\\host\share\rest" split into its parts; false when the text is not a network path.
bool SplitNetworkPath(const std::string& path, std::string& host, std::string& share, std::string& rest) {
  if (!path.starts_with("\\\\")) return false;
  size_t host_end = path.find('\\', 2);
  if (host_end == std::string::npos) return false;
  host = path.substr(2, host_end - 2);
  size_t share_end = path.find('\\', host_end + 1);
  share = path.substr(host_end + 1, share_end == std::string::npos ? std::string::npos : share_end - host_end - 1);
  rest = share_end == std::string::npos ? std::string() : path.substr(share_end + 1);
  return true;
}

// The drive ("D:") of a path, empty when it has none.
std::string DriveOf(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : std::string();
}

// The folder of F relative to its share or to drive D; a folder on another drive stays whole.
std::string RelativeFolder(const std::string& file, const std::string& drive) {
  std::string folder = ExtractFilePath(file);
  std::string host, share, rest;
  if (SplitNetworkPath(folder, host, share, rest)) return rest;
  if (SameText(DriveOf(folder), drive)) {
    folder = folder.substr(2);
    while (!folder.empty() && IsDelimiter(folder.front())) folder.erase(0, 1);
  }
  return folder;
}

bool HasFileExtension(const std::string& path) { return ExtractFileName(path).find('.') != std::string::npos; }

}  // namespace

std::string ExtractFilePath(const std::string& path) {
  size_t pos = path.find_last_of("\\/");
  return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

std::string ExtractFileName(const std::string& path) {
  size_t pos = path.find_last_of("\\/");
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string FindFileInFolder(const std::string& folder, const std::string& name) {
  // Windows file names ignore case; here the spellings people write are tried (a few stats, no folder
  // listing: an archive folder may hold thousands of files and this runs on every request).
  std::string capitalised = LowerAscii(name);
  if (!capitalised.empty()) capitalised[0] = UpperAscii(capitalised.substr(0, 1))[0];
  for (const std::string& candidate : {name, LowerAscii(name), capitalised, UpperAscii(name)}) {
    std::error_code error;
    fs::path path = fs::path(folder) / candidate;
    if (fs::is_regular_file(path, error)) return path.string();
  }
  return {};
}

void DatabaseLocation::ReadFrom(const std::string& ini_file, const std::string& section) {
  const auto file = IniFile::Current(ini_file);
  const IniFile& ini = *file;
  server = ini.ReadString(section, "Nome Server");
  server_drive = ini.ReadString(section, "Lettera Disco Server");
  database_path = ini.ReadString(section, "PercorsoDatabase");
  alias = ini.ReadString(section, "Alias");
}

namespace {

// A path on a Firebird server in the form the client reaches over TCP ("SRV:D:\\Dati\\x.fdb"). The Windows
// named-pipe form (\\\\SRV\\D:\\...) means nothing to the Linux client, which would read SRV as a local folder.
std::string OnServer(const std::string& server, const std::string& path) { return server + ":" + path; }

// The database file a path on the server names: the path itself when it names a file, the path plus the
// file's name when it is the archive's folder (dati.ini beside an archive).
std::string FileOnServer(const std::string& path, const std::string& file) {
  if (file.empty() || HasFileExtension(path)) return path;
  return WithTrailingDelimiter(path) + ExtractFileName(file);
}

}  // namespace

std::string DatabaseLocation::DatabaseName() const {
  const std::string& F = file_name;
  const std::string& S = server;
  const std::string& L = server_drive;
  const std::string& P = database_path;
  const std::string& A = alias;
  if (!S.empty() && !A.empty()) return S + ":" + A;
  if (!S.empty()) {
    // A Linux server's path has no drive to replace or to make the folder relative to: it names the file on
    // the server as it is.
    if (P.starts_with('/')) return OnServer(S, FileOnServer(P, F));
    if (P.empty() && L.empty() && F.starts_with('/')) return OnServer(S, F);
    std::string drive = !L.empty() ? L.substr(0, 1) + ":" : DriveOf(P);
    if (drive.empty()) throw OperationError(kIncompleteIni);
    if (P.empty())
      return OnServer(S, drive + "\\" + WithTrailingDelimiter(RelativeFolder(F, drive)) + ExtractFileName(F));
    std::string on_server = P;
    if (!L.empty() && !DriveOf(on_server).empty()) on_server = drive + on_server.substr(2);
    return OnServer(S, FileOnServer(on_server, F));
  }
  const std::string& T = !P.empty() ? P : F;
  std::string host, share, rest;
  if (SplitNetworkPath(T, host, share, rest)) {
    while (!share.empty() && IsDelimiter(share.back())) share.pop_back();
    if (share.find(':') == std::string::npos) share += ':';
    return OnServer(host, share + "\\" + ExtractFilePath(rest) + ExtractFileName(rest));
  }
  return T;
}

namespace {

// Disconnects the database and gives it the account; returns the name to open: on the server, with the server's
// drive letter, when a server is named.
std::string PrepareToOpen(db::Database& database, const std::string& name, const std::string& server,
                          const std::string& drive_letter, const std::string& user, const std::string& password) {
  database.Disconnect();
  const db::DbCredentials& defaults = database.connector().credentials;
  database.SetCredentials({user.empty() ? defaults.user : user, password.empty() ? defaults.password : password});
  std::string full_name = name;
  if (!server.empty()) {
    if (!drive_letter.empty() && !full_name.empty()) full_name[0] = drive_letter[0];
    full_name = server + ":" + full_name;
  }
  return full_name;
}

}  // namespace

void OpenExistingDatabase(db::Database& database, const std::string& name, const std::string& server,
                          const std::string& drive_letter) {
  database.Connect(PrepareToOpen(database, name, server, drive_letter, {}, {}));
}

bool OpenOrCreateDatabase(db::Database& database, const std::string& name, const std::string& server,
                          const std::string& drive_letter, const std::string& user, const std::string& password) {
  const std::string full_name = PrepareToOpen(database, name, server, drive_letter, user, password);
  try {
    database.Connect(full_name);
    return true;
  } catch (const DatabaseError&) {
  }
  try {
    database.Create(full_name, 4096, {});
    OperatorNotice(kCreated);
    return true;
  } catch (const DatabaseError&) {
    return false;
  }
}

bool OpenArchive(db::Database& database, const std::string& folder, const std::string& fileName,
                 const DatabaseOpener& open) {
  DatabaseOpener attempt =
      open ? open
           : [](db::Database& db, const std::string& name, const std::string& server, const std::string& letter) {
               return OpenOrCreateDatabase(db, name, server, letter);
             };
  const std::string file = fileName.empty() ? "archivio.fdb" : fileName;
  std::string dati_ini = FindFileInFolder(folder, kDatiIni);
  const auto data_file = IniFile::Current(dati_ini.empty() ? folder + kDatiIni : dati_ini);
  const IniFile& data = *data_file;
  const std::string server = data.ReadString(kSectionConfig, "Nome Server");
  const std::string alias = data.ReadString(kSectionConfig, "Alias");
  // An alias that does not open leaves the other ways to try.
  if (!server.empty() && !alias.empty() && attempt(database, server + ":" + alias, {}, {})) return true;

  const std::string database_path = data.ReadString(kSectionConfig, "PercorsoDatabase");
  if (!database_path.empty())
    return attempt(database, OnServer(server, WithTrailingDelimiter(database_path) + file), {}, {});

  std::string path = folder;
  bool handled = false, share_problem = false, opened = false;
  if (folder.find("\\\\") != std::string::npos) {
    const std::string in_server = data.ReadString(kSectionConfig, "Percorso Nel Server");
    std::string host, share, rest;
    SplitNetworkPath(folder.substr(folder.find("\\\\")), host, share, rest);
    if (share.size() <= 1) {
      path = host + ":" + share + ":\\" + rest;
    } else {
      share_problem = true;
      if (!in_server.empty()) {
        path = host + ":" + in_server;
      } else {
        OperatorNotice(fmt::sprintf(kShareNotice, share));
        handled = true;
      }
    }
  }
  if (!handled) {
    opened = attempt(database, path + file, {}, {});
    if (!opened && share_problem) {
      OperatorNotice(kShareFailed);
      handled = true;
    }
  }
  if (!opened && !handled) {
    std::string letter = data.ReadString(kSectionConfig, "Lettera Disco Server");
    if (server.empty()) {
      // A server has no operator at its console to ask for the server's name: the question is answered
      // as cancelled, and the notice stays in the log.
      OperatorNotice(kDatiIniMissing);
      OperatorNotice(kOpenFailed);
    } else {
      opened = attempt(database, path + file, server, letter);
    }
  }
  return opened || database.Connected();
}

void OpenDatabaseAt(db::Database& database, const DatabaseLocation& info) {
  database.Disconnect();
  database.SetCredentials(database.connector().credentials);
  database.Connect(info.DatabaseName());
}

void OpenDatabaseFile(db::Database& database, const std::string& fileName) {
  DatabaseLocation info;
  info.file_name = fileName;
  std::string dati_ini = FindFileInFolder(ExtractFilePath(fileName), kDatiIni);
  if (!dati_ini.empty()) info.ReadFrom(dati_ini, kSectionConfig);
  OpenDatabaseAt(database, info);
}

}  // namespace varnek::settings
