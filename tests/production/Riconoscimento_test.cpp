/*
 * Checks how scanned readings are recognised. The barcode and company QR code formats are tested
 * first, as pure functions. A fixture then builds a user database and an archive, stores the QR
 * parameters in TABX and creates a TRiconoscimento for each rule, sharing one snapshot transaction
 * on the archive. Each reading case puts a text and a chain position on a TVarnekLogData and calls
 * VerificaDato, which either accepts it or throws the "non riconosciuto come DATOn" message. Later
 * tests cover rereading TABX on each call, the checking of configured table and field names, the
 * writing of a default DATO2 as an entering log record, and a separate user transaction for each
 * lookup.
 */
#include "production/Riconoscimento.h"

#include <fmt/printf.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Exceptions.h"
#include "db/Database.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "support/TestEnvironment.h"

namespace varnek {
namespace {

using enum TRegolaQimData;
using enum TClassInCatena;

// ---------------------------------------------------------------------------------------------------------------
// Barcode forms and the QR code format
// ---------------------------------------------------------------------------------------------------------------

TEST(RiconoscimentoBarcode, MachineBarcodes) {
  // Codes below 1000 are zero-padded to three digits after the MACC prefix; wider codes keep all
  // their digits, so 1234 gives MACC1234.
  EXPECT_EQ(BarcodeMacchina(7), "MACC007");
  EXPECT_EQ(BarcodeMacchina(0), "MACC000");
  EXPECT_EQ(BarcodeMacchina(1234), "MACC1234");

  struct Case {
    const char* barcode;
    bool readable;
    int codice;
  };
  // Reading skips the first four characters, whatever they are. The rest must be decimal digits
  // only, at least one, fitting in an int: no sign, space or letter, so MACC alone fails.
  const Case cases[] = {
      {"MACC007", true, 7},
      {"MACC1234", true, 1234},
      {"XXXX12", true, 12},          // the first four characters are not tested
      {"èèèè5", true, 5},             // characters, not bytes
      {"MACC", false, 0},
      {"MAC", false, 0},
      {"MACC12A", false, 0},
      {"MACC-1", false, 0},
      {"MACC 12", false, 0},
      {"MACC99999999999", false, 0},  // beyond 32 bits
  };
  for (const Case& c : cases) {
    // The code is compared only when reading succeeds.
    int codice = -1;
    EXPECT_EQ(LeggiBarcodeMacchina(c.barcode, codice), c.readable) << c.barcode;
    if (c.readable) EXPECT_EQ(codice, c.codice) << c.barcode;
  }
}

TEST(RiconoscimentoBarcode, OrderRowBarcodesSplitAtTheLastUnderscore) {
  // The row number is joined to the series with an underscore and is not padded.
  EXPECT_EQ(BarcodeRigaOrdine("A_B", 3), "A_B_3");
  EXPECT_EQ(BarcodeRigaOrdine("OC00012", 10), "OC00012_10");

  struct Case {
    const char* barcode;
    bool readable;
    const char* serDoc;
    int nRiga;
  };
  // Reading splits at the last underscore. The part before is the series, which may be empty or
  // hold underscores itself. The part after must be unsigned digits, so A_3_ and A_+3 fail.
  const Case cases[] = {
      {"A_B_3", true, "A_B", 3},
      {"OC00012_10", true, "OC00012", 10},
      {"_5", true, "", 5},
      {"ABC", false, "", 0},
      {"A_", false, "", 0},
      {"A_x", false, "", 0},
      {"A_3_", false, "", 0},
      {"A_+3", false, "", 0},
  };
  for (const Case& c : cases) {
    std::string serDoc = "?";
    int nRiga = -1;
    EXPECT_EQ(LeggiBarcodeRigaOrdine(c.barcode, serDoc, nRiga), c.readable) << c.barcode;
    if (c.readable) {
      EXPECT_EQ(serDoc, c.serDoc) << c.barcode;
      EXPECT_EQ(nRiga, c.nRiga) << c.barcode;
    }
  }
}

TEST(RiconoscimentoQr, PrefixAndDigitCount) {
  struct Case {
    const char* prefisso;
    int cifre;
    const char* testo;
    bool qr;
  };
  // A text matches when it starts with the exact, case-sensitive prefix and, for a positive count,
  // is followed by exactly that many digits. With a count of zero or below only the prefix is
  // tested, so PZ with -2 accepts the bare prefix.
  const Case cases[] = {
      {"PZ", 6, "PZ000123", true},
      {"PZ", 6, "PZ00012", false},    // too short
      {"PZ", 6, "PZ0001234", false},  // too long
      {"PZ", 6, "PZ00012X", false},   // not a digit
      {"PZ", 6, "pz000123", false},   // letter case
      {"PZ", 6, "000123", false},
      {"", 0, "anything", true},      // no parameters: every text
      {"", 0, "", true},
      {"", 6, "123456", true},
      {"", 6, "12345a", false},
      {"PZ", 0, "PZ-anything", true},  // a prefix alone
      {"PZ", 0, "XPZ", false},
      {"PZ", -2, "PZ", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatoQrCodeDitta(c.testo, c.prefisso, c.cifre), c.qr)
        << c.prefisso << "/" << c.cifre << ": " << c.testo;
}

// ---------------------------------------------------------------------------------------------------------------
// Recognition against the user database and the archive
// ---------------------------------------------------------------------------------------------------------------

class RiconoscimentoTest : public testing::Test {
 protected:
  // Both fixture databases are created in the temporary directory and filled through separate
  // connections; only then are userDb and archive connected.
  void SetUp() override {
    userFile = dir.File("utenti.fdb");
    archiveFile = dir.File("archivio.fdb");
    test::CreateFixtureDatabase(test::Schema::User, userFile);
    test::CreateFixtureDatabase(test::Schema::Archive, archiveFile);
    Exec(userFile, "INSERT INTO UTENTI (CODICE, NOMEUTENTE) VALUES (1, 'mario')");
    // The doubled quote stores the name dell'Orto, used to show that quotes are matched as plain
    // characters.
    Exec(userFile, "INSERT INTO UTENTI (CODICE, NOMEUTENTE) VALUES (2, 'dell''Orto')");
    // Order 11 has the series A_B, which holds an underscore, and owns row 3; order 10 owns row 4.
    // This way a row barcode only matches when series and row belong together.
    for (const char* sql : {
             "INSERT INTO ORDC (ID, SERDOC, TIPORICHIESTA) VALUES (10, 'OC00010', 'PRODUZIONE')",
             "INSERT INTO ORDC (ID, SERDOC, TIPORICHIESTA) VALUES (11, 'A_B', 'RIPARAZIONE')",
             "INSERT INTO RIGHEORDC (CODICEDOCUMENTO, NRIGA) VALUES (11, 3)",
             "INSERT INTO RIGHEORDC (CODICEDOCUMENTO, NRIGA) VALUES (10, 4)",
             "INSERT INTO LAVORAZ (CODICE, DESCRIZIONE) VALUES ('L1', 'TAGLIO')",
             "INSERT INTO LAVORAZ (CODICE, DESCRIZIONE) VALUES ('L''2', 'PIEGA')",
             "INSERT INTO RET_MACCHINARI (CODICE, DESCRIZIONE) VALUES (12, 'PRESSA')",
         })
      Exec(archiveFile, sql);
    // The default company QR format is the prefix PZ followed by six digits.
    SetQr("PZ", "6");
    userDb.Connect(userFile);
    archive.Connect(archiveFile);
  }

  // Each statement runs on a fresh connection with a transaction of its own, apart from the
  // connections under test.
  void Exec(const std::string& file, const std::string& sql) {
    Database db;
    db.Connect(file);
    Transaction own(db);
    Statement(db, own, sql).Execute();
  }

  // Replaces all TABX rows with the two QR parameters as text, so a digit count that is not a
  // number can also be stored.
  void SetQr(const char* prefisso, const char* cifre) {
    Exec(archiveFile, "DELETE FROM TABX");
    Exec(archiveFile, fmt::format("INSERT INTO TABX (CODICE, NOME, TESTO) VALUES (1, 'QimGenQr_Prefisso', '{}')",
                                  prefisso));
    Exec(archiveFile, fmt::format("INSERT INTO TABX (CODICE, NOME, TESTO) VALUES (2, 'QimGenQr_Formattazione', '{}')",
                                  cifre));
  }

  // Table and field names are given in mixed case; EsisteValore below shows that names are matched
  // without regard to case.
  std::unique_ptr<TRiconoscimento> Riconoscimento(TRegolaQimData regola) {
    TControlloRiconoscimento controllo;
    controllo.Regola = regola;
    controllo.QimDataTabella2 = "lavoraz";  // as a control row may write them
    controllo.QimDataCampo2 = "codice";
    controllo.QimDataTabella3 = "RET_MACCHINARI";
    controllo.QimDataCampo3 = "DESCRIZIONE";
    return std::make_unique<TRiconoscimento>(userDb, archive, transaction, controllo);
  }

  test::TempDir dir;
  std::string userFile, archiveFile;
  Database userDb, archive;
  Transaction transaction{archive, TransactionKind::Snapshot};
};

TEST_F(RiconoscimentoTest, ReadingsByPositionAndRule) {
  struct Case {
    TRegolaQimData regola;
    TClassInCatena posizione;
    std::string testo;
    bool accettato;
    bool ricerca = false;
    int esito = 1;
  };
  const std::string lungo(30, 'X');  // longer than SERDOC and NOMEUTENTE: no match, no error
  // Under rqdDefault each of the first three positions accepts only its own fixed texts, compared
  // case-sensitively, while DATO4 and undefined positions accept anything. A machine barcode under
  // rqdGrenvale2 must name an existing RET_MACCHINARI code and sets esito to 3. A row barcode
  // needs both the order series and the row. In this table only a company QR code or a known order
  // series in rqdZuliPrint's DATO2 sets ricerca.
  const Case cases[] = {
      {rqdDefault, cicDato1, "1", true},
      {rqdDefault, cicDato1, "2", true},
      {rqdDefault, cicDato1, "3", false},
      {rqdDefault, cicDato1, "mario", false},
      {rqdDefault, cicDato2, "100", true},
      {rqdDefault, cicDato2, "200", true},
      {rqdDefault, cicDato2, "300", false},
      {rqdDefault, cicDato3, "A", true},
      {rqdDefault, cicDato3, "B", true},
      {rqdDefault, cicDato3, "a", false},
      {rqdDefault, cicDato4, "anything", true},
      {rqdDefault, cicNonDefinito, "anything", true},

      {rqdZuliPrint, cicDato1, "mario", true},
      {rqdZuliPrint, cicDato1, "dell'Orto", true},  // the quote is a plain character
      {rqdZuliPrint, cicDato1, "Mario", false},
      {rqdZuliPrint, cicDato1, "x' OR '1'='1", false},
      {rqdZuliPrint, cicDato1, lungo, false},
      {rqdZuliPrint, cicDato2, "PZ000123", true, true},  // company QR code
      {rqdZuliPrint, cicDato2, "OC00010", true, true},   // order series
      {rqdZuliPrint, cicDato2, "PZ00012", false},
      {rqdZuliPrint, cicDato2, lungo, false},
      {rqdZuliPrint, cicDato3, "TAGLIO", true},
      {rqdZuliPrint, cicDato3, "taglio", false},
      {rqdZuliPrint, cicDato4, "anything", true},

      {rqdTolmar, cicDato1, "mario", true},
      {rqdTolmar, cicDato2, "PRODUZIONE", true},
      {rqdTolmar, cicDato2, "OC00010", false},
      {rqdTolmar, cicDato3, "anything", true},

      {rqdGrenvale, cicDato2, "A_B", true},
      {rqdGrenvale, cicDato2, "PZ000123", false},  // a QR code is not an order here
      {rqdGrenvale, cicDato3, "PIEGA", true},
      {rqdGrenvale, cicDato3, "FRESA", false},

      {rqdGrenvale2, cicDato2, "OC00010", true},
      {rqdGrenvale2, cicDato3, "MACC012", true, false, 3},
      {rqdGrenvale2, cicDato3, "XXXX12", true, false, 3},
      {rqdGrenvale2, cicDato3, "MACC013", false},  // no such machine
      {rqdGrenvale2, cicDato3, "TAGLIO", false},   // not a machine barcode
      {rqdGrenvale2, cicDato4, "A_B_3", true},
      {rqdGrenvale2, cicDato4, "OC00010_4", true},
      {rqdGrenvale2, cicDato4, "A_B_4", false},    // no such row
      {rqdGrenvale2, cicDato4, "OC00099_4", false},  // no such order
      {rqdGrenvale2, cicDato4, "A_B", false},      // not an order row barcode

      {rqdCatena3, cicDato1, "mario", true},
      {rqdCatena3, cicDato2, "L1", true},
      {rqdCatena3, cicDato2, "L'2", true},
      {rqdCatena3, cicDato2, "TAGLIO", false},
      {rqdCatena3, cicDato3, "PRESSA", true},
      {rqdCatena3, cicDato3, "L1", false},

      {rqdAcqNuvik, cicDato1, "nobody", false},
      {rqdAcqNuvik, cicDato2, "anything", true},
      {rqdAcqNuvik, cicDato3, "anything", true},
      {rqdZuliPrintDDT, cicDato2, "anything", true},
  };
  for (const Case& c : cases) {
    // The trace names the rule number, the DATO position and the text, so a failing row can be
    // found.
    SCOPED_TRACE(fmt::format("rule {}, DATO{}, \"{}\"", static_cast<int>(c.regola), Posizione(c.posizione), c.testo));
    auto riconoscimento = Riconoscimento(c.regola);
    TVarnekLogData dato;
    dato.DatoInput = c.testo;
    dato.SetClassInCatena(c.posizione);
    bool ricerca = false;
    // esito starts at 1 so the test sees whether VerificaDato changes it.
    uint16_t esito = 1;
    int posizione = Posizione(c.posizione);
    if (c.accettato) {
      EXPECT_NO_THROW(riconoscimento->VerificaDato(dato, ricerca, esito));
    } else {
      // A rejected reading must throw exactly the not-recognised message, so an exception with any
      // other text fails the comparison.
      try {
        riconoscimento->VerificaDato(dato, ricerca, esito);
        ADD_FAILURE() << "accepted";
      } catch (const std::exception& error) {  // a database error would show here with its own text
        EXPECT_EQ(error.what(), fmt::sprintf("%s non riconosciuto come DATO%d", c.testo, posizione));
      }
    }
    EXPECT_EQ(dato.Messaggio, fmt::sprintf("DATO%d %s riconosciuto", posizione, c.testo));
    EXPECT_EQ(ricerca, c.ricerca);
    EXPECT_EQ(esito, c.esito);
  }
}

TEST_F(RiconoscimentoTest, CompanyQrParametersAreReadFromTabxEachTime) {
  // One object is reused while TABX changes under it, so the parameters must be read on each call,
  // not kept from construction.
  auto riconoscimento = Riconoscimento(rqdZuliPrint);
  struct Case {
    const char* prefisso;
    const char* cifre;
    const char* testo;
    bool qr;
  };
  // A digit count that is not an integer is ignored, leaving only the prefix test; "PZ" with "sei"
  // therefore accepts PZ00012X.
  const Case cases[] = {
      {"PZ", "6", "PZ000123", true},
      {"PZ", "6", "PZ00012X", false},
      {"PZ", "sei", "PZ00012X", true},  // not an integer: no digit count
      {"", "", "qualunque", true},
      {"", "4", "1234", true},
      {"", "4", "12345", false},
  };
  for (const Case& c : cases) {
    SetQr(c.prefisso, c.cifre);
    EXPECT_EQ(riconoscimento->IsQrCodeDitta(c.testo), c.qr) << c.prefisso << "/" << c.cifre << ": " << c.testo;
  }

  // Without parameters every DATO2 under rqdZuliPrint is a QR code and starts a search.
  Exec(archiveFile, "DELETE FROM TABX");
  // With no TABX rows every text counts as a QR code, even one holding a quote, so each DATO2
  // starts a search.
  for (const char* testo : {"qualunque", "OC00010", "x'y"}) {
    TVarnekLogData dato;
    dato.DatoInput = testo;
    dato.SetClassInCatena(cicDato2);
    bool ricerca = false;
    uint16_t esito = 1;
    riconoscimento->VerificaDato(dato, ricerca, esito);
    EXPECT_TRUE(ricerca) << testo;
  }
}

TEST_F(RiconoscimentoTest, ConfiguredTablesAndFieldsAreCheckedBeforeUse) {
  struct Case {
    const char* tabella;
    const char* campo;
    const char* message;
  };
  // Each name must equal an existing table or column of the archive, so any text added to a name
  // makes it not found. The table is checked and reported before the field.
  const Case cases[] = {
      {"NONESISTE", "CODICE", "Tabella \"NONESISTE\" non trovata nell'archivio"},
      {"LAVORAZ", "NONESISTE", "Campo \"NONESISTE\" non trovato nella tabella \"LAVORAZ\""},
      {"LAVORAZ WHERE 1=1 --", "CODICE", "Tabella \"LAVORAZ WHERE 1=1 --\" non trovata nell'archivio"},
      {"LAVORAZ", "CODICE='L1' OR CODICE", "Campo \"CODICE='L1' OR CODICE\" non trovato nella tabella \"LAVORAZ\""},
  };
  auto riconoscimento = Riconoscimento(rqdCatena3);
  for (const Case& c : cases) {
    try {
      riconoscimento->EsisteValore(c.tabella, c.campo, "L1");
      ADD_FAILURE() << c.tabella << "." << c.campo;
    } catch (const EOperationError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
  // Names match without regard to case, while the value is compared exactly.
  EXPECT_TRUE(riconoscimento->EsisteValore("Lavoraz", "Descrizione", "PIEGA"));
  EXPECT_FALSE(riconoscimento->EsisteValore("Lavoraz", "Descrizione", "piega"));
}

TEST_F(RiconoscimentoTest, DefaultDato2IsTestedThenWrittenAsAnEnteringReading) {
  struct Case {
    TRegolaQimData regola;
    const char* testo;
    bool accettato;
  };
  // Acceptance follows each rule's DATO2 check: rqdTolmar matches TIPORICHIESTA values, while
  // rqdGrenvale2 and rqdAcqNuvik accept any text.
  const Case cases[] = {
      {rqdDefault, "100", true},
      {rqdDefault, "300", false},
      {rqdZuliPrint, "PZ000123", true},
      {rqdZuliPrint, "OC00010", true},
      {rqdZuliPrint, "PZ1", false},
      {rqdTolmar, "RIPARAZIONE", true},
      {rqdTolmar, "A_B", false},
      {rqdGrenvale, "A_B", true},
      {rqdGrenvale, "RIPARAZIONE", false},
      {rqdCatena3, "L1", true},
      {rqdCatena3, "L3", false},
      {rqdGrenvale2, "anything", true},
      {rqdAcqNuvik, "anything", true},
  };
  TVarnekLogDataAccess log(archive, transaction);
  // Every written record must carry user 7, situation 2 and control code PRODUZIONE taken from
  // this operator.
  TOperatoreLettura operatore{7, 2, "PRODUZIONE"};
  // Holds the accepted texts in order, to compare later with the entering records read back.
  std::vector<std::string> scritti;
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("rule {}, \"{}\"", static_cast<int>(c.regola), c.testo));
    auto riconoscimento = Riconoscimento(c.regola);
    // A rejected text throws before anything is written; the final comparison shows it never
    // reaches the log.
    if (!c.accettato) {
      try {
        riconoscimento->CreaDato2Default(c.testo, operatore, log);
        ADD_FAILURE() << "accepted";
      } catch (const EOperationError& error) {
        EXPECT_EQ(error.what(), fmt::sprintf("%s non riconosciuto come DATO%d", c.testo, 2));
      }
      continue;
    }
    // Taken before the call, so the record's timestamp can be checked to be no earlier.
    TDateTime before = TDateTime::Now();
    std::unique_ptr<TVarnekLogData> dato = riconoscimento->CreaDato2Default(c.testo, operatore, log);
    scritti.push_back(c.testo);
    ASSERT_NE(dato, nullptr);
    EXPECT_GT(dato->Id, 0);
    EXPECT_GE(dato->DataOra, before);
    EXPECT_EQ(dato->UserAutenticaz, 7);
    EXPECT_EQ(dato->CodiceSituazione, 2);
    EXPECT_EQ(dato->ControlloCodice, "PRODUZIONE");
    EXPECT_EQ(dato->DatoInput, c.testo);
    // The record is an entering DATO2 outside any chain (IdCatena 0) with a positive id.
    EXPECT_EQ(dato->GetStatus(), TStatus::sEntrante);
    EXPECT_EQ(dato->GetClassInCatena(), cicDato2);
    EXPECT_EQ(dato->IdCatena, 0);
    EXPECT_EQ(dato->Messaggio, fmt::sprintf("DATO%d %s riconosciuto", 2, c.testo));
  }

  // Only accepted readings were written, each once, as entering readings of the operator.
  TVarnekLogCatenaData entranti;
  // The texts of the operator's entering records must equal the accepted texts, in the same order
  // and each only once.
  ASSERT_TRUE(log.FindEntranti(7, entranti));
  std::vector<std::string> letti;
  for (const auto& record : entranti) letti.push_back(record->DatoInput.Str());
  EXPECT_EQ(letti, scritti);
  EXPECT_EQ(entranti.Last().GetStatus(), TStatus::sEntrante);
}

TEST_F(RiconoscimentoTest, EachUserTestRunsInATransactionOfItsOwn) {
  auto riconoscimento = Riconoscimento(rqdZuliPrint);
  EXPECT_TRUE(riconoscimento->EsisteUtente("mario"));
  // A change committed meanwhile is seen: the earlier test's transaction has ended.
  Exec(userFile, "UPDATE UTENTI SET NOMEUTENTE='marco' WHERE CODICE=1");
  EXPECT_TRUE(riconoscimento->EsisteUtente("marco"));
  EXPECT_FALSE(riconoscimento->EsisteUtente("mario"));
}

}  // namespace
}  // namespace varnek
