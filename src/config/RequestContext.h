#pragma once
#include <memory>
#include <string>

#include "config/KVBUser.h"
#include "db/Database.h"
#include "db/Transaction.h"
#include "user/VarnekControl.h"

namespace varnek {

// The set-up every component runs before its work: the user of the request (ConnettiUtente), the company
// archive named by the user's "Archivio" parameter (ConnettiArchivio) and one snapshot transaction on it.
// Released at the end of the request: the archive and the user database are closed, and a transaction
// still active at that moment is committed.
class TRequestContext {
 public:
  TRequestContext(int utenteId, std::string ditta);
  ~TRequestContext();
  TRequestContext(const TRequestContext&) = delete;
  TRequestContext& operator=(const TRequestContext&) = delete;

  int UtenteId() const { return FUtenteId; }
  const std::string& Ditta() const { return FDitta; }

  void ConnettiUtente();
  void ConnettiArchivio();

  TKVBUser& User();
  Database& Archivio();
  // The snapshot transaction on the archive, started on first use.
  Transaction& Transazione();
  void Commit();
  void Rollback();
  // Rollback after a failure: a second failure must not hide the first.
  void RollbackQuietly() noexcept;

  // The control row of a button in the archive, read in the request's transaction; false when absent.
  bool TrovaControllo(int codiceSituazione, const std::string& controlloCodice, TVarnekControlData& to);
  // The user's situation code (INFO2; see CodiceSituazione).
  int CodiceSituazioneUtente(bool zeroMeansOne) { return CodiceSituazione(User().Info2, zeroMeansOne); }

 private:
  int FUtenteId;
  std::string FDitta;
  std::unique_ptr<TKVBUser> FUser;
  std::unique_ptr<Database> FArchivio;
  std::unique_ptr<Transaction> FTransazione;
  std::unique_ptr<TVarnekControlAccess> FControlAccess;
};

// Runs a component's operation: a failure rolls the request's transaction back and becomes the response's
// error (status "0" with the failure's message).
template <class TResp, class Work>
void EseguiOperazione(TRequestContext& context, TResp& response, Work&& work) {
  try {
    work();
  } catch (const std::exception& failure) {
    context.RollbackQuietly();
    response.SetError(failure.what());
  }
}

// The user's parameter naming the company archive.
inline constexpr const char* kParametroArchivio = "Archivio";

// A connection to the company archive of a user and company, for routes without a component;
// nullptr when the user has no "Archivio" for that company.
std::unique_ptr<Database> ApriArchivioDitta(int utenteId, const std::string& ditta);
// The same, failing with the set-up's missing-parameter message when the user has no "Archivio"; an archive
// that cannot be opened fails at its first statement.
std::unique_ptr<Database> ApriArchivioDittaRichiesto(int utenteId, const std::string& ditta);

}  // namespace varnek
