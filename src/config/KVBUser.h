#pragma once
#include <string>

#include "config/Brixin2.h"
#include "db/Database.h"

namespace varnek {

// The user of one request, with its own connection to the user database.
class TKVBUser {
 public:
  int CodiceUtente = 0;
  std::string NomeUtente;
  std::string DittaUtente;
  std::string Info2;

  Database& DBUser() { return FDBUser; }

  void ConnettiDB(const TDBConnectionInfo& info) { ApriDatabaseDaInfo(FDBUser, info); }
  void ConnettiDB(const std::string& fileName) { ApriDatabaseDaFile(FDBUser, fileName); }

  // Loads the user; fails with "Utente %d non trovato" when there is no such row.
  void SetCodiceUtente(int codice);
  // The user's value of a parameter for DittaUtente (company and name compared exactly), or empty text.
  std::string GetParamPardo(const std::string& nome);
  // Stores the parameter for DittaUtente as given and, outside an update bracket, rebuilds the PardoIni text.
  void SetParamPardo(const std::string& nome, const std::string& valore);
  void BeginUpdate() { FUpdating = true; }
  void EndUpdate();
  // Rebuilds UTENTI.PARDO from the user's TABPARDO rows.
  void RigeneraPardoIni();

 private:
  Database FDBUser;
  std::string FPassword;
  bool FUpdating = false;
};

// The user's situation code: INFO2 as an integer, 1 when it is empty or not an integer
// (and, where a route asks for it, when it is 0).
int CodiceSituazione(const std::string& info2, bool zeroMeansOne);

}  // namespace varnek
