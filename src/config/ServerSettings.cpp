/*
 * Reads the process settings from the CONFIG section and hands the database ones to the credential
 * defaults and the shared connection pool. Load is meant to run before ApplyToDatabaseLayer.
 */
#include "config/ServerSettings.h"

#include <algorithm>

#include "common/IniFile.h"
#include "config/Brixin2.h"
#include "db/ConnectionPool.h"
#include "db/Database.h"

namespace varnek {

ServerSettings ServerSettings::Load(const std::string& iniFile) {
  ServerSettings settings;
  TIniFile ini(iniFile);
  // Masking keeps the low 16 bits: 65616 gives 80, and -1 gives 65535.
  settings.Porta = ini.ReadInteger(kSectionConfig, "Porta", 8080) & 0xFFFF;
  // Clamped: 2 becomes 4, and 5000 becomes 1024.
  settings.HttpThreads = std::clamp(ini.ReadInteger(kSectionConfig, "ThreadHttp", settings.HttpThreads), 4, 1024);
  settings.RichiesteAttive =
      std::clamp(ini.ReadInteger(kSectionConfig, "RichiesteAttive", settings.RichiesteAttive), 1, 4096);
  // Any nonzero value keeps pooling on.
  settings.PoolConnessioni = ini.ReadInteger(kSectionConfig, "PoolConnessioni", 1) != 0;
  // At least one second: 0 or negatives become 1.
  settings.PoolTimeoutSecondi = std::max(1, ini.ReadInteger(kSectionConfig, "PoolTimeoutSecondi", 60));
  settings.UtenteDB = ini.ReadString(kSectionConfig, "UtenteDB", settings.UtenteDB);
  settings.PasswordDB = ini.ReadString(kSectionConfig, "PasswordDB", settings.PasswordDB);
  return settings;
}

void ServerSettings::ApplyToDatabaseLayer() const {
  DbCredentials::SetDefaults({UtenteDB, PasswordDB});
  // Starts from the current pool settings, so fields not set here keep their values.
  auto pool = ConnectionPool::Instance().CurrentSettings();
  pool.Enabled = PoolConnessioni;
  pool.IdleTimeout = std::chrono::seconds(PoolTimeoutSecondi);
  ConnectionPool::Instance().Configure(pool);
}

}  // namespace varnek
