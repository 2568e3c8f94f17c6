/*
 * Recognizes scanned readings. A reading's position in the chain, together with the button's data
 * rule, selects its check: fixed values under the default rule, otherwise a lookup in the user
 * database or the company archive. A value that is not recognized throws EOperationError. The file
 * also builds and parses machine and order-row barcodes, checks the company QR format and creates
 * new incoming readings. TRiconoscimento keeps one prepared archive statement per SQL text on the
 * given transaction, builds the SQL for each configured table and field pair once, and runs user
 * lookups in a transaction of its own that is rolled back after each query.
 */
#include "production/Riconoscimento.h"

#include <fmt/printf.h>

#include <limits>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "config/KVBTabX.h"
#include "db/Catalogue.h"
#include "db/Database.h"
#include "db/Statement.h"
#include "db/Transaction.h"

namespace varnek {

namespace {

// The first template fills the reading's message before checking; the second is the error text for
// a reading that fails its check.
constexpr const char* kDatoRiconosciuto = "DATO%d %s riconosciuto";
constexpr const char* kDatoNonRiconosciuto = "%s non riconosciuto come DATO%d";

// A text value compared with a column as a quoted literal would be: a text of the connection's character set
// of any length, converted by the engine to the column's type. Bound straight to the column's own type, a text
// longer than the column would fail with "string right truncation" instead of not matching.
constexpr const char* kTesto = "CAST(:TESTO AS VARCHAR(8191) CHARACTER SET UTF8)";

// The test statements, one clause per line.
std::string Sql(std::string_view column, std::string_view table, std::string_view condition) {
  return fmt::format("SELECT\n{}\nFROM\n{}\nWHERE\n{}", column, table, condition);
}

// All text comparisons go through kTesto; the machine and order-row queries bind integers
// directly.
const std::string kSqlUtente = Sql("COUNT(*)", "UTENTI", fmt::format("NOMEUTENTE={}", kTesto));
const std::string kSqlOrdineTipoRichiesta = Sql("COUNT(*)", "ORDC", fmt::format("TIPORICHIESTA={}", kTesto));
// This query returns the order ID instead of a count, so order-row lookups can reuse it.
const std::string kSqlOrdineSerie = Sql("ID", "ORDC", fmt::format("SERDOC={}", kTesto));
const std::string kSqlLavorazione = Sql("COUNT(*)", "LAVORAZ", fmt::format("DESCRIZIONE={}", kTesto));
const std::string kSqlMacchina = Sql("COUNT(*)", "RET_MACCHINARI", "CODICE=:CODICE");
const std::string kSqlRigaOrdine =
    Sql("COUNT(*)", "RIGHEORDC", "CODICEDOCUMENTO=:CODICEDOCUMENTO\nAND\nNRIGA=:NRIGA");

// Plain decimal digits within 32 bits.
bool LeggiIntero(std::string_view text, int& value) {
  // The bound is checked after each digit, so "2147483648" fails on its last digit while "007"
  // gives 7.
  if (!IsDigits(text)) return false;
  int64_t result = 0;
  for (char c : text) {
    result = result * 10 + (c - '0');
    if (result > std::numeric_limits<int>::max()) return false;
  }
  value = static_cast<int>(result);
  return true;
}

bool UnoDi(const std::string& testo, const char* a, const char* b) { return testo == a || testo == b; }

[[noreturn]] void NonRiconosciuto(const std::string& testo, int posizione) {
  throw EOperationError(fmt::sprintf(kDatoNonRiconosciuto, testo, posizione));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------

std::string BarcodeMacchina(int codice) { return fmt::sprintf("MACC%.3d", codice); }

// For example "MACC007" skips "MACC" and reads 7; a text shorter than four characters is rejected.
bool LeggiBarcodeMacchina(std::string_view barcode, int& codice) {
  // The first four characters (not bytes) are skipped unseen.
  size_t pos = 0;
  for (int skipped = 0; skipped < 4; ++skipped) {
    if (pos >= barcode.size()) return false;
    pos += CutText(barcode.substr(pos), 1).size();
  }
  return LeggiIntero(barcode.substr(pos), codice);
}

std::string BarcodeRigaOrdine(std::string_view serDoc, int nRiga) { return fmt::sprintf("%s_%d", serDoc, nRiga); }

bool LeggiBarcodeRigaOrdine(std::string_view barcode, std::string& serDoc, int& nRiga) {
  // The last underscore splits the text, so a series may itself contain underscores: "AB_1_12"
  // gives series "AB_1" and row 12.
  size_t separator = barcode.rfind('_');
  if (separator == std::string_view::npos) return false;
  if (!LeggiIntero(barcode.substr(separator + 1), nRiga)) return false;
  serDoc = std::string(barcode.substr(0, separator));
  return true;
}

// With neither prefix nor digit count set, any text passes; with prefix "Q" and 3 digits, "Q123"
// passes and "Q12" or "Q12A" fail; a count of zero or less checks only the prefix.
bool FormatoQrCodeDitta(std::string_view testo, std::string_view prefisso, int cifre) {
  if (cifre == 0 && prefisso.empty()) return true;
  if (!prefisso.empty() && !testo.starts_with(prefisso)) return false;
  if (cifre <= 0) return true;
  std::string_view numero = testo.substr(prefisso.size());
  return numero.size() == static_cast<size_t>(cifre) && IsDigits(numero);
}

// A fresh reading stamped with the current time and marked incoming, carrying the operator's user,
// situation and button codes and the scanned text.
std::unique_ptr<TVarnekLogData> NuovaLettura(const TOperatoreLettura& operatore, std::string_view testo) {
  auto lettura = std::make_unique<TVarnekLogData>();
  lettura->DataOra = TDateTime::Now();
  lettura->UserAutenticaz = operatore.UtenteId;
  lettura->SetStatus(TStatus::sEntrante);
  lettura->CodiceSituazione = operatore.CodiceSituazione;
  lettura->ControlloCodice = operatore.ControlloCodice;
  lettura->DatoInput = testo;
  return lettura;
}

// ---------------------------------------------------------------------------------------------------------------

TRiconoscimento::TRiconoscimento(Database& dbUser, Database& archivio, Transaction& transazione,
                                 TControlloRiconoscimento controllo)
    : FDBUser(dbUser), FArchivio(archivio), FTransazione(transazione), FControllo(std::move(controllo)) {}

TRiconoscimento::~TRiconoscimento() = default;

// Statements are cached by their SQL text and live as long as this object; all of them run in the
// shared transaction.
Statement& TRiconoscimento::Archivio(const std::string& sql) {
  auto& slot = FStatements[sql];
  if (!slot) slot = std::make_unique<Statement>(FArchivio, FTransazione, sql);
  return *slot;
}

// The first column of the first row, or 0 when the query returns no row.
int64_t TRiconoscimento::Conta(Statement& statement) {
  return statement.ExecuteAndFetchFirst() ? Row::ToInteger(statement.Current().Value(size_t{0})) : 0;
}

bool TRiconoscimento::EsisteUtente(const std::string& testo) {
  // The user database gets its own transaction and statement, created on first use only.
  if (!FTransazioneUtente) {
    FTransazioneUtente = std::make_unique<Transaction>(FDBUser, TransactionKind::Plain);
    FUtente = std::make_unique<Statement>(FDBUser, *FTransazioneUtente, kSqlUtente);
  }
  FTransazioneUtente->Start();
  try {
    FUtente->Bind("TESTO", testo);
    bool found = Conta(*FUtente) > 0;
    FTransazioneUtente->Rollback();
    return found;
  } catch (...) {
    try {
      FTransazioneUtente->Rollback();
    } catch (...) {
    }
    throw;
  }
}

bool TRiconoscimento::EsisteOrdineTipoRichiesta(const std::string& testo) {
  Statement& query = Archivio(kSqlOrdineTipoRichiesta);
  query.Bind("TESTO", testo);
  return Conta(query) > 0;
}

// Only the first matching order's ID is returned.
bool TRiconoscimento::TrovaOrdineSerie(const std::string& testo, int& idOrdine) {
  Statement& query = Archivio(kSqlOrdineSerie);
  query.Bind("TESTO", testo);
  if (!query.ExecuteAndFetchFirst()) return false;
  idOrdine = static_cast<int>(query.Current().AsInteger("ID"));
  return true;
}

bool TRiconoscimento::EsisteOrdineSerie(const std::string& testo) {
  int idOrdine = 0;
  return TrovaOrdineSerie(testo, idOrdine);
}

bool TRiconoscimento::EsisteLavorazione(const std::string& testo) {
  Statement& query = Archivio(kSqlLavorazione);
  query.Bind("TESTO", testo);
  return Conta(query) > 0;
}

bool TRiconoscimento::EsisteMacchina(const std::string& barcode) {
  int codice = 0;
  if (!LeggiBarcodeMacchina(barcode, codice)) return false;
  Statement& query = Archivio(kSqlMacchina);
  query.Bind("CODICE", codice);
  return Conta(query) > 0;
}

bool TRiconoscimento::EsisteRigaOrdine(const std::string& barcode) {
  std::string serDoc;
  int nRiga = 0, idOrdine = 0;
  if (!LeggiBarcodeRigaOrdine(barcode, serDoc, nRiga) || !TrovaOrdineSerie(serDoc, idOrdine)) return false;
  Statement& query = Archivio(kSqlRigaOrdine);
  query.Bind("CODICEDOCUMENTO", idOrdine).Bind("NRIGA", nRiga);
  return Conta(query) > 0;
}

bool TRiconoscimento::EsisteValore(const std::string& tabella, const std::string& campo, const std::string& testo) {
  // operator[] inserts an empty string first; if a name check below throws, the entry stays empty
  // and the next call retries it.
  auto& sql = FValoreSql[{tabella, campo}];
  if (sql.empty()) {
    // The table and field names pass through the catalogue checks before they are spliced into the
    // SQL text.
    std::string checkedTable = CheckedTableName(tabella, FArchivio, &FTransazione);
    std::string checkedField = CheckedFieldName(tabella, campo, FArchivio, &FTransazione);
    sql = Sql("COUNT(*)", checkedTable, fmt::format("{}={}", checkedField, kTesto));
  }
  Statement& query = Archivio(sql);
  query.Bind("TESTO", testo);
  return Conta(query) > 0;
}

// The parameters are read again on every call. BeginUpdate and EndUpdate are always paired, and an
// EndUpdate failure on the error path is dropped in favour of the original exception.
void TRiconoscimento::LeggiParametriQr(std::string& prefisso, int& cifre) {
  if (!FTabX) FTabX = std::make_unique<TKVBTabX>(FArchivio);
  FTabX->BeginUpdate();
  try {
    prefisso = FTabX->GetParametroTesto(kParametroQrPrefisso, 0);
    // A setting that is not a number counts as zero digits, so only the prefix is checked.
    cifre = StrToIntDef(FTabX->GetParametroTesto(kParametroQrFormattazione, 0), 0);
  } catch (...) {
    try {
      FTabX->EndUpdate();
    } catch (...) {
    }
    throw;
  }
  FTabX->EndUpdate();
}

bool TRiconoscimento::IsQrCodeDitta(const std::string& testo) {
  std::string prefisso;
  int cifre = 0;
  LeggiParametriQr(prefisso, cifre);
  return FormatoQrCodeDitta(testo, prefisso, cifre);
}

bool TRiconoscimento::IsOrdineQrOSerie(const std::string& testo) {
  // The QR format is checked first; the archive is queried only when the format does not match.
  return IsQrCodeDitta(testo) || EsisteOrdineSerie(testo);
}

void TRiconoscimento::VerificaDato(TVarnekLogData& dato, bool& ricerca, uint16_t& esito) {
  using enum TRegolaQimData;
  const std::string testo = dato.DatoInput.Str();
  const int posizione = Posizione(dato.GetClassInCatena());
  const TRegolaQimData regola = FControllo.Regola;
  // The message is set before checking, so an accepted reading carries it.
  dato.Messaggio = fmt::sprintf(kDatoRiconosciuto, posizione, testo);

  bool accettato = true;
  // A case or rule without a check leaves the reading accepted.
  switch (dato.GetClassInCatena()) {
    case TClassInCatena::cicDato1:
      // Under the default rule reading 1 must be "1" or "2"; under any other rule it must be a
      // user name in the user database.
      accettato = regola == rqdDefault ? UnoDi(testo, "1", "2") : EsisteUtente(testo);
      break;
    case TClassInCatena::cicDato2:
      switch (regola) {
        case rqdDefault:
          accettato = UnoDi(testo, "100", "200");
          break;
        case rqdZuliPrint:
          accettato = IsOrdineQrOSerie(testo);
          // An accepted ZuliPrint reading 2 sets `ricerca` for the caller; it is left unchanged
          // otherwise.
          if (accettato) ricerca = true;
          break;
        case rqdTolmar:
          accettato = EsisteOrdineTipoRichiesta(testo);
          break;
        case rqdGrenvale:
        case rqdGrenvale2:
          accettato = EsisteOrdineSerie(testo);
          break;
        case rqdCatena3:
          accettato = EsisteValore(FControllo.QimDataTabella2, FControllo.QimDataCampo2, testo);
          break;
        default:
          break;
      }
      break;
    case TClassInCatena::cicDato3:
      switch (regola) {
        case rqdDefault:
          accettato = UnoDi(testo, "A", "B");
          break;
        case rqdZuliPrint:
        case rqdGrenvale:
          accettato = EsisteLavorazione(testo);
          break;
        case rqdGrenvale2:
          accettato = EsisteMacchina(testo);
          // Only an accepted Grenvale2 machine reading sets `esito`, to 3.
          if (accettato) esito = 3;
          break;
        case rqdCatena3:
          accettato = EsisteValore(FControllo.QimDataTabella3, FControllo.QimDataCampo3, testo);
          break;
        default:
          break;
      }
      break;
    case TClassInCatena::cicDato4:
      // Reading 4 is checked only under Grenvale2, as an order row in its barcode form.
      if (regola == rqdGrenvale2) accettato = EsisteRigaOrdine(testo);
      break;
    case TClassInCatena::cicNonDefinito:
      break;
  }
  if (!accettato) NonRiconosciuto(testo, posizione);
}

// Checks `dato2` against the reading-2 rules listed below, then builds a new reading at position 2
// with the recognized message and writes it to the log before returning it.
std::unique_ptr<TVarnekLogData> TRiconoscimento::CreaDato2Default(const std::string& dato2,
                                                                  const TOperatoreLettura& operatore,
                                                                  TVarnekLogDataAccess& log) {
  using enum TRegolaQimData;
  bool accettato = true;
  switch (FControllo.Regola) {
    case rqdDefault:
      accettato = UnoDi(dato2, "100", "200");
      break;
    case rqdZuliPrint:
      accettato = IsOrdineQrOSerie(dato2);
      break;
    case rqdTolmar:
      accettato = EsisteOrdineTipoRichiesta(dato2);
      break;
    case rqdGrenvale:
      accettato = EsisteOrdineSerie(dato2);
      break;
    case rqdCatena3:
      accettato = EsisteValore(FControllo.QimDataTabella2, FControllo.QimDataCampo2, dato2);
      break;
    default:
      break;
  }
  if (!accettato) NonRiconosciuto(dato2, 2);

  auto lettura = NuovaLettura(operatore, dato2);
  lettura->SetClassInCatena(TClassInCatena::cicDato2);
  lettura->Messaggio = fmt::sprintf(kDatoRiconosciuto, 2, dato2);
  log.UpdateOrInsert(*lettura);
  return lettura;
}

}  // namespace varnek
