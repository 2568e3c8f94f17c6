#pragma once
#include <string>

namespace varnek {

// Process-wide settings read once at start from section CONFIG of ParametriVarnek.ini.
struct ServerSettings {
  int Porta = 8080;             // "Porta": low 16 bits of an integer, 8080 when missing or not a number
  int HttpThreads = 64;         // "ThreadHttp": request threads (blocking database work needs many)
  int RichiesteAttive = 16;     // "RichiesteAttive": routes running at once (the others wait their turn)
  bool PoolConnessioni = true;  // "PoolConnessioni": 0 turns the connection pool off
  int PoolTimeoutSecondi = 60;  // "PoolTimeoutSecondi": idle pooled connections are closed after this
  std::string UtenteDB = "TAEVOV";       // "UtenteDB": account every database connection uses
  std::string PasswordDB = "quintal07";  // "PasswordDB"

  static ServerSettings Load(const std::string& iniFile);
  // Hands the database settings to the connection layer (credentials and pool).
  void ApplyToDatabaseLayer() const;
};

}  // namespace varnek
