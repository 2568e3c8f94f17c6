#pragma once
#include <memory>
#include <string>
#include <vector>

#include "db/Database.h"

namespace varnek::settings {

// The settings file every part of the server reads, beside the executable.
inline constexpr const char* kSettingsFileName = "ParametriVarnek.ini";

// Outcome of a login: the matching user, valid only when exactly one user matched.
struct LoginOutcome {
  int id = 0;
  std::string name;
  std::string company;
  bool valid = false;
};

// A user's row as the routes without the request set-up read it, once per request.
struct UserRow {
  std::string info2;           // the situation code, as text
  std::string parameter_text;  // the PardoIni text: a section per company

  // The situation code (0 counts as 1).
  int Situation() const;
  // A parameter of the company's section (its name compared as ini sections are), or empty text.
  std::string Parameter(const std::string& company, const std::string& name) const;
};

// The outcome of recording a user's company, as the routes answer it in "Status".
enum class CompanyChoice { kNoSettingsFile = -1, kRecorded = 1 };

// Configuration access bound to one parameter file (ParametriVarnek.ini beside the executable).
// Every operation reads the file again and opens its own connection to the user database.
class UserDirectory {
 public:
  UserDirectory(std::string base_folder, db::Connector connector, std::string settings_file = kSettingsFileName);

  const std::string& base_folder() const { return base_folder_; }
  std::string SettingsFile() const { return base_folder_ + settings_file_; }
  bool FileExists() const;

  // The user database, opened (or created) by the connection rule; nullptr when the file is missing.
  std::unique_ptr<db::Database> OpenUserDatabase() const;
  // The same for routes that cannot do without it: a missing file fails with "File \"%s\" non trovato".
  std::unique_ptr<db::Database> OpenRequiredUserDatabase() const;
  // The user database as it is, creating nothing (a health check); nullptr when the settings file is missing.
  // Throws DatabaseError when it does not open.
  std::unique_ptr<db::Database> OpenExistingUserDatabase() const;

  // INFO2 and PARDO of the user in one read; empty when the user or the settings file is missing.
  UserRow ReadUserRow(int user_id) const;

  // The user whose name matches without regard to case (a-z upper-cased) and whose stored password equals
  // `password` exactly. id, name and company are the lowest of the matching users, also when more than one
  // matched (then valid stays false).
  LoginOutcome Login(const std::string& name, const std::string& password) const;
  // The companies of the user's PardoIni text in their order, without those marked "<INATTIVA>".
  std::vector<std::string> UserCompanies(int user_id) const;
  // Records the company the user chose. The company is not checked against the user's companies, and an
  // unknown user code changes nothing but is still recorded as done.
  CompanyChoice StoreChosenCompany(int user_id, const std::string& company) const;

 private:
  std::unique_ptr<db::Database> OpenUserDatabaseBy(bool create_missing) const;

  std::string base_folder_;
  db::Connector connector_;
  std::string settings_file_;
};

}  // namespace varnek::settings
