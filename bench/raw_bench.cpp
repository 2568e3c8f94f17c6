// Raw database baseline for the load test: the database work of a read route (/user/pulsanti) and of a write
// route (/QimPresenze/RecordBadge) run directly through our Firebird layer by N threads, without HTTP or
// JSON. Same statements, same transaction kinds, same connection pool (on or off as ParametriVarnek.ini of
// the folder says) as the server on the same databases.
//
//   varnek-bench-raw FOLDER read|write SECONDS WARMUP_SECONDS THREADS...
//
// FOLDER is laid out as the server's folder (ParametriVarnek.ini and the databases it names; bench/run
// prepares it). For each thread count: a warm-up of WARMUP_SECONDS, then SECONDS of measured rounds; prints
// one line "RESULT clients=N requests=... duration_us=... p50_us=... p99_us=... errors=..." per count, and
// "FIRST ..." with the first failure when rounds failed (the exit status is then 1).
// The write scenario rotates over the badges OP0001..OP1000 (BENCH_BADGES may lower the count); each thread
// has its own share, as the HTTP load driver gives each of its threads its own.
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "archive/ScanLog.h"
#include "common/IniFile.h"
#include "common/OperatorNotice.h"
#include "db/ConnectionPool.h"
#include "db/Database.h"
#include "db/Record.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "request/ButtonConfig.h"
#include "settings/DatabaseLocation.h"
#include "settings/RequestUser.h"
#include "settings/ServerSettings.h"
#include "settings/UserDirectory.h"

using namespace varnek;
using Clock = std::chrono::steady_clock;

namespace {

// What the demo-style databases hold (tests/fixtures/demo_*.sql and bench/data/*.sql).
constexpr int kUserId = 1;
constexpr const char* kCompany = "DEMO SRL";
constexpr const char* kAttendanceButton = "PRESENZE";

struct Paths {
  std::string UserDatabase;  // database_path of ParametriVarnek.ini
  std::string Archive;       // the user's "Archivio" for the company
  db::Connector connector;
};

// The read route: the user's row (INFO2 for the situation, the PardoIni text to find "Archivio"), read once,
// then the archive and every control row of the situation.
void ReadRound(const Paths& paths, int, uint64_t) {
  std::string info2, parameter_text;
  {
    db::Database user(paths.connector);
    user.Connect(paths.UserDatabase);
    db::ReadScope transaction(user, db::TransactionKind::kReadCommitted);
    db::Statement query(transaction, "SELECT INFO2, PARDO FROM UTENTI WHERE CODICE = :CODICE");
    query.Bind("CODICE", kUserId);
    if (query.ExecuteAndFetchFirst()) {
      info2 = query.Current().AsString("INFO2");
      parameter_text = query.Current().AsString("PARDO");
    }
  }
  const int situation = settings::SituationCodeOf(info2, true);
  if (parameter_text.empty()) throw std::runtime_error("no PardoIni text");

  db::Database archive(paths.connector);
  archive.Connect(paths.Archive);
  db::ReadScope transaction(archive);
  db::Statement query(transaction, "SELECT * FROM VARNEKCONTROL\nWHERE CODICESITUAZIONE=:CODICESITUAZIONE");
  query.Bind("CODICESITUAZIONE", situation);
  request::ButtonConfig config;
  int rows = 0;
  for (query.Execute(); query.Fetch(); ++rows) db::ReadColumns(query.Current(), config);
  if (rows == 0) throw std::runtime_error("no control rows");
}

// The write route: the request set-up (user row, "Archivio" parameter, archive, snapshot transaction, control
// row), the operator lookup, the operator's open shift of today, then a shift start (one reading) or a shift
// end (a closing reading and the opening one updated), committed. The user connection stays open to the end,
// as the route's set-up keeps it.
void WriteRound(const Paths& paths, int thread, uint64_t round, int threads, int badges) {
  const int share = std::max(1, badges / threads);
  const std::string badge = fmt::format("OP{:04d}", thread + threads * static_cast<int>(round % share) + 1);

  settings::RequestUser user(paths.connector);
  user.Connect(paths.UserDatabase);
  user.Load(kUserId);
  user.company = kCompany;
  const std::string archive_file = user.Parameter("Archivio");
  if (archive_file.empty()) throw std::runtime_error("no Archivio");

  db::Database archive(paths.connector);
  archive.Connect(archive_file);
  db::Transaction transaction(archive, db::TransactionKind::kSnapshot);
  transaction.Start();
  try {
    request::ButtonConfigTable controls(transaction);
    request::ButtonConfig config;
    if (!controls.Find(settings::SituationCodeOf(user.info2, true), kAttendanceButton, config))
      throw std::runtime_error("no control row");

    std::string operator_name;
    {
      db::ReadScope plain(user.database());
      db::Statement query(plain, "SELECT NOMEUTENTE FROM UTENTI WHERE NOMEUTENTE=:NOMEUTENTE");
      query.Bind("NOMEUTENTE", badge);
      if (!query.ExecuteAndFetchFirst()) throw std::runtime_error("unknown badge " + badge);
      operator_name = query.Current().AsString("NOMEUTENTE");
    }

    archive::ScanLog log(transaction);
    const DateTime now = DateTime::Now();
    archive::ReadingChain chain;
    archive::Reading* opening = nullptr;
    int chain_id = 0;
    if (log.FindUnlinkedOpeningChain(kUserId, badge, chain_id) && log.LoadChain(chain_id, chain) && !chain.Empty() &&
        chain.Reading1().timestamp.DateOnly() == now.DateOnly())
      opening = &chain.Reading1();

    archive::Reading reading;
    reading.timestamp = now;
    reading.user_code = kUserId;
    reading.input = badge;
    reading.SetStatus(archive::ReadingStatus::kConfirmed);
    reading.SetPosition(archive::ChainPosition::kReading1);
    reading.chain_id = log.NextChainId();
    reading.situation_code = config.situation_code;
    reading.button_code = config.button_code;
    int year, month, day, hour, minute, second, millisecond;
    now.ToParts(year, month, day, hour, minute, second, millisecond);
    const std::string clock = fmt::format("{:02}:{:02}", hour, minute);
    if (opening) {
      reading.message = operator_name + " fine " + clock;
      reading.SetChainKind(archive::ChainKind::kClosing);
      reading.linked_chain_id = opening->chain_id;
      log.UpdateOrInsert(reading);
      opening->linked_chain_id = reading.chain_id;
      log.UpdateOrInsert(*opening);
    } else {
      reading.message = operator_name + " inizio " + clock;
      reading.SetChainKind(archive::ChainKind::kOpening);
      log.UpdateOrInsert(reading);
    }
    transaction.Commit();
  } catch (...) {
    if (transaction.Active()) transaction.Rollback();
    throw;
  }
}

struct Outcome {
  uint64_t Rounds = 0;
  uint64_t Errors = 0;
  std::string FirstError;
  std::vector<uint32_t> LatenciesUs;
};

template <class Round>
Outcome RunFor(int threads, std::chrono::milliseconds duration, Round round) {
  std::vector<Outcome> outcomes(static_cast<size_t>(threads));
  std::atomic<bool> go{false};
  std::vector<std::thread> workers;
  const auto start = Clock::now();
  const auto deadline = start + duration;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      Outcome& mine = outcomes[static_cast<size_t>(t)];
      mine.LatenciesUs.reserve(1 << 16);
      while (!go.load()) std::this_thread::yield();
      for (uint64_t n = 0;; ++n) {
        const auto before = Clock::now();
        if (before >= deadline) break;
        try {
          round(t, n);
        } catch (const std::exception& error) {
          if (mine.Errors++ == 0) mine.FirstError = error.what();
        }
        const auto after = Clock::now();
        mine.LatenciesUs.push_back(
            static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(after - before).count()));
        ++mine.Rounds;
      }
    });
  }
  go.store(true);
  for (auto& worker : workers) worker.join();
  Outcome all;
  for (auto& one : outcomes) {
    all.Rounds += one.Rounds;
    all.Errors += one.Errors;
    if (all.FirstError.empty()) all.FirstError = one.FirstError;
    all.LatenciesUs.insert(all.LatenciesUs.end(), one.LatenciesUs.begin(), one.LatenciesUs.end());
  }
  return all;
}

uint32_t Percentile(std::vector<uint32_t>& values, double p) {
  if (values.empty()) return 0;
  const size_t rank = std::min(values.size() - 1, static_cast<size_t>(p / 100.0 * static_cast<double>(values.size())));
  std::nth_element(values.begin(), values.begin() + static_cast<long>(rank), values.end());
  return values[rank];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: varnek-bench-raw FOLDER read|write SECONDS WARMUP_SECONDS THREADS...\n");
    return 2;
  }
  std::string folder = argv[1];
  if (folder.back() != '/') folder += '/';
  const std::string scenario = argv[2];
  const auto seconds = std::chrono::milliseconds(static_cast<int>(std::atof(argv[3]) * 1000));
  const auto warmup = std::chrono::milliseconds(static_cast<int>(std::atof(argv[4]) * 1000));
  const int badges = std::getenv("BENCH_BADGES") ? std::atoi(std::getenv("BENCH_BADGES")) : 1000;
  if (scenario != "read" && scenario != "write") {
    std::fprintf(stderr, "unknown scenario %s\n", scenario.c_str());
    return 2;
  }

  const settings::ServerSettings settings = settings::ServerSettings::Load(folder + settings::kSettingsFileName);
  db::ConnectionPool pool(settings.PoolSettings());
  Paths paths;
  paths.connector = db::Connector{&pool, settings.Credentials()};
  paths.UserDatabase =
      IniFile(folder + settings::kSettingsFileName).ReadString(settings::kSectionConfig, "PercorsoDatabase");
  {
    settings::RequestUser user(paths.connector);
    user.Connect(paths.UserDatabase);
    user.Load(kUserId);
    user.company = kCompany;
    paths.Archive = user.Parameter("Archivio");
  }

  int status = 0;
  for (int i = 5; i < argc; ++i) {
    const int threads = std::max(1, std::atoi(argv[i]));
    auto round = [&](int thread, uint64_t n) {
      if (scenario == "read")
        ReadRound(paths, thread, n);
      else
        WriteRound(paths, thread, n, threads, badges);
    };
    if (warmup.count() > 0) RunFor(threads, warmup, round);
    const auto start = Clock::now();
    Outcome outcome = RunFor(threads, seconds, round);
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    std::printf("RESULT clients=%d requests=%llu duration_us=%lld p50_us=%u p99_us=%u errors=%llu\n", threads,
                static_cast<unsigned long long>(outcome.Rounds), static_cast<long long>(elapsed),
                Percentile(outcome.LatenciesUs, 50), Percentile(outcome.LatenciesUs, 99),
                static_cast<unsigned long long>(outcome.Errors));
    if (outcome.Errors > 0) {
      std::printf("FIRST %llu failed rounds, the first: %s\n", static_cast<unsigned long long>(outcome.Errors),
                  outcome.FirstError.c_str());
      status = 1;
    }
    std::fflush(stdout);
  }
  return status;
}
