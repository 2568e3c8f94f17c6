#pragma once
// The one set-up of a route's work: the request's user, the company archive named by the user's "Archivio"
// parameter and one snapshot transaction on it, each opened on first use. What the work does with the archive is
// declared when the route is registered (see FamilyRoutes.h): a reading route gets a snapshot the engine knows is
// read-only and that is rolled back at the end; a writing route gets one that is committed when its handler
// returns and rolled back when the handler fails. A family's own checks (the production operator's chain
// settings, the warehouse line, the agenda settings) are small steps over this type, not set-ups of their own.
#include <memory>
#include <string>

#include "common/DateTime.h"
#include "db/Database.h"
#include "db/Transaction.h"
#include "request/ButtonConfig.h"
#include "settings/Environment.h"
#include "settings/RequestUser.h"

namespace varnek::request {

// What a route's work does with the databases.
enum class Access {
  kNone,   // opens no database: runs outside the host's run places and never waits behind the routes that do
  kRead,   // reads only
  kWrite,  // writes: one unit, committed when the handler returns, rolled back when it fails
};

// How a family words the failure to open a database: each text is followed by the engine's message.
struct ConnectionTexts {
  static constexpr const char* kUserDatabaseFailed = "Fallita connessione USER.FDB\r";
  static constexpr const char* kArchiveFailed = "Fallita connessione archivio: ";

  const char* user_database = kUserDatabaseFailed;
  const char* archive = kArchiveFailed;
};

// Who a request says it works for: every request body but the login's names its user and company.
struct RequestIdentity {
  int user_id = 0;
  std::string company;
};

class ArchiveWork {
 public:
  ArchiveWork(const settings::Environment& environment, RequestIdentity identity, Access access,
              ConnectionTexts texts = {});
  ~ArchiveWork();
  ArchiveWork(const ArchiveWork&) = delete;
  ArchiveWork& operator=(const ArchiveWork&) = delete;

  const settings::Environment& environment() const { return environment_; }
  DateTime Now() const { return environment_.now(); }
  int user_id() const { return identity_.user_id; }
  const std::string& company() const { return identity_.company; }
  Access access() const { return access_; }

  // Routes that must know who works refuse a request that names no user or no company ("Bad request: ...").
  void RequireIdentity() const;

  // The request's user, loaded from the user database (connected on first use). Failures: the settings file
  // missing, the user database not opening (the family's text), the user not found.
  settings::RequestUser& user();
  // The company archive (connected on first use); fails when the user has no "Archivio" for the company or it
  // does not open (the family's text).
  db::Database& archive();
  // The archive of a user row already read (routes that read the user through the directory); fails with the
  // missing-parameter message when the row names no archive.
  db::Database& ArchiveOf(const settings::UserRow& user);
  // The snapshot on the archive, started on first use: read-only for a reading route.
  db::Transaction& transaction();

  // Ends the work by its access: a writing route's snapshot is committed, a reading one's rolled back. The route
  // calls it when its handler has returned; a failure that unwinds the work instead rolls everything back.
  void Finish();
  // Makes what was written so far stay even if the work then fails (a log row that records the failure); the
  // transaction starts again at its next use.
  void CommitSoFar();
  // Ends the work so far by its access, as Finish does, and gives its databases back before a long outside call
  // (a relay, a service beside a machine) so that the call holds no attachment and no snapshot. References taken
  // from the work before are no longer valid, and every statement on its transaction must have ended (read what
  // the call needs in a function of its own first); a later use opens the databases again.
  void Release();

  // The control row of a button in the archive, read in the work's transaction; false when absent.
  bool FindButton(int situation_code, const std::string& button_code, ButtonConfig& to);
  // The user's situation code (INFO2; see SituationCodeOf).
  int UserSituationCode(bool zero_means_one) { return settings::SituationCodeOf(user().info2, zero_means_one); }

 private:
  void RequireDatabases() const;
  void CloseDatabases();
  void OpenArchiveFile(const std::string& archive_file);

  const settings::Environment& environment_;
  RequestIdentity identity_;
  Access access_;
  ConnectionTexts texts_;
  std::unique_ptr<settings::RequestUser> user_;
  std::unique_ptr<db::Database> archive_;
  std::unique_ptr<db::Transaction> transaction_;
  std::unique_ptr<ButtonConfigTable> button_table_;
};

// The user's parameter naming the company archive.
inline constexpr const char* kArchiveParameter = "Archivio";

}  // namespace varnek::request
