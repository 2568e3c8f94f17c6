#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "production/RegolaQimData.h"
#include "production/VarnekLog.h"

namespace varnek {

class Database;
class Statement;
class Transaction;
class TKVBTabX;

// ---------------------------------------------------------------------------------------------------------------
// Barcode forms
// ---------------------------------------------------------------------------------------------------------------
// Integers in barcodes are plain decimal digits (no sign, blanks or hexadecimal forms) within 32 bits.

// "MACC" and the machine code with at least three digits: machine 7 is MACC007, machine 1234 MACC1234.
std::string BarcodeMacchina(int codice);
// The characters from the fifth on as the machine code; the first four are not tested.
bool LeggiBarcodeMacchina(std::string_view barcode, int& codice);

// The job order's SERDOC, "_" and the row number.
std::string BarcodeRigaOrdine(std::string_view serDoc, int nRiga);
// Split at the last "_": the series before it, the row number after it.
bool LeggiBarcodeRigaOrdine(std::string_view barcode, std::string& serDoc, int& nRiga);

// The company QR code: the prefix followed by exactly `cifre` digits. With no prefix and no digit count every
// text qualifies; with a digit count of 0 or less any text that starts with the prefix does.
bool FormatoQrCodeDitta(std::string_view testo, std::string_view prefisso, int cifre);

// Company parameters (TABX, no user) of the QR code format.
inline constexpr const char* kParametroQrPrefisso = "QimGenQr_Prefisso";
inline constexpr const char* kParametroQrFormattazione = "QimGenQr_Formattazione";

// ---------------------------------------------------------------------------------------------------------------
// Recognition of a reading by its position in the chain
// ---------------------------------------------------------------------------------------------------------------

// What recognition needs of the control (button) the operator scans under.
struct TControlloRiconoscimento {
  TRegolaQimData Regola = TRegolaQimData::rqdDefault;
  // Under rqdCatena3: where DATO2 and DATO3 must be found (VARNEKCONTROL.QIMDATATABELLA2/QIMDATACAMPO2, ...3).
  std::string QimDataTabella2, QimDataCampo2;
  std::string QimDataTabella3, QimDataCampo3;
};

// The operator and control stamped on every new reading.
struct TOperatoreLettura {
  int UtenteId = 0;
  int CodiceSituazione = 0;
  std::string ControlloCodice;
};

// A new entering reading of the operator: time now, status ENTRANTE, the scanned text.
std::unique_ptr<TVarnekLogData> NuovaLettura(const TOperatoreLettura& operatore, std::string_view testo);

// Tests readings against the user database and the management-system tables of the archive. Archive tests run
// in the caller's transaction; the user test in a transaction of its own that is rolled back. Database errors
// are not caught. Values are bound and compared as texts, as literals would be: a text longer than its column,
// or holding a quote, simply does not match.
class TRiconoscimento {
 public:
  TRiconoscimento(Database& dbUser, Database& archivio, Transaction& transazione, TControlloRiconoscimento controllo);
  ~TRiconoscimento();
  TRiconoscimento(const TRiconoscimento&) = delete;
  TRiconoscimento& operator=(const TRiconoscimento&) = delete;

  const TControlloRiconoscimento& Controllo() const { return FControllo; }

  // UTENTI.NOMEUTENTE (user database).
  bool EsisteUtente(const std::string& testo);
  // ORDC.TIPORICHIESTA.
  bool EsisteOrdineTipoRichiesta(const std::string& testo);
  // ORDC.SERDOC; the order id of the first row found.
  bool TrovaOrdineSerie(const std::string& testo, int& idOrdine);
  bool EsisteOrdineSerie(const std::string& testo);
  // LAVORAZ.DESCRIZIONE.
  bool EsisteLavorazione(const std::string& testo);
  // A machine barcode whose code is in RET_MACCHINARI.
  bool EsisteMacchina(const std::string& barcode);
  // An order row barcode whose order (by series) has that row in RIGHEORDC.
  bool EsisteRigaOrdine(const std::string& barcode);
  // The text in a table and field named by the control; both are checked against the catalogue first.
  bool EsisteValore(const std::string& tabella, const std::string& campo, const std::string& testo);
  // The company QR code format, with the parameters read now from TABX.
  bool IsQrCodeDitta(const std::string& testo);
  void LeggiParametriQr(std::string& prefisso, int& cifre);
  // A company QR code, else an order series.
  bool IsOrdineQrOSerie(const std::string& testo);

  // Recognises a reading at its position (ClassInCatena) under the control's rule: the record's message becomes
  // "DATO<n> <text> riconosciuto"; a refused reading fails with "<text> non riconosciuto come DATO<n>".
  // Under rqdZuliPrint an accepted DATO2 sets `ricerca`; under rqdGrenvale2 an accepted DATO3 sets `esito` to 3.
  void VerificaDato(TVarnekLogData& dato, bool& ricerca, uint16_t& esito);

  // Tests the user's default DATO2 under the control's rule and, when accepted, writes it at once as a new
  // entering reading at position DATO2; the written record is returned. Refused: fails as VerificaDato does.
  std::unique_ptr<TVarnekLogData> CreaDato2Default(const std::string& dato2, const TOperatoreLettura& operatore,
                                                   TVarnekLogDataAccess& log);

 private:
  Statement& Archivio(const std::string& sql);
  int64_t Conta(Statement& statement);

  Database& FDBUser;
  Database& FArchivio;
  Transaction& FTransazione;
  TControlloRiconoscimento FControllo;
  std::unique_ptr<Transaction> FTransazioneUtente;
  std::unique_ptr<Statement> FUtente;
  std::map<std::string, std::unique_ptr<Statement>> FStatements;  // by SQL text, prepared on first use
  std::map<std::pair<std::string, std::string>, std::string> FValoreSql;  // checked SQL by (table, field)
  std::unique_ptr<TKVBTabX> FTabX;
};

}  // namespace varnek
