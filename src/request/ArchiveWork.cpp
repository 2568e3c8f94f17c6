/*
 * Opens a route's databases lazily along a fixed chain: transaction() needs archive(), archive()
 * needs user(), and user() reads the settings file and loads the user from the user database. Each
 * is cached in a unique_ptr and reused by later calls. Finish commits or rolls back by access.
 * CommitSoFar commits partway through, and only for writing routes. Release ends the work and
 * closes everything, so a later call opens the chain again.
 */
#include "request/ArchiveWork.h"

#include <fmt/printf.h>

#include <filesystem>
#include <stdexcept>

#include "common/Exceptions.h"
#include "settings/DatabaseLocation.h"
#include "settings/UserDirectory.h"

namespace varnek::request {

namespace {
constexpr const char* kSettingsFileMissing = "File \"%s\" non trovato";
constexpr const char* kUserMissing = "Utente %d non trovato nello USER.FDB (\"%s\")";
constexpr const char* kParamMissing = "Parametro \"%s\" non trovato o non valorizzato nel PardoIni dell'utente";
constexpr const char* kBadRequest = "Bad request: %s";
constexpr const char* kUserIdMissing = "\"Utente\" mancante o non valido";
constexpr const char* kCompanyMissing = "\"Ditta\" mancante o non valorizzato";
}  // namespace

ArchiveWork::ArchiveWork(const settings::Environment& environment, RequestIdentity identity, Access access,
                         ConnectionTexts texts)
    : environment_(environment), identity_(std::move(identity)), access_(access), texts_(texts) {}

ArchiveWork::~ArchiveWork() {
  // A work that reaches here unfinished failed: its transaction is rolled back.
  CloseDatabases();
}

void ArchiveWork::CloseDatabases() {
  // The button table reads through the transaction, and the transaction through the archive, so
  // each is dropped before what it uses.
  button_table_.reset();
  transaction_.reset();
  archive_.reset();
  user_.reset();
}

void ArchiveWork::RequireIdentity() const {
  // A zero user id counts as missing.
  if (identity_.user_id == 0) throw OperationError(fmt::sprintf(kBadRequest, kUserIdMissing));
  if (identity_.company.empty()) throw OperationError(fmt::sprintf(kBadRequest, kCompanyMissing));
}

void ArchiveWork::RequireDatabases() const {
  // A route registered as touching no database runs outside the run places that bound database work.
  if (access_ == Access::kNone) throw std::logic_error("A route declared without database access opened one");
}

settings::RequestUser& ArchiveWork::user() {
  if (user_) return *user_;
  RequireDatabases();
  auto user = std::make_unique<settings::RequestUser>(environment_.connector);
  const std::string parameters = environment_.SettingsFile();
  std::error_code error;
  // The error_code overload does not throw, so any filesystem error reads as the file being
  // missing.
  if (!std::filesystem::is_regular_file(parameters, error))
    throw OperationError(fmt::sprintf(kSettingsFileMissing, parameters));
  settings::DatabaseLocation info;
  info.ReadFrom(parameters, settings::kSectionConfig);
  try {
    user->Connect(info);
  } catch (const std::exception& failure) {
    // The family's text comes first, followed by the engine's message.
    throw OperationError(texts_.user_database + std::string(failure.what()));
  }
  try {
    user->Load(identity_.user_id);
  } catch (const std::exception&) {
    throw OperationError(fmt::sprintf(kUserMissing, identity_.user_id, info.DatabaseName()));
  }
  user->company = identity_.company;
  user_ = std::move(user);
  return *user_;
}

db::Database& ArchiveWork::archive() {
  if (archive_) return *archive_;
  const std::string archive_file = user().Parameter(kArchiveParameter);
  // An empty parameter counts as missing.
  if (archive_file.empty()) throw OperationError(fmt::sprintf(kParamMissing, kArchiveParameter));
  OpenArchiveFile(archive_file);
  return *archive_;
}

void ArchiveWork::OpenArchiveFile(const std::string& archive_file) {
  auto archive = std::make_unique<db::Database>(environment_.connector);
  try {
    settings::OpenDatabaseFile(*archive, archive_file);
  } catch (const std::exception& failure) {
    throw OperationError(texts_.archive + std::string(failure.what()));
  }
  archive_ = std::move(archive);
}

db::Database& ArchiveWork::ArchiveOf(const settings::UserRow& user) {
  if (archive_) return *archive_;
  RequireDatabases();
  // Unlike archive(), this reads the parameter from the given row for the request's company,
  // without opening the user database.
  const std::string archive_file = user.Parameter(identity_.company, kArchiveParameter);
  if (archive_file.empty()) throw OperationError(fmt::sprintf(kParamMissing, kArchiveParameter));
  auto archive = std::make_unique<db::Database>(environment_.connector);
  // An archive that cannot be opened fails at its first statement, with the engine's message.
  settings::OpenArchive(*archive, settings::ExtractFilePath(archive_file), settings::ExtractFileName(archive_file));
  archive_ = std::move(archive);
  return *archive_;
}

db::Transaction& ArchiveWork::transaction() {
  if (!transaction_) {
    // Any access other than kWrite gets a read-only snapshot. kNone has already been refused by
    // RequireDatabases on the way to the archive.
    const db::Access access = access_ == Access::kWrite ? db::Access::kWrite : db::Access::kRead;
    transaction_ = std::make_unique<db::Transaction>(archive(), db::TransactionKind::kSnapshot, access);
  }
  // The transaction is restarted when a Commit or Rollback has ended it, so the next use after
  // CommitSoFar or Finish gets a fresh snapshot.
  if (!transaction_->Active()) transaction_->Start();
  return *transaction_;
}

void ArchiveWork::Finish() {
  // A work that never touched the archive has nothing to end.
  if (!transaction_) return;
  if (access_ == Access::kWrite)
    transaction_->Commit();
  else
    transaction_->Rollback();
}

void ArchiveWork::CommitSoFar() {
  if (access_ != Access::kWrite) throw std::logic_error("A reading route committed its work");
  if (transaction_) transaction_->Commit();
}

void ArchiveWork::Release() {
  // Ending first means the transaction is already committed or rolled back when its pointer is
  // reset.
  Finish();
  CloseDatabases();
}

bool ArchiveWork::FindButton(int situation_code, const std::string& button_code, ButtonConfig& to) {
  // The table is bound to the transaction in use when it is made. Release and CloseDatabases drop
  // it, so it is rebuilt on the next lookup.
  if (!button_table_) button_table_ = std::make_unique<ButtonConfigTable>(transaction());
  return button_table_->Find(situation_code, button_code, to);
}

}  // namespace varnek::request
