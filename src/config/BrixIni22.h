#pragma once
#include <memory>
#include <string>
#include <vector>

#include "db/Database.h"

namespace varnek {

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

  std::string ValoreTessoUser(const std::string& utenteIni, const std::string& dittaIni, const std::string& nome) const;
  std::string ValoreTessoUserInfo2(const std::string& utenteIni) const;
  std::string PardoTessoUser(const std::string& utenteIni) const;

 private:
  std::string QueryUserText(const std::string& column, const std::string& utenteIni) const;

  std::string FPercorsoBase;
  std::string FFileParametri;
};

}  // namespace varnek
