/*
 * Records an operator's badge scan as the start or end of a shift in the scan log, working through
 * the component's request context. InputOperatore runs inside EseguiOperazione. It connects the
 * user and archive databases, opens the archive transaction and checks the button row. It then
 * resolves the operator with NomeOperatore in a separate transaction on the user database, and
 * writes either an opening reading or a closing reading linked both ways to today's opening. The
 * archive transaction is committed only as the last step, so any throw before it leaves the commit
 * undone.
 */
#include "devices/QimPresenzeComponent.h"

#include <fmt/printf.h>

#include "common/Exceptions.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "production/VarnekLog.h"
#include "user/VarnekControl.h"

namespace varnek {

namespace {

constexpr const char* kControlloMancante = "\"ControlloCodice\" mancante o non valorizzato";
constexpr const char* kControlloNonTrovato =
    "VARNEKCONTROL CONTROLLOCODICE %s, CODICESITUAZIONE %d non trovato in archivio";
constexpr const char* kNonRiconosciuto = "\"%s\" non riconosciuto";
constexpr const char* kMessaggioInizio = "%s inizio %s";
constexpr const char* kMessaggioFine = "%s fine %s";
constexpr const char* kFallitoInserimentoInizio = "Fallito inserimento inizio turno\r\n";
constexpr const char* kFallitoInserimentoFine = "Fallito inserimento fine turno\r\n";
constexpr const char* kFallitoAggiornamentoInizio = "Fallito aggiornamento inizio turno\r\n";

constexpr const char* kSqlOperatore = "SELECT NOMEUTENTE FROM UTENTI WHERE NOMEUTENTE=:NOMEUTENTE";
// The SQL code that NomeOperatore treats as "no such user" instead of as a failure.
constexpr long kSqlCodeTroncamento = -303;

// "hh:nn"
std::string OreMinuti(TDateTime value) {
  int year, month, day, hour, minute, second, millisecond;
  value.ToParts(year, month, day, hour, minute, second, millisecond);
  // Seconds and milliseconds are dropped: 14:07:42 gives "14:07".
  return fmt::format("{:02}:{:02}", hour, minute);
}

// Runs `work`; a failure is raised again with `prefix` in front of its message.
template <class Work>
void Prefissa(const char* prefix, Work&& work) {
  // Only std::exception is rewrapped, with the prefix and its line break placed before the
  // original text; exceptions of other types pass through unchanged.
  try {
    work();
  } catch (const std::exception& failure) {
    throw EOperationError(prefix + std::string(failure.what()));
  }
}

}  // namespace

std::string TQimPresenzeComponent::NomeOperatore(const std::string& badge) {
  Database& utenti = FContesto.User().DBUser();
  Transaction transaction(utenti, TransactionKind::Plain);
  Statement query(utenti, transaction, kSqlOperatore);
  query.Bind("NOMEUTENTE", badge);
  bool trovato = false;
  try {
    trovato = query.ExecuteAndFetchFirst();
  } catch (const EDatabaseError& failure) {
    // A badge longer than the name column is refused by the engine ("string right truncation"): no user has it.
    if (failure.SqlCode() != kSqlCodeTroncamento) throw;
  }
  // The name is read before the rollback ends the transaction. The transaction only read, so
  // rolling it back loses nothing.
  const std::string nome = trovato ? query.Current().AsString("NOMEUTENTE") : std::string();
  transaction.Rollback();
  // The unmatched case throws only after the rollback, so on this path the user transaction does
  // not stay open.
  if (!trovato) throw EOperationError(fmt::sprintf(kNonRiconosciuto, badge));
  return nome;
}

void TQimPresenzeComponent::InputOperatore(const TQimPresenzeInputOperatoreRequest& request,
                                           TQimPresenzeInputOperatoreResponse& response) {
  EseguiOperazione(FContesto, response, [&] {
    // The readings carry the button's situation and code: without a button there is nothing to record.
    if (request.ControlloCodice.empty()) throw EOperationError(kControlloMancante);
    // The checks and lookups below use these connections and the transaction opened here, which
    // the log also writes through.
    FContesto.ConnettiUtente();
    FContesto.ConnettiArchivio();
    FContesto.Transazione();

    const int situazione = FContesto.CodiceSituazioneUtente(true);
    TVarnekControlData controllo;
    if (!FContesto.TrovaControllo(situazione, request.ControlloCodice, controllo))
      throw EOperationError(fmt::sprintf(kControlloNonTrovato, request.ControlloCodice, situazione));

    const std::string operatore = NomeOperatore(request.Barcode);
    response.Data.NomeOperatore = operatore;

    TVarnekLogDataAccess log(FContesto.Archivio(), FContesto.Transazione());
    const TDateTime adesso = TDateTime::Now();

    // The shift this terminal user opened today for the operator; one left open on an earlier day stays open.
    TVarnekLogCatenaData apertura;
    int idApertura = 0;
    if (log.FindCatenaAperturaNonCollegata(request.UtenteId, request.Barcode, idApertura))
      log.LoadCatena(idApertura, apertura);
    TVarnekLogData* inizio = nullptr;
    // A chain opened on an earlier date is not closed: the DateOnly of 22:00 yesterday differs
    // from today's, so the scan opens a new shift.
    if (!apertura.Empty() && apertura.Dato1().DataOra.DateOnly() == adesso.DateOnly()) inizio = &apertura.Dato1();

    TVarnekLogData lettura;
    lettura.DataOra = adesso;
    lettura.UserAutenticaz = request.UtenteId;
    lettura.DatoInput = request.Barcode;
    lettura.SetStatus(TStatus::sConfermato);
    lettura.SetClassInCatena(TClassInCatena::cicDato1);
    // Generated before the writes, so the closing branch can store it in the opening reading.
    lettura.IdCatena = log.GenIdCatena();
    lettura.CodiceSituazione = controllo.CodiceSituazione;
    lettura.ControlloCodice = controllo.ControlloCodice;

    if (inizio != nullptr) {
      lettura.Messaggio = fmt::sprintf(kMessaggioFine, operatore, OreMinuti(lettura.DataOra));
      lettura.SetTipoCatena(TTipoCatena::tcChiusura);
      lettura.IdCatenaColl = inizio->IdCatena;
      Prefissa(kFallitoInserimentoFine, [&] { log.UpdateOrInsert(lettura); });
      Prefissa(kFallitoAggiornamentoInizio, [&] {
        inizio->IdCatenaColl = lettura.IdCatena;
        log.UpdateOrInsert(*inizio);
        // Times go into the answer only after the update succeeds.
        response.Data.Inizio = inizio->DataOra;
        response.Data.Fine = lettura.DataOra;
      });
    } else {
      lettura.Messaggio = fmt::sprintf(kMessaggioInizio, operatore, OreMinuti(lettura.DataOra));
      lettura.SetTipoCatena(TTipoCatena::tcApertura);
      Prefissa(kFallitoInserimentoInizio, [&] {
        log.UpdateOrInsert(lettura);
        response.Data.Inizio = lettura.DataOra;
      });
    }
    response.Messaggio = lettura.Messaggio.Str();
    // Reached only when every write succeeded.
    FContesto.Commit();
  });
}

}  // namespace varnek
