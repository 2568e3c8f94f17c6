/*
 * Holds the state of one request: the user, the company archive connection, one snapshot
 * transaction on it and the control lookup. ConnettiUtente must come first. ConnettiArchivio reads
 * the archive path through User() with DittaUtente already set to the request's company.
 * Transazione and TrovaControllo then need the archive connected, and each failure surfaces as an
 * EOperationError with a fixed message. ApriArchivioDitta reaches the same archive parameter
 * through TBrixIni22, without a context.
 */
#include "config/RequestContext.h"

#include <fmt/printf.h>

#include <filesystem>

#include "common/AppContext.h"
#include "common/Exceptions.h"
#include "config/BrixIni22.h"

namespace varnek {

namespace {
constexpr const char* kParametriMissing = "File \"%s\" non trovato";
constexpr const char* kUserDbFailed = "Fallita connessione USER.FDB\r";
constexpr const char* kUserMissing = "Utente %d non trovato nello USER.FDB (\"%s\")";
constexpr const char* kParamMissing = "Parametro \"%s\" non trovato o non valorizzato nel PardoIni dell'utente";
constexpr const char* kArchiveFailed = "Fallita connessione archivio: ";
}  // namespace

TRequestContext::TRequestContext(int utenteId, std::string ditta) : FUtenteId(utenteId), FDitta(std::move(ditta)) {}

TRequestContext::~TRequestContext() {
  // Released in dependency order: the control lookup before the transaction it reads in, the
  // transaction before its archive, and the archive before the user.
  FControlAccess.reset();
  FTransazione.reset();  // commits when still active
  FArchivio.reset();
  FUser.reset();
}

void TRequestContext::ConnettiUtente() {
  if (!FUser) FUser = std::make_unique<TKVBUser>();
  const std::string parametri = AppFolder() + kFileParametri;
  std::error_code error;
  if (!std::filesystem::is_regular_file(parametri, error))
    throw EOperationError(fmt::sprintf(kParametriMissing, parametri));
  TDBConnectionInfo info;
  info.LoadFromIniFile(parametri, kSectionConfig);
  try {
    FUser->ConnettiDB(info);
  } catch (const std::exception& failure) {
    // The database layer's own message is appended after the fixed text.
    throw EOperationError(std::string(kUserDbFailed) + failure.what());
  }
  try {
    FUser->SetCodiceUtente(FUtenteId);
  } catch (const std::exception&) {
    // Any failure, including the not-found error, is replaced by a message naming the user and the
    // database file.
    throw EOperationError(fmt::sprintf(kUserMissing, FUtenteId, info.GetIBFileName()));
  }
  // The request's company replaces the stored DITTA, so GetParamPardo reads that company's
  // parameters.
  FUser->DittaUtente = FDitta;
}

void TRequestContext::ConnettiArchivio() {
  if (!FArchivio) FArchivio = std::make_unique<Database>();
  // User() throws unless ConnettiUtente has run.
  const std::string archivio = User().GetParamPardo(kParametroArchivio);
  if (archivio.empty()) throw EOperationError(fmt::sprintf(kParamMissing, kParametroArchivio));
  try {
    ApriDatabaseDaFile(*FArchivio, archivio);
  } catch (const std::exception& failure) {
    throw EOperationError(kArchiveFailed + std::string(failure.what()));
  }
}

TKVBUser& TRequestContext::User() {
  if (!FUser) throw EOperationError("Utente non connesso");
  return *FUser;
}

Database& TRequestContext::Archivio() {
  // The Connected check also rejects an archive object whose open failed.
  if (!FArchivio || !FArchivio->Connected()) throw EOperationError("Archivio non connesso");
  return *FArchivio;
}

Transaction& TRequestContext::Transazione() {
  if (!FTransazione) FTransazione = std::make_unique<Transaction>(Archivio(), TransactionKind::Snapshot);
  // Restarts after Commit or Rollback, so one object serves successive transactions.
  if (!FTransazione->Active()) FTransazione->Start();
  return *FTransazione;
}

void TRequestContext::Commit() {
  if (FTransazione) FTransazione->Commit();
}

void TRequestContext::Rollback() {
  if (FTransazione) FTransazione->Rollback();
}

void TRequestContext::RollbackQuietly() noexcept {
  try {
    Rollback();
  } catch (...) {
  }
}

bool TRequestContext::TrovaControllo(int codiceSituazione, const std::string& controlloCodice,
                                     TVarnekControlData& to) {
  // Created once over the same transaction object; since Transazione restarts that object, later
  // lookups keep using it.
  if (!FControlAccess) FControlAccess = std::make_unique<TVarnekControlAccess>(Archivio(), Transazione());
  return FControlAccess->Find(codiceSituazione, controlloCodice, to);
}

std::unique_ptr<Database> ApriArchivioDitta(int utenteId, const std::string& ditta) {
  TBrixIni22 ini(AppFolder(), kFileParametri);
  const std::string archivio = ini.ValoreTessoUser(std::to_string(utenteId), ditta, kParametroArchivio);
  if (archivio.empty()) return nullptr;
  auto database = std::make_unique<Database>();
  // The stored path is split into folder and file name for ApriArchivio.
  ApriArchivio(*database, ExtractFilePath(archivio), ExtractFileName(archivio));
  return database;
}

std::unique_ptr<Database> ApriArchivioDittaRichiesto(int utenteId, const std::string& ditta) {
  std::unique_ptr<Database> archivio = ApriArchivioDitta(utenteId, ditta);
  if (!archivio) throw EOperationError(fmt::sprintf(kParamMissing, kParametroArchivio));
  return archivio;
}

}  // namespace varnek
