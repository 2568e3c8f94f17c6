/*
 * Gives configuration access tied to one settings file: each operation checks that the file
 * exists, reads the database keys again, and opens its own connection to the user database. When
 * the file is missing, operations return an empty or negative result instead of failing, except
 * OpenRequiredUserDatabase, which throws. The connection rule lives in one place,
 * OpenUserDatabaseBy, which is shared by the creating and non-creating ways of opening. Users are
 * read and written through single statements in scoped transactions, and the PARDO text is parsed
 * as ini text for parameters and companies.
 */
#include "settings/UserDirectory.h"

#include <fmt/printf.h>

#include <filesystem>

#include "common/Exceptions.h"
#include "common/IniFile.h"
#include "common/TextUtils.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "settings/DatabaseLocation.h"
#include "settings/RequestUser.h"

namespace varnek::settings {

namespace {
constexpr const char* kFileNotFound = "File \"%s\" non trovato";
}

UserDirectory::UserDirectory(std::string base_folder, db::Connector connector, std::string settings_file)
    : base_folder_(std::move(base_folder)), connector_(std::move(connector)), settings_file_(std::move(settings_file)) {
  // A folder without a trailing delimiter gets '/', so "C:\app" becomes "C:\app/"; an empty folder
  // stays empty and the file name is then used alone.
  if (!base_folder_.empty() && base_folder_.back() != '/' && base_folder_.back() != '\\') base_folder_ += '/';
}

bool UserDirectory::FileExists() const {
  std::error_code error;
  // The error_code overload makes an inaccessible path count as missing instead of throwing.
  return std::filesystem::is_regular_file(SettingsFile(), error);
}

std::unique_ptr<db::Database> UserDirectory::OpenUserDatabase() const { return OpenUserDatabaseBy(true); }

std::unique_ptr<db::Database> UserDirectory::OpenExistingUserDatabase() const { return OpenUserDatabaseBy(false); }

std::unique_ptr<db::Database> UserDirectory::OpenUserDatabaseBy(bool create_missing) const {
  if (!FileExists()) return nullptr;
  const auto settings = IniFile::Current(SettingsFile());
  const IniFile& ini = *settings;
  const std::string server = ini.ReadString(kSectionConfig, "Nome Server");
  const std::string alias = ini.ReadString(kSectionConfig, "Alias");
  auto database = std::make_unique<db::Database>(connector_);
  // Server and alias together give "server:alias" with no separate server or drive, so "srv1" and
  // "dati" give "srv1:dati". Otherwise PercorsoDatabase is passed with the server and drive letter
  // apart.
  const bool by_alias = !server.empty() && !alias.empty();
  const std::string name = by_alias ? server + ":" + alias : ini.ReadString(kSectionConfig, "PercorsoDatabase");
  const std::string on_server = by_alias ? std::string() : server;
  const std::string drive_letter = by_alias ? std::string() : ini.ReadString(kSectionConfig, "Lettera Disco Server");
  // Opening or creating, the outcome is not checked here: an unopened connection makes the caller's first statement
  // fail. Opening only throws.
  if (create_missing)
    OpenOrCreateDatabase(*database, name, on_server, drive_letter);
  else
    OpenExistingDatabase(*database, name, on_server, drive_letter);
  return database;
}

std::unique_ptr<db::Database> UserDirectory::OpenRequiredUserDatabase() const {
  auto database = OpenUserDatabase();
  if (!database) throw OperationError(fmt::sprintf(kFileNotFound, SettingsFile()));
  return database;
}

int UserRow::Situation() const { return ButtonSituationOf(info2); }

std::string UserRow::Parameter(const std::string& company, const std::string& name) const {
  // The text is parsed again on each call.
  return IniFile::FromText(parameter_text).ReadString(company, name);
}

UserRow UserDirectory::ReadUserRow(int user_id) const {
  UserRow row;
  if (!FileExists()) return row;
  auto database = OpenUserDatabase();
  db::ReadScope transaction(*database, db::TransactionKind::kReadCommitted);
  db::Statement query(transaction, "SELECT INFO2, PARDO FROM UTENTI WHERE CODICE = :CODICE");
  query.Bind("CODICE", user_id);
  // An unknown user leaves both fields empty.
  if (query.ExecuteAndFetchFirst()) {
    row.info2 = query.Current().AsString("INFO2");
    row.parameter_text = query.Current().AsString("PARDO");
  }
  return row;
}

LoginOutcome UserDirectory::Login(const std::string& name, const std::string& password) const {
  LoginOutcome login;
  if (!FileExists()) return login;
  auto database = OpenUserDatabase();
  db::ReadScope transaction(*database, db::TransactionKind::kReadCommitted);
  // COUNT tells how many users matched, while the MIN columns pick one user's values even when
  // several matched.
  db::Statement query(
      transaction,
      "SELECT COALESCE(COUNT(*),0) TOT, MIN(CODICE) CODICE, MIN(NOMEUTENTE) NOMEUTENTE, MIN(DITTA) DITTA \n"
      "FROM UTENTI \n"
      // Bound in the columns' own type and character set, so that names with accents match in a database whose
      // columns keep cp1252 bytes without a character set; a name or password longer than its column matches
      // nobody (FindFirst).
      "WHERE UPPER(NOMEUTENTE) = :NOMEUTENTE\n"
      "AND PWDUTENTE=:PWDUTENTE");
  // Only ASCII letters in the name are upper-cased, to match UPPER on the column; the password is
  // bound unchanged.
  query.Bind("NOMEUTENTE", UpperAscii(name)).Bind("PWDUTENTE", password);
  if (query.FindFirst()) {
    const db::Row& row = query.Current();
    // TOT is compared as text, so two matches give "2" and the login stays invalid.
    login.valid = row.AsString("TOT") == "1";
    login.id = static_cast<int>(row.AsInteger("CODICE"));
    login.name = row.AsString("NOMEUTENTE");
    login.company = row.AsString("DITTA");
  }
  return login;
}

std::vector<std::string> UserDirectory::UserCompanies(int user_id) const {
  // A section whose name contains the marker anywhere is dropped.
  constexpr std::string_view kInactive = "<INATTIVA>";
  std::vector<std::string> companies;
  if (!FileExists()) return companies;
  // Goes through ReadUserRow, which opens a connection of its own; an unknown user has empty text
  // and so no companies.
  for (std::string& company : IniFile::FromText(ReadUserRow(user_id).parameter_text).ReadSections())
    if (company.find(kInactive) == std::string::npos) companies.push_back(std::move(company));
  return companies;
}

CompanyChoice UserDirectory::StoreChosenCompany(int user_id, const std::string& company) const {
  if (!FileExists()) return CompanyChoice::kNoSettingsFile;
  auto database = OpenUserDatabase();
  db::WriteScope transaction(*database, db::TransactionKind::kReadCommitted);
  db::Statement update(transaction, "UPDATE UTENTI \nSET DITTA = :DITTA\nWHERE CODICE = :CODICE ");
  update.Bind("DITTA", company).Bind("CODICE", user_id);
  update.Execute();
  // Returned whatever number of rows the update touched.
  return CompanyChoice::kRecorded;
}

}  // namespace varnek::settings
