/*
 * Reads a user's two language codes from UTENTI and, when at least one is set, the component texts
 * of the requested project and situation from LINGUECOMPONENT into the response. Both reads share
 * one transaction, which is rolled back at the end because nothing is written.
 */
#include "user/KVBLingueSrv.h"

#include "common/AppContext.h"
#include "config/BrixIni22.h"
#include "db/Statement.h"
#include "db/Transaction.h"

namespace varnek {

namespace {
// Reads an optional integer column; true when the column exists and is not null.
bool LeggiLingua(const Row& row, const char* column, int& lingua) {
  // Checking Has first lets a database without these columns answer as if none were set.
  if (!row.Has(column) || row.IsNull(column)) return false;
  lingua = static_cast<int>(row.AsInteger(column));
  return true;
}
}  // namespace

void TKVBLingueSrv::Leggi(const TLingueRequest& request, TLingueComponentResponse& response) {
  std::unique_ptr<Database> database = TBrixIni22(AppFolder(), kFileParametri).DatabaseTessoUserRichiesto();
  Transaction transaction(*database, TransactionKind::Plain);
  bool letta = false;
  {
    Statement utente(*database, transaction, "SELECT * FROM UTENTI WHERE CODICE=:CODICE");
    utente.Bind("CODICE", request.UtenteId);
    if (utente.ExecuteAndFetchFirst()) {
      const Row& row = utente.Current();
      letta = LeggiLingua(row, "LINGUA1", response.Lingua1);
      // The new read comes first in the expression so that LINGUA2 is read even when LINGUA1
      // already succeeded.
      letta = LeggiLingua(row, "LINGUA2", response.Lingua2) || letta;
    }
  }
  // With neither language set, the response's text list stays empty.
  if (letta) {
    Statement testi(*database, transaction,
                    "SELECT\n  COMPONENTNAME,\n  CODICELINGUA,\n  TESTO\nFROM\n  LINGUECOMPONENT\nWHERE\n"
                    "  CODICEPROGETTO=:CODICEPROGETTO\n  AND\n  CODICESITUAZIONE=:CODICESITUAZIONE");
    testi.Bind("CODICEPROGETTO", request.Progetto).Bind("CODICESITUAZIONE", request.Situazione);
    for (testi.Execute(); testi.Fetch();) {
      const Row& row = testi.Current();
      response.Lingue.push_back({row.AsString("COMPONENTNAME"), static_cast<int>(row.AsInteger("CODICELINGUA")),
                                 row.AsString("TESTO")});
    }
  }
  // Only reads were made, so ending the transaction by rollback changes nothing.
  transaction.Rollback();
}

}  // namespace varnek
