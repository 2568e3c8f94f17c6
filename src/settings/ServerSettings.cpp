/*
 * Reads the process-wide settings from section CONFIG of one ini file into ServerSettings, keeping
 * each number within a range, and derives the connection pool's settings from them. Missing keys
 * fall back to the struct's own defaults. Exposure texts and TLS file names are turned into their
 * final form here, so later code uses the values as they stand.
 */
#include "settings/ServerSettings.h"

#include <algorithm>
#include <filesystem>

#include "common/IniFile.h"
#include "common/TextUtils.h"
#include "db/ConnectionPool.h"
#include "db/Database.h"
#include "settings/DatabaseLocation.h"

namespace varnek::settings {

// A value that is none of the three keeps the endpoint to this host: a typo must not open it to every client.
Exposure ExposureFromText(const std::string& text) {
  // Comparison ignores case and surrounding blanks: " No" gives kOff, "TUTTI" gives kEveryone, and
  // "" or "si" gives kLocal.
  const std::string value = Trim(text);
  if (SameText(value, "no")) return Exposure::kOff;
  if (SameText(value, "tutti")) return Exposure::kEveryone;
  return Exposure::kLocal;
}

namespace {

// A file named relative to the folder of the settings file, as the other files beside the executable are.
std::string BesideSettings(const std::string& ini_file, const std::string& name) {
  // An empty name stays empty, so a missing key yields no TLS file rather than the folder itself.
  if (name.empty()) return name;
  const std::filesystem::path path(name);
  // With the settings at "/srv/app/ParametriVarnek.ini", "cert.pem" becomes "/srv/app/cert.pem".
  return path.is_absolute() ? name : (std::filesystem::path(ini_file).parent_path() / path).string();
}

}  // namespace

ServerSettings ServerSettings::Load(const std::string& ini_file) {
  ServerSettings settings;
  IniFile ini(ini_file);
  // Only the low 16 bits are kept: 70000 gives 4464, 65536 gives 0 and -1 gives 65535.
  settings.port = ini.ReadInteger(kSectionConfig, "Porta", 8080) & 0xFFFF;
  // Values outside the range are pulled to its nearest end: 2 gives 4 and 5000 gives 1024.
  settings.http_threads = std::clamp(ini.ReadInteger(kSectionConfig, "ThreadHttp", settings.http_threads), 4, 1024);
  settings.active_routes =
      std::clamp(ini.ReadInteger(kSectionConfig, "RichiesteAttive", settings.active_routes), 1, 4096);
  // Any non-zero number turns the pool on.
  settings.pool_enabled = ini.ReadInteger(kSectionConfig, "PoolConnessioni", 1) != 0;
  // Only a lower bound: 0 or a negative value gives 1 second.
  settings.pool_idle_seconds = std::max(1, ini.ReadInteger(kSectionConfig, "PoolTimeoutSecondi", 60));
  settings.local_files_via_server = ini.ReadInteger(kSectionConfig, "FileLocaliViaServer", 0) != 0;
  settings.connect_timeout_seconds = std::clamp(
      ini.ReadInteger(kSectionConfig, "TimeoutConnessioneSecondi", settings.connect_timeout_seconds), 1, 3600);
  settings.route_limit_seconds =
      std::clamp(ini.ReadInteger(kSectionConfig, "LimiteRichiestaSecondi", settings.route_limit_seconds), 1, 86400);
  settings.stop_grace_seconds =
      std::clamp(ini.ReadInteger(kSectionConfig, "AttesaArrestoSecondi", settings.stop_grace_seconds), 0, 3600);
  settings.client_share_percent =
      std::clamp(ini.ReadInteger(kSectionConfig, "QuotaClientePercento", settings.client_share_percent), 1, 100);
  // A missing key reads as "locale", so the endpoint stays local.
  settings.health = ExposureFromText(ini.ReadString(kSectionConfig, "Salute", "locale"));
  settings.metrics = ExposureFromText(ini.ReadString(kSectionConfig, "Metriche", "locale"));
  const std::string address = ini.ReadString(kSectionConfig, "Indirizzo");
  // An empty or missing value keeps the default of every IPv4 address.
  if (!address.empty()) settings.listen_address = address;
  settings.tls_certificate_file = BesideSettings(ini_file, ini.ReadString(kSectionConfig, "CertificatoTLS"));
  settings.tls_key_file = BesideSettings(ini_file, ini.ReadString(kSectionConfig, "ChiaveTLS"));
  settings.db_user = ini.ReadString(kSectionConfig, "UtenteDB", settings.db_user);
  settings.db_password = ini.ReadString(kSectionConfig, "PasswordDB", settings.db_password);
  return settings;
}

db::ConnectionPool::Settings ServerSettings::PoolSettings() const {
  db::ConnectionPool::Settings pool;
  pool.enabled = pool_enabled;
  pool.idle_timeout = std::chrono::seconds(pool_idle_seconds);
  pool.local_files_via_server = local_files_via_server;
  pool.connect_timeout = std::chrono::seconds(connect_timeout_seconds);
  // A writer waiting on a row fails with the engine's own message well before its route's limit.
  pool.lock_timeout = std::chrono::seconds(std::max(1, route_limit_seconds / 2));
  return pool;
}

}  // namespace varnek::settings
