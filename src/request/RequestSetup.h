#pragma once
#include <memory>
#include <string>

#include "settings/RequestUser.h"
#include "db/Database.h"
#include "db/Transaction.h"
#include "request/ButtonConfig.h"

namespace varnek::request {

// The set-up every component runs before its work: the user of the request (ConnectUser), the company
// archive named by the user's "Archivio" parameter (ConnectArchive) and one snapshot transaction on it.
// Released at the end of the request: the archive and the user database are closed, and a transaction
// still active at that moment is committed.
class RequestSetup {
 public:
  RequestSetup(int user_id, std::string company);
  ~RequestSetup();
  RequestSetup(const RequestSetup&) = delete;
  RequestSetup& operator=(const RequestSetup&) = delete;

  int user_id() const { return user_id_; }
  const std::string& company() const { return company_; }

  void ConnectUser();
  void ConnectArchive();

  settings::RequestUser& user();
  db::Database& archive();
  // The snapshot transaction on the archive, started on first use.
  db::Transaction& transaction();
  void Commit();
  void Rollback();
  // Rollback after a failure: a second failure must not hide the first.
  void RollbackQuietly() noexcept;

  // The control row of a button in the archive, read in the request's transaction; false when absent.
  bool FindButton(int situation_code, const std::string& button_code, ButtonConfig& to);
  // The user's situation code (INFO2; see situation_code).
  int UserSituationCode(bool zero_means_one) { return settings::SituationCodeOf(user().info2, zero_means_one); }

 private:
  int user_id_;
  std::string company_;
  std::unique_ptr<settings::RequestUser> user_;
  std::unique_ptr<db::Database> archive_;
  std::unique_ptr<db::Transaction> transaction_;
  std::unique_ptr<ButtonConfigTable> button_table_;
};

// Runs a component's operation: a failure rolls the request's transaction back and becomes the response's
// error (status "0" with the failure's message).
template <class Resp, class Work>
void RunReportingFailureAsStatus(RequestSetup& context, Resp& response, Work&& work) {
  try {
    work();
  } catch (const std::exception& failure) {
    context.RollbackQuietly();
    response.SetError(failure.what());
  }
}

// The user's parameter naming the company archive.
inline constexpr const char* kArchiveParameter = "Archivio";

// A connection to the company archive of a user and company, for routes without a component;
// nullptr when the user has no "Archivio" for that company.
std::unique_ptr<db::Database> OpenCompanyArchive(int user_id, const std::string& company);
// The same, failing with the set-up's missing-parameter message when the user has no "Archivio"; an archive
// that cannot be opened fails at its first statement.
std::unique_ptr<db::Database> OpenRequiredCompanyArchive(int user_id, const std::string& company);

}  // namespace varnek::request
