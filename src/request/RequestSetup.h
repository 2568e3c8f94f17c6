#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "db/Database.h"
#include "db/Transaction.h"
#include "request/ButtonConfig.h"
#include "settings/Environment.h"
#include "settings/RequestUser.h"

namespace varnek::request {

// The set-up a route runs before its work: the user of the request (ConnectUser), the company archive named by
// the user's "Archivio" parameter (ConnectArchive) and one snapshot transaction on it. Released at the end of
// the request: the archive and the user database are closed, and a transaction still active at that moment is
// committed, or rolled back when a failure is unwinding the request.
class RequestSetup {
 public:
  static constexpr const char* kUserDatabaseFailed = "Fallita connessione USER.FDB\r";
  static constexpr const char* kArchiveFailed = "Fallita connessione archivio: ";

  RequestSetup(const settings::Environment& environment, int user_id, std::string company);
  ~RequestSetup();
  RequestSetup(const RequestSetup&) = delete;
  RequestSetup& operator=(const RequestSetup&) = delete;

  int user_id() const { return user_id_; }
  const std::string& company() const { return company_; }

  // A connection failure is reported as `failure_prefix` followed by the database's message: each route family
  // words it its own way.
  void ConnectUser(const char* failure_prefix = kUserDatabaseFailed);
  void ConnectArchive(const char* failure_prefix = kArchiveFailed);

  settings::RequestUser& user();
  db::Database& archive();
  // The snapshot transaction on the archive, started on first use.
  db::Transaction& transaction();
  void Commit();
  void Rollback();

  // The control row of a button in the archive, read in the request's transaction; false when absent.
  bool FindButton(int situation_code, const std::string& button_code, ButtonConfig& to);
  // The user's situation code (INFO2; see SituationCodeOf).
  int UserSituationCode(bool zero_means_one) { return settings::SituationCodeOf(user().info2, zero_means_one); }

 private:
  const settings::Environment& environment_;
  int user_id_;
  std::string company_;
  std::unique_ptr<settings::RequestUser> user_;
  std::unique_ptr<db::Database> archive_;
  std::unique_ptr<db::Transaction> transaction_;
  std::unique_ptr<ButtonConfigTable> button_table_;
};

// The user's parameter naming the company archive.
inline constexpr const char* kArchiveParameter = "Archivio";

// A connection to the company archive of a user and company, for routes without the set-up;
// nullptr when the user has no "Archivio" for that company.
std::unique_ptr<db::Database> OpenCompanyArchive(const settings::Environment& environment, int user_id,
                                                 const std::string& company);
// The same from the user's row already read.
std::unique_ptr<db::Database> OpenCompanyArchive(const settings::Environment& environment,
                                                 const settings::UserRow& user, const std::string& company);
// The same, failing with the set-up's missing-parameter message when the user has no "Archivio"; an archive
// that cannot be opened fails at its first statement.
std::unique_ptr<db::Database> OpenRequiredCompanyArchive(const settings::Environment& environment,
                                                         const settings::UserRow& user, const std::string& company);

}  // namespace varnek::request
