#include "support/TestEnvironment.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>

#include "db/SqlScript.h"
#include "db/Transaction.h"
#include "settings/ServerSettings.h"

namespace fs = std::filesystem;

namespace varnek::test {

namespace {

// Writes a file under a name of this process's own, then renames it into place in one step.
template <class Write>
void PlaceWhole(const fs::path& target, Write&& write) {
  const fs::path part = target.string() + ".part" + std::to_string(getpid());
  write(part);
  fs::rename(part, target);
}

constexpr const char* kFirebirdHome = "/usr/lib/x86_64-linux-gnu/firebird/3.0";

fs::path UniqueTempPath(const std::string& prefix) {
  static std::mt19937_64 random(std::random_device{}() ^ static_cast<uint64_t>(getpid()));
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  for (;;) {
    fs::path path = fs::temp_directory_path() / (prefix + std::to_string(random() % 100000000000ULL));
    if (fs::create_directory(path)) return path;
  }
}

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The port of the server run's server ("host/port"), empty when there is none or it has the default port.
std::string ServerPort() {
  const std::string server = DatabaseServer();
  const size_t slash = server.find('/');
  return slash == std::string::npos ? std::string() : server.substr(slash + 1);
}

// The settings folder of this process's Firebird client: one per server port, so that runs against different
// servers side by side never rewrite each other's settings.
fs::path FirebirdRoot() {
  const std::string port = ServerPort();
  return fs::temp_directory_path() /
         ("varnek-firebird-" + std::to_string(getuid()) + (port.empty() ? std::string() : "-" + port));
}

// Rewrites the server's databases.conf, one test process at a time.
void EditServerAliases(const std::function<void(std::string&)>& edit) {
  const fs::path conf = fs::path(EnvironmentValue("VARNEK_TEST_DB_SERVER_CONFIG")) / "databases.conf";
  const int lock = ::open((conf.string() + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
  if (lock < 0 || ::flock(lock, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + conf.string());
  try {
    std::string text = ReadFile(conf);
    edit(text);
    const fs::file_time_type before = fs::last_write_time(conf);
    PlaceWhole(conf, [&](const fs::path& part) {
      WriteFile(part, text);
      // The server tells a change by the file's time in whole seconds: each version is given a later second.
      fs::last_write_time(part, std::max(fs::file_time_type::clock::now(), before + std::chrono::seconds(1)));
    });
  } catch (...) {
    ::close(lock);
    throw;
  }
  ::close(lock);
}
}  // namespace

bool ThroughDatabaseServer() { return !DatabaseServer().empty(); }

std::string DatabaseServer() { return EnvironmentValue("VARNEK_TEST_DB_SERVER"); }

std::string ServedName(const std::string& path) {
  if (!ThroughDatabaseServer() || !db::Database::IsLocalName(path)) return path;
  return DatabaseServer() + ":" + path;
}

DatabaseNaming Naming() {
  if (!ThroughDatabaseServer()) return DatabaseNaming::kEmbedded;
  const std::string naming = EnvironmentValue("VARNEK_TEST_DB_NAMING");
  if (naming == "server") return DatabaseNaming::kServerAndPath;
  if (naming == "alias") return DatabaseNaming::kServerAndAlias;
  if (naming.empty() || naming == "text") return DatabaseNaming::kText;
  throw std::runtime_error("VARNEK_TEST_DB_NAMING is text, server or alias, not " + naming);
}

void AddServerAlias(const std::string& alias, const std::string& path) {
  EditServerAliases([&](std::string& text) {
    if (!text.empty() && !text.ends_with('\n')) text += '\n';
    text += alias + " = " + path + "\n";
  });
}

void RemoveServerAlias(const std::string& alias) {
  EditServerAliases([&](std::string& text) {
    const std::string line = alias + " = ";
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at)) {
      if (at > 0 && text[at - 1] != '\n') {
        at += line.size();
        continue;
      }
      const size_t end = text.find('\n', at);
      text.erase(at, end == std::string::npos ? std::string::npos : end - at + 1);
    }
  });
}

void SetUpFirebirdEnvironment() {
  fs::path root = FirebirdRoot();
  fs::create_directories(root / "lock");
  // Test processes start side by side (ctest -j) and their servers read this folder at once: a file is never
  // rewritten in place, only put there whole, so nobody reads it half written (an empty firebird.conf would
  // open databases in the exclusive server mode).
  std::string conf = "ServerMode = SuperClassic\n";
  // Local files reached through the server on this host (Loopback) go to the server run's server.
  if (!ServerPort().empty()) conf += "RemoteServicePort = " + ServerPort() + "\n";
  if (!fs::exists(root / "firebird.conf") || ReadFile(root / "firebird.conf") != conf)
    PlaceWhole(root / "firebird.conf", [&](const fs::path& part) { WriteFile(part, conf); });
  for (const char* entry : {"plugins", "firebird.msg", "plugins.conf"}) {
    fs::path link = root / entry;
    std::error_code ignored;
    if (!fs::exists(fs::symlink_status(link))) fs::create_symlink(fs::path(kFirebirdHome) / entry, link, ignored);
  }
  // The character-set module is refused when its real path lies outside the root: copy it.
  fs::create_directories(root / "intl");
  for (const auto& entry : fs::directory_iterator(fs::path(kFirebirdHome) / "intl")) {
    const fs::path target = root / "intl" / entry.path().filename();
    if (!fs::exists(target)) PlaceWhole(target, [&](const fs::path& part) { fs::copy_file(entry.path(), part); });
  }
  setenv("FIREBIRD", root.c_str(), 1);
  setenv("FIREBIRD_LOCK", (root / "lock").c_str(), 1);
}

TempDir::TempDir() : path_(UniqueTempPath("varnek-test-")) {}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, const std::string& content) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << content;
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

fs::path SourcePath(const std::string& relative) { return fs::path(VARNEK_SOURCE_DIR) / relative; }
fs::path BinaryPath(const std::string& relative) { return fs::path(VARNEK_BINARY_DIR) / relative; }

void CreateFixtureDatabase(Schema schema, const fs::path& file) {
  // Models are kept between test processes, named after the script's content, and published by rename
  // so that a process never copies a half-built one.
  static std::mutex mutex;
  const std::string script_name = schema == Schema::kUser ? "user_schema.sql" : "archive_schema.sql";
  const std::string script = ReadFile(SourcePath("tests/fixtures/" + script_name));
  fs::path models = FirebirdRoot() / "models";
  fs::create_directories(models);
  fs::path model = models / (script_name + "-" + std::to_string(std::hash<std::string>{}(script)) + ".fdb");
  {
    std::lock_guard lock(mutex);
    if (!fs::exists(model)) {
      fs::path building = models / (model.filename().string() + "." + std::to_string(getpid()));
      db::CreateDatabaseFromScripts(TestConnector(), building.string(), {script});
      fs::rename(building, model);
    }
  }
  if (file.has_parent_path()) fs::create_directories(file.parent_path());
  fs::copy_file(model, file, fs::copy_options::overwrite_existing);
}

db::ConnectionPool& TestPool() {
  static db::ConnectionPool pool([] {
    db::ConnectionPool::Settings settings;
    settings.local_files_via_server = ThroughDatabaseServer();
    return settings;
  }());
  return pool;
}

db::Connector TestConnector() { return db::Connector{&TestPool(), settings::ServerSettings().Credentials()}; }

void BindAll(db::Statement& statement, const SqlParameters& parameters) {
  for (const auto& [name, value] : parameters) {
    if (const auto* text = std::get_if<std::string>(&value)) {
      statement.Bind(name, *text);
    } else if (const auto* integer = std::get_if<int64_t>(&value)) {
      statement.Bind(name, *integer);
    } else {
      statement.BindNull(name);
    }
  }
}

void ExecSql(const std::string& file, const std::string& sql, const SqlParameters& parameters) {
  db::Database database{TestConnector()};
  database.Connect(file);
  db::Transaction transaction(database);
  db::Statement statement(transaction, sql);
  BindAll(statement, parameters);
  statement.Execute();
}

settings::Environment EnvironmentIn(const std::filesystem::path& folder) {
  std::string path = folder.string();
  if (!path.ends_with('/')) path += '/';
  return settings::Environment{path, TestConnector()};
}

}  // namespace varnek::test
