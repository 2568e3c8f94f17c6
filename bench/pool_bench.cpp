// Cost of one request's database round (attach, one query in a transaction, detach) with and without the
// connection pool, measured in one run on a fresh embedded database. Prints both and their ratio.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "db/ConnectionPool.h"
#include "db/Database.h"
#include "db/SqlScript.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "settings/ServerSettings.h"

using namespace varnek;

// Each pass builds a new Database, attaches, opens a read-committed scope, reads row 1 and leaves;
// the scope and the Database end with the loop body, so detaching is inside the time. The result
// is the mean microseconds per pass.
static double MicrosPerRound(const db::Connector& connector, const std::string& file, int rounds) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    db::Database db(connector);
    db.Connect(file);
    db::ReadScope transaction(db, db::TransactionKind::kReadCommitted);
    db::Statement query(transaction, "SELECT NOME FROM T WHERE ID = :ID");
    query.Bind("ID", 1);
    query.ExecuteAndFetchFirst();
  }
  std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / rounds;
}

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 300;
  auto dir = std::filesystem::temp_directory_path() / ("varnek-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string file = (dir / "bench.fdb").string();
  db::ConnectionPool pool({.enabled = false});
  const db::Connector connector{&pool, settings::ServerSettings().Credentials()};
  db::CreateDatabaseFromScripts(connector, file,
                                {"CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(20));"
                                 "INSERT INTO T VALUES (1, 'uno');"});
  // Ten untimed passes before each measurement warm file and process caches, so the first attach
  // does not weigh on either mean.
  MicrosPerRound(connector, file, 10);
  double fresh = MicrosPerRound(connector, file, rounds);
  // Only the pool changes between the two measurements: same connector, same file, same query.
  pool.Configure({.enabled = true});
  MicrosPerRound(connector, file, 10);
  double pooled = MicrosPerRound(connector, file, rounds);
  pool.Shutdown();
  std::filesystem::remove_all(dir);
  std::printf("attach+query+detach, %d rounds\n", rounds);
  std::printf("  fresh connection : %8.1f us/round\n", fresh);
  std::printf("  pooled connection: %8.1f us/round\n", pooled);
  // A value above 1 means the pooled round was faster, e.g. 800 us against 200 us prints 4.0x.
  std::printf("  speed-up         : %8.1fx\n", fresh / pooled);
  return 0;
}
