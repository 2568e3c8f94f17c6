#include "app/Server.h"

#include <fmt/printf.h>
#include <signal.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/OpsRoutes.h"
#include "app/RouteFamilies.h"
#include "app/Version.h"
#include "common/Exceptions.h"
#include "common/IniFile.h"
#include "common/OperatorNotice.h"
#include "db/CancellableWork.h"
#include "db/ConnectionPool.h"
#include "db/Database.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "host/Console.h"
#include "host/ErrorAnswers.h"
#include "host/HttpHost.h"
#include "settings/DatabaseLocation.h"
#include "settings/Environment.h"
#include "settings/ServerSettings.h"
#include "settings/UserDirectory.h"

namespace varnek::app {

namespace {

constexpr const char* kLogFolder = "logs";
constexpr const char* kLogFile = "VarnekSrv.log";
constexpr const char* kAccessLogFile = "access.log";
constexpr size_t kLogFileSize = 10 * 1024 * 1024;
constexpr size_t kLogFiles = 5;
// After the stop's grace, how long the given-up routes, the pool and the client library get to close before the
// process ends regardless.
constexpr std::chrono::seconds kStopMargin{3};

constexpr const char* kFileNotFound = "File \"%s\" non trovato";
constexpr const char* kDatabaseNotOpened = "Apertura / creazione del database non riuscita (\"%s\")";

constexpr const char* kViewerSchema[] = {
    "CREATE GENERATOR IDSESSIONEVIEWER",
    "CREATE GENERATOR IDCOMANDIVIEWER",
    "CREATE TABLE COMANDIVIEWER(\n"
    "ID INTEGER NOT NULL PRIMARY KEY,\n"
    "CERTIFICATOINVIANTE VARCHAR(64),\n"
    "DATAORA TIMESTAMP,\n"
    "IDSESSIONEDESTINAZIONE INTEGER,\n"
    "COMANDO VARCHAR(30),\n"
    "ESECUZIONECOMANDOAVVENUTA INTEGER,\n"
    "CODICEITEM VARCHAR(50),\n"
    "ESTENSIONECODICE VARCHAR(3)\n"
    ")",
};

void ConsoleLine(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

// Rotating text files in "logs" beside the executable; standard error when the folder cannot be written.
void StartLogging(const std::string& app_folder) {
  std::shared_ptr<spdlog::logger> logger;
  try {
    const std::filesystem::path folder = std::filesystem::path(app_folder) / kLogFolder;
    std::filesystem::create_directories(folder);
    logger = spdlog::rotating_logger_mt("varnek", (folder / kLogFile).string(), kLogFileSize, kLogFiles);
  } catch (const std::exception& error) {
    logger = spdlog::stderr_logger_mt("varnek");
    logger->warn("Cannot write the log folder: {}", error.what());
  }
  logger->flush_on(spdlog::level::info);
  spdlog::set_default_logger(logger);
}

// One line per answer, in a file of its own beside the log (see host::AccessLine); none when the folder cannot be
// written (the log says so).
std::shared_ptr<spdlog::logger> OpenAccessLog(const std::string& app_folder) {
  try {
    const std::filesystem::path file = std::filesystem::path(app_folder) / kLogFolder / kAccessLogFile;
    std::shared_ptr<spdlog::logger> log = spdlog::rotating_logger_mt("access", file.string(), kLogFileSize, kLogFiles);
    log->set_pattern("%Y-%m-%dT%H:%M:%S.%e%z %v");
    log->flush_on(spdlog::level::info);
    return log;
  } catch (const std::exception& error) {
    spdlog::warn("Cannot write the access log: {}", error.what());
    return nullptr;
  }
}

void OpenAndBootstrapUserDatabase(const settings::Environment& environment) {
  const settings::UserDirectory directory = environment.Directory();
  std::unique_ptr<db::Database> database = directory.OpenUserDatabase();
  if (!database) throw OperationError(fmt::sprintf(kFileNotFound, directory.SettingsFile()));
  if (!database->Connected())
    throw DatabaseError(
        fmt::sprintf(kDatabaseNotOpened,
                     IniFile(directory.SettingsFile()).ReadString(settings::kSectionConfig, "PercorsoDatabase")));
  BootstrapViewerSchema(*database);
  database->Disconnect();
}

host::HostOptions OptionsFrom(const settings::ServerSettings& settings) {
  host::HostOptions options;
  options.server.workers = settings.http_threads;
  // Half the cores serve the connections; the others are left to the route workers and the database engine
  // (on 2 cores one I/O thread answers about 10 % more requests than two).
  options.server.io_threads = std::max(1, static_cast<int>(std::thread::hardware_concurrency()) / 2);
  // Bodies held in memory at once. Reading a JSON body costs about as much again while it is parsed (the
  // parser keeps a copy of each token), so half a GiB of bodies keeps the peak near one GiB.
  options.server.body_budget = size_t{512} << 20;
  // Answers waiting for their clients, beyond those that are sent from a file as the client reads.
  options.server.answer_budget = size_t{512} << 20;
  options.active_handlers = settings.active_routes;
  options.route_limit = std::chrono::seconds(settings.route_limit_seconds);
  options.server.stop_grace = std::chrono::seconds(settings.stop_grace_seconds);
  options.server.partial_body_share_percent = settings.client_share_percent;
  options.server.tls_certificate_file = settings.tls_certificate_file;
  options.server.tls_key_file = settings.tls_key_file;
  // A route given up on has its database operations cancelled, and its attachments are never lent again.
  options.route_work = {[] {
                          std::shared_ptr<db::CancellableWork> work = db::CancellableWork::BeginOnThisThread();
                          return [work] { work->Cancel(); };
                        },
                        [] { db::CancellableWork::EndOnThisThread(); }};
  return options;
}

// Ends the process once the stop has taken its grace and the margin: a route the engine never gives back, or an
// attachment to a server that no longer answers, must not keep the server from stopping. Commits are the engine's,
// so nothing a client was told is done can be lost.
void EndProcessIfTheStopHangs(std::chrono::seconds grace) {
  std::thread([grace] {
    std::this_thread::sleep_for(grace + kStopMargin);
    spdlog::warn("The stop did not finish within {} s: the process ends", (grace + kStopMargin).count());
    spdlog::shutdown();
    std::_Exit(0);
  }).detach();
}

template <class Error>
std::string Describe(const Error& error) {
  return KindName(error) + ": " + error.what();
}

}  // namespace

std::string ExecutableFolder() {
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "./";
  return exe.parent_path().string() + "/";
}

void BootstrapViewerSchema(db::Database& database) {
  db::WriteScope transaction(database);
  transaction.Start();
  for (const char* sql : kViewerSchema) {
    try {
      db::Statement statement(transaction, sql);
      statement.Execute();
    } catch (const Error&) {
      // The object exists already.
    }
  }
  transaction.Commit();
}

int RunServer() {
  host::StopRequest::BlockStopSignals();
  signal(SIGPIPE, SIG_IGN);
  const std::string app_folder = ExecutableFolder();

  settings::ServerSettings settings;
  std::unique_ptr<db::ConnectionPool> pool;
  settings::Environment environment;
  try {
    settings = settings::ServerSettings::Load(app_folder + settings::kSettingsFileName);
    pool = std::make_unique<db::ConnectionPool>(settings.PoolSettings());
    environment = settings::Environment{app_folder, db::Connector{pool.get(), settings.Credentials()}};
    StartLogging(app_folder);
    OpenAndBootstrapUserDatabase(environment);
  } catch (const std::exception& error) {
    spdlog::critical("Start-up failed: {}", Describe(error));
    std::fprintf(stderr, "%s\n", Describe(error).c_str());
    return 1;
  }

  int result = 0;
  try {
    ConsoleLine(fmt::format("** {} HTTP host **", host::kServerName));
    ConsoleLine(fmt::format("VarnekSrv {}", kVersionText));
    ConsoleLine(fmt::sprintf("Starting HTTP Server on port %d", settings.port));
    host::HostOptions options = OptionsFrom(settings);
    options.access_log = OpenAccessLog(app_folder);
    host::HttpHost host(std::move(options));
    http::Client outside(host.Workers());
    const Services services{environment, outside};
    host::RouteTable routes = BuildRouteTable(services);
    RegisterOpsRoutes(routes, {host, *pool, outside, environment}, settings);
    host.SetRoutes(std::move(routes));
    host.Bind(settings.listen_address, settings.port);
    host.Start();
    spdlog::info(fmt::sprintf("Server started on port %d", settings.port));
    spdlog::info("Listening on {} ({})", settings.listen_address,
                 settings.tls_certificate_file.empty() ? "HTTP" : "HTTPS");
    ConsoleLine("Press ESC to stop the server");
    {
      host::StopRequest stop;
      const auto cause = stop.Wait();
      spdlog::info("Stopping ({})", cause == host::StopRequest::Cause::kEscape ? "Escape" : "signal");
    }
    EndProcessIfTheStopHangs(std::chrono::seconds(settings.stop_grace_seconds));
    host.Stop();
  } catch (const std::exception& error) {
    spdlog::error("{}", Describe(error));
    ConsoleLine(Describe(error));
    result = 1;
  }
  pool.reset();  // before the client library shuts down
  spdlog::shutdown();
  return result;
}

}  // namespace varnek::app
