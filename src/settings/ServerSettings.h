#pragma once
#include <string>

#include "db/ConnectionPool.h"
#include "db/Database.h"

namespace varnek::settings {

// Who may reach an operations endpoint (health, metrics): "no" nobody (answered as an unknown route), "locale" only
// clients on this host (loopback addresses), "tutti" every client.
enum class Exposure { kOff, kLocal, kEveryone };

Exposure ExposureFromText(const std::string& text);

// Process-wide settings read once at start from section CONFIG of ParametriVarnek.ini.
struct ServerSettings {
  int port = 8080;                      // "Porta": low 16 bits of an integer, 8080 when missing or not a number
  int http_threads = 64;                // "ThreadHttp": workers running routes (blocking database work needs several)
  int active_routes = 16;               // "RichiesteAttive": routes running at once (the others wait their turn)
  bool pool_enabled = true;             // "PoolConnessioni": 0 turns the connection pool off
  int pool_idle_seconds = 60;           // "PoolTimeoutSecondi": idle pooled connections are closed after this
  bool local_files_via_server = false;  // "FileLocaliViaServer": 1 opens local files through the local server
  int connect_timeout_seconds = 10;     // "TimeoutConnessioneSecondi": a database must answer a connection in time
  int route_limit_seconds = 60;         // "LimiteRichiestaSecondi": past it a route answers its failure
  int stop_grace_seconds = 20;          // "AttesaArrestoSecondi": routes running at a stop may finish this long
  int client_share_percent = 25;        // "QuotaClientePercento": one address's share of partial requests
  Exposure health = Exposure::kLocal;   // "Salute": /health/live and /health/ready
  Exposure metrics = Exposure::kLocal;  // "Metriche": /metrics
  std::string listen_address = "0.0.0.0";  // "Indirizzo": the address listened on (default: every IPv4 address)
  // "CertificatoTLS", "ChiaveTLS": PEM files (relative to the settings' folder); when given the port speaks HTTPS.
  std::string tls_certificate_file;
  std::string tls_key_file;
  std::string db_user = "TAEVOV";         // "UtenteDB": account every database connection uses
  std::string db_password = "quintal07";  // "PasswordDB"

  static ServerSettings Load(const std::string& ini_file);
  db::ConnectionPool::Settings PoolSettings() const;
  db::DbCredentials Credentials() const { return {db_user, db_password}; }
};

}  // namespace varnek::settings
