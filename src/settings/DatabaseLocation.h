#pragma once
#include <functional>
#include <memory>
#include <string>

#include "db/Database.h"
#include "db/Transaction.h"

namespace varnek::settings {

// Where a database lives, as the ini files describe it.
struct DatabaseLocation {
  std::string file_name;      // path of the database file, when known
  std::string server;         // "Nome Server"
  std::string server_drive;   // "Lettera Disco Server"
  std::string database_path;  // "PercorsoDatabase"
  std::string alias;          // "Alias"

  // Fills the four keys from the section (missing keys give empty texts); file_name is left alone.
  void ReadFrom(const std::string& ini_file, const std::string& section);
  // The Firebird database name; throws OperationError when the keys are incomplete.
  std::string DatabaseName() const;
};

inline constexpr const char* kSectionConfig = "CONFIG";
inline constexpr const char* kDatiIni = "dati.ini";

// Opens the database, or creates it when it cannot be opened; true when it is open at the end.
// Empty user and password stand for the configured defaults.
bool OpenOrCreateDatabase(db::Database& database, const std::string& name, const std::string& server = {},
                          const std::string& drive_letter = {}, const std::string& user = {},
                          const std::string& password = {});

// Opens the database as it is, creating nothing (for checks that must leave no trace); throws DatabaseError when it
// does not open.
void OpenExistingDatabase(db::Database& database, const std::string& name, const std::string& server = {},
                          const std::string& drive_letter = {});

// Opens (or creates) `fileName` in `folder` (ending with a path delimiter), choosing the connection
// string from dati.ini in that folder. `open` performs each attempt (name, server, drive letter);
// tests replace it to watch the names tried.
using DatabaseOpener = std::function<bool(db::Database&, const std::string& name, const std::string& server,
                                          const std::string& drive_letter)>;
bool OpenArchive(db::Database& database, const std::string& folder, const std::string& fileName,
                 const DatabaseOpener& open = {});

// Opens the database named by the record; failures pass to the caller (no creation).
void OpenDatabaseAt(db::Database& database, const DatabaseLocation& info);
// Opens a database file, honouring dati.ini beside it.
void OpenDatabaseFile(db::Database& database, const std::string& fileName);

// Path helpers for the management system's paths, which may use '\' or '/'.
std::string ExtractFilePath(const std::string& path);  // folder with its trailing delimiter
std::string ExtractFileName(const std::string& path);
// A file in `folder` by its name as given, in lower case, capitalised or in upper case; empty when none.
std::string FindFileInFolder(const std::string& folder, const std::string& name);

}  // namespace varnek::settings
