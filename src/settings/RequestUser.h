#pragma once
#include <string>

#include "db/Database.h"
#include "settings/DatabaseLocation.h"

namespace varnek::settings {

// The user of one request, with its own connection to the user database.
class RequestUser {
 public:
  explicit RequestUser(const db::Connector& connector) : user_database_(connector) {}

  int user_code = 0;
  std::string user_name;
  std::string company;
  std::string info2;

  db::Database& database() { return user_database_; }

  void Connect(const DatabaseLocation& info) { OpenDatabaseAt(user_database_, info); }
  void Connect(const std::string& fileName) { OpenDatabaseFile(user_database_, fileName); }

  // Loads the user; fails with "Utente %d non trovato" when there is no such row.
  void Load(int code);
  // The user's value of a parameter for company (company and name compared exactly), or empty text.
  std::string Parameter(const std::string& name);
  // Stores the parameter for company as given and, outside an update bracket, rebuilds the PardoIni text.
  void StoreParameter(const std::string& name, const std::string& value);
  void BeginUpdate() { updating_ = true; }
  void EndUpdate();
  // Rebuilds UTENTI.PARDO from the user's TABPARDO rows.
  void RebuildParameterText();

 private:
  db::Database user_database_;
  std::string password_;
  bool updating_ = false;
};

// The user's situation code: INFO2 as an integer, 1 when it is empty or not an integer
// (and, where a route asks for it, when it is 0).
int SituationCodeOf(const std::string& info2, bool zero_means_one);
// The situation whose buttons the app shows the user ("/user/pulsanti"), and so whose look-ups he may search:
// 0 counts as 1.
int ButtonSituationOf(const std::string& info2);

}  // namespace varnek::settings
