#pragma once
#include <memory>
#include <string>
#include <vector>

#include "db/Database.h"

namespace varnek {

// Outcome of a login: the matching user, valid only when exactly one user matched.
struct TUserLogin {
  int Id = 0;
  std::string Nome;
  std::string Ditta;
  bool Valido = false;
};

// Configuration access bound to one parameter file (ParametriVarnek.ini beside the executable).
// Every operation reads the file again and opens its own connection to the user database.
class TBrixIni22 {
 public:
  TBrixIni22(std::string percorsoBase, std::string fileParametri = kDefaultFile);
  static constexpr const char* kDefaultFile = "ParametriVarnek.ini";

  const std::string& PercorsoBase() const { return FPercorsoBase; }
  std::string FileParametri() const { return FPercorsoBase + FFileParametri; }
  bool FileExists() const;

  // The user database, opened (or created) by the connection rule; nullptr when the file is missing.
  std::unique_ptr<Database> DatabaseTessoUser() const;
  // The same for routes that cannot do without it: a missing file fails with "File \"%s\" non trovato".
  std::unique_ptr<Database> DatabaseTessoUserRichiesto() const;

  std::string ValoreTessoUser(const std::string& utenteIni, const std::string& dittaIni, const std::string& nome) const;
  std::string ValoreTessoUserInfo2(const std::string& utenteIni) const;
  // The user's situation code from INFO2 as the routes without a request set-up read it (0 counts as 1).
  int SituazioneTessoUser(int utenteId) const;
  std::string PardoTessoUser(const std::string& utenteIni) const;

  // The user whose name matches without regard to case (a-z upper-cased) and whose stored password equals
  // `password` exactly. Id, Nome and Ditta are the lowest of the matching users, also when more than one
  // matched (then Valido stays false).
  TUserLogin LoginTessoUser(const std::string& nome, const std::string& password) const;
  // The companies of the user's PardoIni text in their order, without those marked "<INATTIVA>".
  std::vector<std::string> ElencoDitteUtente(int userId) const;
  // Records the company the user chose: 1, or -1 when the parameter file is missing. The company is not
  // checked against the user's companies, and an unknown user code changes nothing but still gives 1.
  int SettaDittaUtente(int utenteId, const std::string& ditta) const;

 private:
  std::string QueryUserText(const std::string& column, const std::string& utenteIni) const;

  std::string FPercorsoBase;
  std::string FFileParametri;
};

}  // namespace varnek
