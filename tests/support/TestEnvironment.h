#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "db/ConnectionPool.h"
#include "db/Database.h"
#include "db/Statement.h"
#include "settings/Environment.h"

namespace varnek::test {

// Points the Firebird client of this process (and of the servers it starts) at a private configuration
// in SuperClassic mode with a shared lock folder, so that a test and the server it runs can open the
// same database files at once. Called by the test main before any database work.
void SetUpFirebirdEnvironment();

// The tests run twice: on embedded files, and (with VARNEK_TEST_DB_SERVER naming the server as settings do,
// "127.0.0.1/3051") with every database reached through a Firebird server there, the private instance of
// scripts/firebird-server with its settings folder in VARNEK_TEST_DB_SERVER_CONFIG. In the server run the test
// process and the servers it starts open local files through that server too.
bool ThroughDatabaseServer();
std::string DatabaseServer();  // the server's name, "host/port"; empty in the embedded run
// How a server-hosted setting names a local database file: "host/port:path" in the server run, the path otherwise.
std::string ServedName(const std::string& path);

// The forms in which the server run's settings name the user database and the archives (VARNEK_TEST_DB_NAMING):
// - "text": the whole name in one key, "host/port:/path" (PercorsoDatabase, the user's Archivio);
// - "server": `Nome Server` + `PercorsoDatabase` in ParametriVarnek.ini, and an archive's local path with a
//   dati.ini beside it naming the server and the archive's folder on it;
// - "alias": `Nome Server` + `Alias` of the server's databases.conf for the user database, archives as in "text".
enum class DatabaseNaming { kEmbedded, kText, kServerAndPath, kServerAndAlias };
DatabaseNaming Naming();
// Adds or removes an alias of the server's databases.conf, which the server reads again when it changes.
void AddServerAlias(const std::string& alias, const std::string& path);
void RemoveServerAlias(const std::string& alias);

// The connections of the test process: one pool for every test (closed by the test main), and the server's
// default account.
db::ConnectionPool& TestPool();
db::Connector TestConnector();
// What the route families of a server in `folder` are handed.
settings::Environment EnvironmentIn(const std::filesystem::path& folder);

// Values for the ":NAME" parameters of a fixture statement, by name: a text, an integer or NULL (nullptr).
using SqlValue = std::variant<std::nullptr_t, std::string, int64_t>;
using SqlParameters = std::vector<std::pair<std::string, SqlValue>>;
void BindAll(db::Statement& statement, const SqlParameters& parameters);
// Runs one statement with its parameters bound on the database in `file`, in a transaction of its own.
void ExecSql(const std::string& file, const std::string& sql, const SqlParameters& parameters = {});

// A folder under the system's temporary folder, removed with everything in it when released.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& content);
std::filesystem::path SourcePath(const std::string& relative);  // a file of the source tree
std::filesystem::path BinaryPath(const std::string& relative);  // a file of the build folder

// Fresh databases from the schema fixtures: the first of each kind is built from its script, later ones
// are copies of it, so a test can afford its own.
enum class Schema { kUser, kArchive };
void CreateFixtureDatabase(Schema schema, const std::filesystem::path& file);

}  // namespace varnek::test
