/*
 * Runs the start-up check as a series of steps, each passed through Checked. Checked prints "ok"
 * or "FAILED" with the reason and turns an exception into false, so one failure does not stop the
 * steps after it. Only an unreadable settings file ends the run at once. After it come the TLS
 * files, then the user database, then each archive named in its UTENTI rows. All of them open over
 * a connection pool built from the settings. The exit status is 0 only when every step passed.
 */
#include "app/Check.h"

#include <fmt/core.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/Server.h"
#include "common/IniFile.h"
#include "db/ConnectionPool.h"
#include "db/Database.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "settings/DatabaseLocation.h"
#include "settings/ServerSettings.h"
#include "settings/UserDirectory.h"

namespace varnek::app {

namespace {

constexpr const char* kArchiveParameter = "Archivio";

// Each archive file the users name, with the users and companies that name it.
using ArchiveUses = std::map<std::string, std::vector<std::string>>;

void Line(const std::string& text) { std::printf("%s\n", text.c_str()); }

// Runs one check and prints its outcome; true when it passed.
bool Checked(const std::string& what, const std::function<void()>& check) {
  try {
    check();
    Line("ok      " + what);
    return true;
  } catch (const std::exception& failure) {
    Line("FAILED  " + what + ": " + failure.what());
    return false;
  }
}

void RequireReadable(const std::string& file) {
  // A file counts as readable when it opens for reading; its content is not looked at.
  if (!std::ifstream(file)) throw std::runtime_error("cannot be read");
}

ArchiveUses ArchivesNamedBy(db::Database& users) {
  ArchiveUses uses;
  db::ReadScope transaction(users, db::TransactionKind::kReadCommitted);
  // Each user's PARDO column is read as INI text: every section is a company, and its "Archivio"
  // value names an archive file. Rows or sections with no such value add nothing.
  db::Statement query(transaction, "SELECT CODICE, NOMEUTENTE, PARDO FROM UTENTI ORDER BY CODICE");
  for (query.Execute(); query.Fetch();) {
    const std::string user = query.Current().AsString("NOMEUTENTE");
    const IniFile parameters = IniFile::FromText(query.Current().AsString("PARDO"));
    for (const std::string& company : parameters.ReadSections()) {
      const std::string archive = parameters.ReadString(company, kArchiveParameter);
      // An archive named by several users or companies gathers them all under one key, so each
      // file is opened once below. For example, companies A and B of user X naming the same file
      // give one key holding "user X, company A" and "user X, company B".
      if (!archive.empty()) uses[archive].push_back(fmt::format("user {}, company {}", user, company));
    }
  }
  return uses;
}

// The name a location gives, or what is wrong with it (opening it then fails with the same reason).
std::string NameOf(const settings::DatabaseLocation& location) {
  try {
    return location.DatabaseName();
  } catch (const std::exception& failure) {
    // The reason for the failure becomes the name shown in the check's label.
    return failure.what();
  }
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  // Parts are joined with "; " and nothing before the first, so {"a","b"} gives "a; b".
  for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
  return text;
}

}  // namespace

int RunCheck() {
  const std::string settings_file = ExecutableFolder() + settings::kSettingsFileName;
  Line("Settings: " + settings_file);
  // Without a readable settings file nothing else can be located, so the check ends here with
  // status 1.
  if (!Checked("settings file", [&] { RequireReadable(settings_file); })) return 1;
  const settings::ServerSettings settings = settings::ServerSettings::Load(settings_file);
  Line(fmt::format("Listening: {} port {} ({}), database account {}", settings.listen_address, settings.port,
                   settings.tls_certificate_file.empty() ? "HTTP" : "HTTPS", settings.db_user));
  bool all_ok = true;
  // Both TLS files are checked when either is set, so a key set without a certificate makes the
  // certificate step fail on the empty name.
  if (!settings.tls_certificate_file.empty() || !settings.tls_key_file.empty()) {
    // The &= keeps all_ok false once any step fails, while every later step still runs.
    all_ok &= Checked("TLS certificate " + settings.tls_certificate_file,
                      [&] { RequireReadable(settings.tls_certificate_file); });
    all_ok &= Checked("TLS key " + settings.tls_key_file, [&] { RequireReadable(settings.tls_key_file); });
  }

  db::ConnectionPool pool(settings.PoolSettings());
  const db::Connector connector{&pool, settings.Credentials()};
  db::Database users(connector);
  settings::DatabaseLocation location;
  location.ReadFrom(settings_file, settings::kSectionConfig);
  ArchiveUses archives;
  // The archive list is read inside this same step. A failure to open or read the user database is
  // reported on this one line and leaves the list empty.
  const bool users_ok = Checked("user database " + NameOf(location), [&] {
    settings::OpenDatabaseAt(users, location);
    archives = ArchivesNamedBy(users);
  });
  all_ok &= users_ok;
  // This note is printed only when the user database opened, so an empty list here really means no
  // archive is named.
  if (users_ok && archives.empty()) Line("No user names an archive (\"Archivio\")");
  for (const auto& [archive, named_by] : archives) {
    all_ok &= Checked(fmt::format("archive {} ({})", archive, Joined(named_by)), [&, file = archive] {
      // Each archive is opened with a fresh Database on the shared connector.
      db::Database database(connector);
      settings::OpenDatabaseFile(database, file);
    });
  }
  Line(all_ok ? "Everything opened." : "Something failed.");
  return all_ok ? 0 : 1;
}

}  // namespace varnek::app
