/*
 * Builds a request's state in a fixed order. ConnectUser reads the settings file's config section,
 * connects the user database and loads the request's user. ConnectArchive opens the archive named
 * by that user's parameter, and transaction() then creates and starts a snapshot transaction on
 * that archive when first asked. FindButton reads through a table bound to that transaction, so
 * the destructor releases the table, transaction, archive and user in that order. The free
 * functions open a company archive without this state, returning null or throwing when the
 * parameter is missing.
 */
#include "request/RequestSetup.h"

#include <fmt/printf.h>

#include <filesystem>

#include "common/Exceptions.h"
#include "common/OperatorNotice.h"
#include "settings/Environment.h"
#include "settings/UserDirectory.h"

namespace varnek::request {

namespace {
// printf-style formats filled by fmt::sprintf; a %s or %d left unmatched would fail the format.
constexpr const char* kSettingsFileMissing = "File \"%s\" non trovato";
constexpr const char* kUserDbFailed = "Fallita connessione USER.FDB\r";
constexpr const char* kUserMissing = "Utente %d non trovato nello USER.FDB (\"%s\")";
constexpr const char* kParamMissing = "Parametro \"%s\" non trovato o non valorizzato nel PardoIni dell'utente";
}  // namespace

RequestSetup::RequestSetup(const settings::Environment& environment, int user_id, std::string company)
    : environment_(environment), user_id_(user_id), company_(std::move(company)) {}

RequestSetup::~RequestSetup() {
  button_table_.reset();
  transaction_.reset();  // commits when still active, rolls back while a failure unwinds
  archive_.reset();
  user_.reset();
}

void RequestSetup::ConnectUser() {
  if (!user_) user_ = std::make_unique<settings::RequestUser>(environment_.connector);
  const std::string parameters = environment_.SettingsFile();
  std::error_code error;
  // The error_code overload turns a missing or unreadable path into the OperationError below
  // rather than a filesystem exception.
  if (!std::filesystem::is_regular_file(parameters, error))
    throw OperationError(fmt::sprintf(kSettingsFileMissing, parameters));
  settings::DatabaseLocation info;
  info.ReadFrom(parameters, settings::kSectionConfig);
  try {
    user_->Connect(info);
  } catch (const std::exception& failure) {
    throw OperationError(std::string(kUserDbFailed) + failure.what());
  }
  // Any failure to load is reported as a missing user, naming the database that was searched.
  try {
    user_->Load(user_id_);
  } catch (const std::exception&) {
    throw OperationError(fmt::sprintf(kUserMissing, user_id_, info.DatabaseName()));
  }
  user_->company = company_;
}

void RequestSetup::ConnectArchive(std::string_view failure_prefix) {
  if (!archive_) archive_ = std::make_unique<db::Database>(environment_.connector);
  // user() throws when ConnectUser has not run, so ConnectUser must come first.
  const std::string archive = user().Parameter(kArchiveParameter);
  if (archive.empty()) throw OperationError(fmt::sprintf(kParamMissing, kArchiveParameter));
  try {
    settings::OpenDatabaseFile(*archive_, archive);
  } catch (const std::exception& failure) {
    throw OperationError(std::string(failure_prefix) + failure.what());
  }
}

settings::RequestUser& RequestSetup::user() {
  if (!user_) throw OperationError("Utente non connesso");
  return *user_;
}

db::Database& RequestSetup::archive() {
  // A Database object that exists but failed to connect is also refused here.
  if (!archive_ || !archive_->Connected()) throw OperationError("Archivio non connesso");
  return *archive_;
}

db::Transaction& RequestSetup::transaction() {
  // Needs a connected archive; the Transaction object is created once and reused.
  if (!transaction_) transaction_ = std::make_unique<db::Transaction>(archive(), db::TransactionKind::kSnapshot);
  // After Commit or Rollback the same object is started again on the next call, so one request can
  // hold several transactions in turn.
  if (!transaction_->Active()) transaction_->Start();
  return *transaction_;
}

void RequestSetup::Commit() {
  if (transaction_) transaction_->Commit();
}

void RequestSetup::Rollback() {
  if (transaction_) transaction_->Rollback();
}

bool RequestSetup::FindButton(int situation_code, const std::string& button_code, ButtonConfig& to) {
  // The table keeps a reference to the Transaction object, which stays the same object across
  // restarts.
  if (!button_table_) button_table_ = std::make_unique<ButtonConfigTable>(transaction());
  return button_table_->Find(situation_code, button_code, to);
}

std::unique_ptr<db::Database> OpenCompanyArchive(const settings::Environment& environment, int user_id,
                                                 const std::string& company) {
  return OpenCompanyArchive(environment, environment.Directory().ReadUserRow(user_id), company);
}

std::unique_ptr<db::Database> OpenCompanyArchive(const settings::Environment& environment,
                                                 const settings::UserRow& user, const std::string& company) {
  // An empty parameter means this user has no archive for the company, which callers get as
  // nullptr.
  const std::string archive = user.Parameter(company, kArchiveParameter);
  if (archive.empty()) return nullptr;
  auto database = std::make_unique<db::Database>(environment.connector);
  // The parameter is split at its last delimiter, e.g. "D:\Dati\archivio.fdb" gives folder
  // "D:\Dati\" and file "archivio.fdb".
  settings::OpenArchive(*database, settings::ExtractFilePath(archive), settings::ExtractFileName(archive));
  return database;
}

std::unique_ptr<db::Database> OpenRequiredCompanyArchive(const settings::Environment& environment,
                                                         const settings::UserRow& user, const std::string& company) {
  std::unique_ptr<db::Database> archive = OpenCompanyArchive(environment, user, company);
  if (!archive) throw OperationError(fmt::sprintf(kParamMissing, kArchiveParameter));
  return archive;
}

}  // namespace varnek::request
