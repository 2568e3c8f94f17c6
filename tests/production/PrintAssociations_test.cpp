/*
 * Tests PrintAssociations, which records scanned associations of a QR code, an article and an
 * order number and turns them into delivery notes, together with its text helpers WrapText and
 * TagValue. Each fixture test builds an archive with one delivery line, one existing note,
 * customer C1 billed to holder H1, and contract work order O1 with two material rows. It then
 * drives a PrintAssociations that shares the snapshot transaction_ and a fixed clock, and reads
 * the tables back. Outcomes are compared by status and message: 0 refuses, 1 succeeds and 99 asks
 * the operator to confirm. Some tests open a second connection to check locks, undo after failure
 * and numbering across requests.
 */
#include "production/chains/PrintAssociations.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/Exceptions.h"
#include "db/Database.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "production/deliverynotes/ContractDeliveryNote.h"
#include "support/TestEnvironment.h"

namespace varnek::production {
namespace {

// Two operators: kOtherUser's rows show that lookups, checks and cancels match an association
// whatever operator made it.
constexpr int kUser = 7;
constexpr int kOtherUser = 8;

// Fixed clock passed to every PrintAssociations, so DATAORA, DATADOCUMENTO and the exemption
// end-date check give the same results on every run.
DateTime FixedNow() { return DateTime::FromParts(2026, 6, 15, 10, 30); }

// A description of 120 characters in words of ten.
std::string LongDescription() {
  std::string text;
  // Word 0 gets no leading blank, so eleven words of ten characters (letters A to K, each followed
  // by 'x') plus ten blanks give 11*10 + 10 = 120.
  for (int word = 0; word < 11; ++word) text += (word ? " " : "") + std::string(9, static_cast<char>('A' + word)) + "x";
  return text;
}

TEST(DeliveryNoteText, WrapsIntoRowsOfFiftyCharacters) {
  // Trace at width 50: four words take 4*10 + 3 blanks = 43 characters, and a fifth would make 54,
  // so the rows are A-D, E-H and I-K (32 characters).
  std::vector<std::string> rows = WrapText(LongDescription(), 50);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], "AAAAAAAAAx BBBBBBBBBx CCCCCCCCCx DDDDDDDDDx");
  EXPECT_EQ(rows[2], "IIIIIIIIIx JJJJJJJJJx KKKKKKKKKx");

  struct Case {
    const char* text;
    std::vector<std::string> rows;
  };
  // Each case checks one input rule: an empty text gives no rows, line endings as noted, inner
  // blanks kept, and one multibyte character.
  const Case cases[] = {
      {"", {}},
      {"uno\r\ndue\ntre\rquattro", {"uno", "duetre", "quattro"}},  // CR LF and CR break a line, LF alone is dropped
      {"a  b   c", {"a  b   c"}},                                  // blanks inside a line stay
      {"è", {"è"}},
  };
  for (const Case& c : cases) EXPECT_EQ(WrapText(c.text, 50), c.rows) << c.text;
  // A single word longer than the width is cut hard into 50, 50 and 20 characters.
  EXPECT_EQ(WrapText(std::string(120, 'x'), 50),
            (std::vector<std::string>{std::string(50, 'x'), std::string(50, 'x'), std::string(20, 'x')}));
  // "abc " plus 48 z's would be 52 characters, so the break falls before the z word. The z word
  // plus " d" is exactly 50, which still fits one row.
  EXPECT_EQ(WrapText("abc " + std::string(48, 'z') + " d", 50),
            (std::vector<std::string>{"abc", std::string(48, 'z') + " d"}));
  std::string accented;
  // The 49 è's fill 98 bytes in UTF-8 but count as 49 characters. With " àà" they would make 52,
  // so "àà" moves to a second row.
  for (int i = 0; i < 49; ++i) accented += "è";  // characters, not bytes
  EXPECT_EQ(WrapText(accented + " àà", 50), (std::vector<std::string>{accented, "àà"}));
}

TEST(DeliveryNoteText, TagValues) {
  // TagValue returns the text between the tag and the next ">": empty when they touch, nullopt
  // when there is no closing ">" or no tag at all.
  const char* notes = "x<PARTENZA=Via Roma 1> <NOTECONSEGNA=> <ASPETTOBENI=3";
  EXPECT_EQ(TagValue(notes, "<PARTENZA="), "Via Roma 1");
  EXPECT_EQ(TagValue(notes, "<NOTECONSEGNA="), "");
  EXPECT_EQ(TagValue(notes, "<ASPETTOBENI="), std::nullopt);  // no closing ">"
  EXPECT_EQ(TagValue(notes, "<TIPODOCUMENTO="), std::nullopt);
}

// ---------------------------------------------------------------------------------------------------------------

class PrintAssociationsTest : public testing::Test {
 protected:
  // The archive fixture has line DDTL with four-digit numbers and no numerator, whose only note is
  // 0041/A. It has two document types with their default transport reasons and appearance code 3.
  // Customer C1 bills holder H1, which carries the payment, bank and exemption data; both carry
  // the same tag notes. Work order O1 (ACQUISIZIONE) and the EVASO order O0 share article ART-1.
  void SetUp() override {
    file_ = dir_.File("archivio.fdb");
    test::CreateFixtureDatabase(test::Schema::kArchive, file_);
    for (const char* sql : {
             "INSERT INTO LINEE (NOME, NCIFRENUMDOC, ESTENSIONENUMERAZIONE, ABILITANUMERATORE, "
             "INCREMENTONUMDOCDATAPIUREC) VALUES ('DDTL', 4, NULL, 0, 0)",
             "INSERT INTO DDT (ID, LINEA, DATADOCUMENTO, NDOCUMENTO) VALUES (500, 'DDTL', '2026-02-01', '0041/A')",
             "INSERT INTO TIPIDOC (TIPODOCUMENTO, CAUTRASDEF) VALUES ('DDTCL', 'RESO C/LAVORAZIONE')",
             "INSERT INTO TIPIDOC (TIPODOCUMENTO, CAUTRASDEF) VALUES ('DDTX', 'ALTRO')",
             "INSERT INTO ASPETTO (CODICE, DESCRIZIONE) VALUES (3, 'SCATOLA')",
             "INSERT INTO CLIENTI (CODICE, DRAGSOC1, DINDIRIZZO1, DCAP1, DCITTA1, DPROVINCIA1, DNAZIONE1, "
             "VETTOREABITUALE, PORTO, INTESTATARIOFATTURA, CODICEPAGAMENTO, NOTETECNICHE) VALUES ('C1', 'Officina "
             "Rossi', 'Via Po 2', '10100', 'Torino', 'TO', 'IT', 'BRT', 'FRANCO', 'H1', 'P-OWN', "
             "'<TRASPORTO A CURA DEL=mittente><ASPETTOBENI=3><NOTECONSEGNA=fràgile, l''alto><PARTENZA=Via Roma 1>')",
             "INSERT INTO CLIENTI (CODICE, DRAGSOC1, VETTOREABITUALE, PORTO, CODICEPAGAMENTO, CODICEBANCA, "
             "DESCRIZIONEBANCA, CODICEBANCAABI, CODICESPORTELLOCAB, NCONTOCORRENTE, AGENTE, DATAFINEESENZIONE, "
             "PROTOCOLLOESAGENZIAENTRATE, NOTETECNICHE) VALUES ('H1', 'Holding', 'SDA', 'ASSEGNATO', 'P30', 'B1', "
             "'Banca Uno', '01234', '56789', 'CC1', 'AG1', '2026-12-31', 'PROT-9', "
             "'<TRASPORTO A CURA DEL=mittente><ASPETTOBENI=3><NOTECONSEGNA=fràgile, l''alto><PARTENZA=Via Roma 1>')",
             "INSERT INTO ZULI_ORD_CLV (ID_ORD, CODICE_ARTICOLO, STATUS, NUMERO_DOCUMENTO, DATA_DOCUMENTO, "
             "NUMERO_COMMESSA, DESCRIZIONE_ARTICOLO, DESCRIZONE_ARTICOLO_2, UNITA_MISURA, QUANTITA_DA_PRODURRE) "
             "VALUES ('O1', 'ART-1', 'ACQUISIZIONE', '4500/2026', '2026-03-15', 'JOB77', NULL, 'seconda', 'PZ', "
             "25.5)",
             "INSERT INTO ZULI_ORD_CLV (ID_ORD, CODICE_ARTICOLO, STATUS, NUMERO_DOCUMENTO, DESCRIZIONE_ARTICOLO) "
             "VALUES ('O0', 'ART-1', 'EVASO', '4500/2025', 'vecchio')",
             "INSERT INTO ZULI_ORD_CLV_MAT (ID_ORD, TIPO, CODICE_MATERIALE, DESCRIZIONE_MATERIALE, UNITA_MISURA, "
             "QUANTITA_MATERIALE) VALUES ('O1', 'ATTREZZATURA', 'ST-1', 'STAMPO', 'NR', 2)",
             "INSERT INTO ZULI_ORD_CLV_MAT (ID_ORD, TIPO, CODICE_MATERIALE, DESCRIZIONE_MATERIALE, UNITA_MISURA, "
             "QUANTITA_MATERIALE) VALUES ('O1', 'MATERIALE', 'M-1', 'LAMIERA', 'KG', 10)",
         })
      Exec(sql);
    // O1's description is bound as a parameter with a blank on each side. The delivery note rows
    // show it without them, wrapped into rows of 50.
    Exec("UPDATE ZULI_ORD_CLV SET DESCRIZIONE_ARTICOLO=:D WHERE ID_ORD='O1'", {{"D", " " + LongDescription() + " "}});
    // Connects only after every fixture row has been written through test::ExecSql.
    archive_.Connect(file_);
  }

  // Writes through test::ExecSql on the database file, not through transaction_. The tests use it
  // to prepare rows before a component or a new transaction reads them.
  void Exec(const std::string& sql, const test::SqlParameters& parameters = {}) {
    test::ExecSql(file_, sql, parameters);
  }

  // The fields, in order, are qr_prefix, qr_digits, delivery_line, document_type and customer.
  // With prefix ZULICOM and "6" a code is 7 + 6 = 13 characters long.
  PrintAssociationSettings Settings() const { return {"ZULICOM", "6", "DDTL", "DDTCL", "C1"}; }

  // Every component made here shares transaction_, so its writes can be read back through Rows
  // before any commit.
  std::unique_ptr<PrintAssociations> Component(PrintAssociationSettings settings) {
    return std::make_unique<PrintAssociations>(transaction_, std::move(settings), &FixedNow);
  }
  std::unique_ptr<PrintAssociations> Component() { return Component(Settings()); }

  // The rows of a query in the test's transaction, each as its columns' texts joined by "|".
  std::vector<std::string> Rows(const std::string& sql, db::Transaction& transaction) {
    // Column values are turned to text by db::Row::ToString. The expectations show NULL columns as
    // empty texts between the "|" separators.
    db::Statement query(transaction, sql);
    std::vector<std::string> rows;
    query.Execute();
    while (query.Fetch()) {
      std::string row;
      for (size_t i = 0; i < query.Current().ColumnCount(); ++i)
        row += (i ? "|" : "") + db::Row::ToString(query.Current().Value(i));
      rows.push_back(row);
    }
    return rows;
  }
  std::vector<std::string> Rows(const std::string& sql) { return Rows(sql, transaction_); }

  // A regular association of a QR code, article and order number.
  void Associate(int user, const std::string& qr, const std::string& article, const std::string& order) {
    // Inserts a finished regular association straight into the table, with its id from the
    // VARNEKASSOCIAZ_ID generator and the order number in NOTE, bypassing the scan steps.
    Exec(
        "INSERT INTO VARNEKASSOCIAZ (ID, USER_AUTENTICAZ, TIPOASSOCIAZIONE, DATO1, DATO2, STATUS, NOTE) VALUES "
        "(GEN_ID(VARNEKASSOCIAZ_ID,1), :U, 'QRZULI-CODARTFENRA', :Q, :A, 'ASSOCIAZIONE REGOLARE', :N)",
        {{"U", int64_t{user}}, {"Q", qr}, {"A", article}, {"N", order}});
  }

  // Temporary directory that holds the fixture database file for this test.
  test::TempDir dir_;
  std::string file_;
  db::Database archive_{test::TestConnector()};
  // Snapshot transaction used by Component and by the single-argument Rows.
  db::Transaction transaction_{archive_, db::TransactionKind::kSnapshot};
};

using Step = std::function<AssociationOutcome(PrintAssociations&)>;

TEST_F(PrintAssociationsTest, ScansBuildAssociationsAndStoreEachRefusal) {
  auto component = Component();
  // read and note turn Read and AddNote for kUser into Steps, so one table can mix scans, notes
  // and Open.
  auto read = [&](const std::string& text) { return [text](PrintAssociations& c) { return c.Read(kUser, text); }; };
  auto note = [&](const std::string& text) { return [text](PrintAssociations& c) { return c.AddNote(kUser, text); }; };
  struct Case {
    Step step;
    int status;
    const char* message;
  };
  // Trace: a text off the QR format is refused; a valid code waits for DATO2; an article without a
  // note is refused. A note followed by another code gives DATO2 ERRATO. A note followed by the
  // article completes the association. The same code again and the same article under a new code
  // are each refused as already present. A pending code is then closed by Open.
  const Case cases[] = {
      {read("XZULICOM000001"), 0, "DATO1 ERRATO"},  // the next scan is again a QR code
      {read("ZULICOM000001"), 1, "ATTESA DATO2"},
      {read("ART-1"), 0, "DATO2 SENZA NOTA ACCOMPAGNATORIA"},
      {read("ZULICOM000001"), 1, "ATTESA DATO2"},
      {note("4500"), 1, ""},
      {read("ZULICOM000002"), 0, "DATO2 ERRATO"},
      {read("ZULICOM000001"), 1, "ATTESA DATO2"},
      {note("4500"), 1, ""},
      {read("ART-1"), 1, "ASSOCIAZIONE REGOLARE"},
      {read("ZULICOM000001"), 0, "DATO1 GIA PRESENTE"},
      {read("ZULICOM000003"), 1, "ATTESA DATO2"},
      {note("4500"), 1, ""},
      {read("ART-1"), 0, "DATO2 GIA PRESENTE"},
      {read("ZULICOM000004"), 1, "ATTESA DATO2"},
      {[](PrintAssociations& c) { return c.Open(kUser); }, 0, ""},
  };
  // Case index, streamed into failure messages to tell the steps apart.
  int index = 0;
  for (const Case& c : cases) {
    AssociationOutcome outcome = c.step(*component);
    EXPECT_EQ(outcome.status, c.status) << index;
    EXPECT_EQ(outcome.message, c.message) << index;
    ++index;
  }
  // Fifteen steps leave seven rows. Each first scan opens a row, and the note and second scan fill
  // NOTE, DATO2, MESSAGGIO2 and STATUS of that same row. STATUS repeats the final message. The
  // pending row left by the last scan is closed by Open as ASSOCIAZIONE ABBANDONATA.
  EXPECT_EQ(Rows("SELECT USER_AUTENTICAZ, TIPOASSOCIAZIONE, DATO1, MESSAGGIO1, DATO2, MESSAGGIO2, STATUS, NOTE, "
                 "CERTIFICATO FROM VARNEKASSOCIAZ ORDER BY ID"),
            (std::vector<std::string>{
                "7|QRZULI-CODARTFENRA|XZULICOM000001|DATO1 ERRATO|||DATO1 ERRATO||",
                "7|QRZULI-CODARTFENRA|ZULICOM000001|ATTESA DATO2|ART-1|DATO2 SENZA NOTA "
                "ACCOMPAGNATORIA|DATO2 SENZA NOTA ACCOMPAGNATORIA||",
                "7|QRZULI-CODARTFENRA|ZULICOM000001|ATTESA DATO2|ZULICOM000002|DATO2 ERRATO|DATO2 "
                "ERRATO|4500|",
                "7|QRZULI-CODARTFENRA|ZULICOM000001|ATTESA DATO2|ART-1|ASSOCIAZIONE REGOLARE|ASSOCIAZIONE "
                "REGOLARE|4500|",
                "7|QRZULI-CODARTFENRA|ZULICOM000001|DATO1 GIA PRESENTE|||DATO1 GIA PRESENTE||",
                "7|QRZULI-CODARTFENRA|ZULICOM000003|ATTESA DATO2|ART-1|DATO2 GIA PRESENTE|DATO2 GIA "
                "PRESENTE|4500|",
                "7|QRZULI-CODARTFENRA|ZULICOM000004|ATTESA DATO2|||ASSOCIAZIONE ABBANDONATA||",
            }));
  // Every row is stamped with the fixed clock's time, formatted by FormatIsoDateTime.
  EXPECT_EQ(Rows("SELECT DISTINCT DATAORA FROM VARNEKASSOCIAZ"),
            (std::vector<std::string>{FormatIsoDateTime(FixedNow())}));
}

TEST_F(PrintAssociationsTest, QrCodeOperationsRefuseWrongFormatsAndMissingAssociations) {
  Associate(kOtherUser, "ZULICOM000001", "ART-1", "4500");  // any operator's association counts
  // Row 90 is regular but has no DATO2 and no operator; the last case shows it is not found.
  Exec(
      "INSERT INTO VARNEKASSOCIAZ (ID, DATO1, DATO2, STATUS) VALUES (90, 'ZULICOM000009', NULL, "
      "'ASSOCIAZIONE REGOLARE')");
  using Operation = std::function<AssociationOutcome(PrintAssociations&, const std::string&)>;
  // The five operations that take a QR code; every case must refuse the same way in each of them.
  const std::pair<const char*, Operation> operations[] = {
      {"AskDeliveryNote", [](auto& c, auto& text) { return c.AskDeliveryNote(kUser, text); }},
      {"CreateDeliveryNote", [](auto& c, auto& text) { return c.CreateDeliveryNote(kUser, text); }},
      {"Verify", [](auto& c, auto& text) { return c.Verify(kUser, text); }},
      {"AskCancel", [](auto& c, auto& text) { return c.AskCancel(kUser, text); }},
      {"Cancel", [](auto& c, auto& text) { return c.Cancel(kUser, text); }},
  };
  struct Case {
    const char* prefix;
    const char* digits;
    const char* text;
    const char* message;
  };
  // Prefix ZULICOM with digits "5" expects 12 characters and with "7" expects 14, so the
  // 13-character code fails both. A digit count that is not an integer is returned as the refusal
  // message, not thrown.
  const Case cases[] = {
      {"ZULICOM", "5", "ZULICOM000001", "FORMATO DATO ERRATO"},  // one character too many
      {"ZULICOM", "7", "ZULICOM000001", "FORMATO DATO ERRATO"},  // one too few
      {"zulicom", "6", "ZULICOM000001", "FORMATO DATO ERRATO"},  // the prefix is case-sensitive
      {"", "", "ZULICOM000001", "FORMATO DATO ERRATO"},          // no prefix, no digits: only the empty text
      {"ZULICOM", "sei", "ZULICOM000001", "Il parametro QimGenQr_Formattazione non è un numero intero: \"sei\""},
      {"ZULICOM", "6", "ZULICOM000002", "ASSOCIAZIONE NON TROVATA"},
      {"ZULICOM", "6", "ZULICOM000009", "ASSOCIAZIONE NON TROVATA"},  // a regular row without article
  };
  for (const Case& c : cases) {
    // A fresh component per case, because the settings differ.
    auto component = Component({c.prefix, c.digits, "DDTL", "DDTCL", "C1"});
    for (const auto& [name, operation] : operations) {
      AssociationOutcome outcome = operation(*component, c.text);
      EXPECT_EQ(outcome.status, 0) << name << " " << c.prefix << "/" << c.digits << " " << c.text;
      EXPECT_EQ(outcome.message, c.message) << name << " " << c.prefix << "/" << c.digits << " " << c.text;
    }
  }
  // No operation created a note, even for the regular association of the refused cases.
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM DDT"), std::vector<std::string>{"1"});  // only the fixture's
  // Row 90 is excluded; the kOtherUser association is still regular, so no Cancel reached it.
  EXPECT_EQ(Rows("SELECT STATUS FROM VARNEKASSOCIAZ WHERE ID<>90"), std::vector<std::string>{"ASSOCIAZIONE REGOLARE"});
}

// AskDeliveryNote asks again when a note on the configured line already has INFO3 equal to the
// code. AskCancel asks when such a note exists, or when a VARNEKLOG row for the code has status
// CONFERMATO. With neither, AskCancel cancels at once.
TEST_F(PrintAssociationsTest, ConfirmationsAskBeforeDeliveryNotesAndCancelling) {
  Associate(kUser, "ZULICOM000001", "ART-1", "4500");
  Associate(kUser, "ZULICOM000002", "ART-1", "4500");
  Associate(kUser, "ZULICOM000003", "ART-1", "4500");
  Exec("INSERT INTO DDT (ID, LINEA, INFO3) VALUES (601, 'DDTL', 'ZULICOM000002')");
  Exec("INSERT INTO DDT (ID, LINEA, INFO3) VALUES (602, 'DDTL', 'ZULICOM000003')");
  Exec("INSERT INTO DDT (ID, LINEA, INFO3) VALUES (603, 'ALTRA', 'ZULICOM000001')");  // another line does not count
  Exec("INSERT INTO VARNEKLOG (ID, DATOINPUT, STATUS) VALUES (1, 'ZULICOM000003', 'CONFERMATO')");
  // An ENTRANTE log row does not trigger the question; for ZULICOM000002 only delivery note 601
  // does.
  Exec("INSERT INTO VARNEKLOG (ID, DATOINPUT, STATUS) VALUES (2, 'ZULICOM000002', 'ENTRANTE')");
  auto component = Component();

  struct Case {
    Step step;
    int status;
    const char* message;
  };
  // The last case has kOtherUser cancel kUser's association directly through Cancel, without
  // asking.
  const Case cases[] = {
      {[](auto& c) { return c.AskDeliveryNote(kUser, "ZULICOM000001"); }, 99, "Proseguo con creazione DDT?"},
      {[](auto& c) { return c.AskDeliveryNote(kUser, "ZULICOM000002"); }, 99,
       "Attenzione, questo ordine risulta già evaso, si è trattato di una evasione parziale e devo generare un altro "
       "DDT?"},
      {[](auto& c) { return c.AskCancel(kUser, "ZULICOM000002"); }, 99, "Attenzione, esiste un ddt, continuare?"},
      {[](auto& c) { return c.AskCancel(kUser, "ZULICOM000003"); }, 99,
       "Attenzione, esiste una sparata tempi, continuare?"},  // wins over the delivery note
      {[](auto& c) { return c.AskCancel(kUser, "ZULICOM000001"); }, 1, "ASSOCIAZIONE ANNULLATA"},  // nothing attached
      {[](auto& c) { return c.Cancel(kOtherUser, "ZULICOM000003"); }, 1, "ASSOCIAZIONE ANNULLATA"},
  };
  for (const Case& c : cases) {
    AssociationOutcome outcome = c.step(*component);
    EXPECT_EQ(outcome.status, c.status) << c.message;
    EXPECT_EQ(outcome.message, c.message);
  }
  // Asking cancels nothing; the delivery note and the timed readings stay.
  EXPECT_EQ(Rows("SELECT DATO1, STATUS FROM VARNEKASSOCIAZ ORDER BY ID"),
            (std::vector<std::string>{"ZULICOM000001|ANNULLATA", "ZULICOM000002|ASSOCIAZIONE REGOLARE",
                                      "ZULICOM000003|ANNULLATA"}));
  // The three notes with INFO3 are still there; cancelling an association deletes none of them.
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM DDT WHERE INFO3 IS NOT NULL"), std::vector<std::string>{"3"});
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM VARNEKLOG"), std::vector<std::string>{"2"});
}

// Verify's message is CODICE GA, NUMERO ORDINE and DESCRIZIONE joined by CR LF. The second
// description line follows on its own line.
TEST_F(PrintAssociationsTest, VerificationShowsTheOrdersDescription) {
  Associate(kUser, "ZULICOM000001", "ART-1", "4500");
  Associate(kUser, "ZULICOM000002", "ART-2", "4500");
  // The order number is matched as a prefix followed by "/", so "450" finds no order row.
  Associate(kUser, "ZULICOM000003", "ART-1", "450");  // "450/%" does not match 4500/2026
  Exec("UPDATE ZULI_ORD_CLV SET DESCRIZIONE_ARTICOLO='Flangia' WHERE ID_ORD='O1'");
  auto component = Component();
  // O0 also has a number starting with "4500/", yet the expected description is O1's.
  EXPECT_EQ(component->Verify(kUser, "ZULICOM000001").message,
            "CODICE GA: ART-1\r\nNUMERO ORDINE: 4500\r\nDESCRIZIONE: Flangia\r\nseconda");
  // Another operator can verify kUser's codes. A missing order row still gives status 1, with the
  // placeholder description.
  for (const char* qr : {"ZULICOM000002", "ZULICOM000003"}) {
    AssociationOutcome outcome = component->Verify(kOtherUser, qr);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.message.ends_with("DESCRIZIONE: DOCUMENTO ON LINE NON ANCORA PERVENUTO")) << outcome.message;
  }
}

TEST_F(PrintAssociationsTest, DeliveryNoteFromTheContractWorkOrder) {
  Associate(kUser, "ZULICOM000001", "ART-1", "4500");
  auto component = Component();
  AssociationOutcome outcome = component->CreateDeliveryNote(kUser, "ZULICOM000001");
  ASSERT_EQ(outcome.status, 1) << outcome.message;
  EXPECT_EQ(outcome.message, "DDT creato");
  // delivery_note_id is the new note's ID after success and stays 0 after a failure.
  int id = component->delivery_note_id();
  ASSERT_GT(id, 0);

  std::string where = " FROM DDT WHERE ID=" + std::to_string(id);
  // The number 0042/A follows the fixture's 0041/A on line DDTL, and the date is the fixed clock's
  // day. The recipient comes from C1 and the transport reason is DDTCL's default. VETTORE and
  // PORTO come from holder H1, not from C1. Tag values are stored upper-cased, appearance code 3
  // becomes its description, and the apostrophe in NOTE becomes the two bytes shown.
  EXPECT_EQ(Rows("SELECT LINEA, DATADOCUMENTO, NDOCUMENTO, CODICECLIENTE, RAGSOCDEST, INDIRIZZODEST, CAPDEST, "
                 "CITTADEST, PROVINCIADEST, NAZIONEDEST, CAUSALETRASPORTO, TRASPORTOACURA, VETTORE, PORTO, "
                 "ASPETTOBENI, NOTE, LUOGODIPARTENZA, TIPODOCUMENTO, CODICEINTESTATARIOFATT" +
                 where),
            std::vector<std::string>{"DDTL|2026-06-15|0042/A|C1|Officina Rossi|Via Po 2|10100|Torino|TO|IT|RESO "
                                     "C/LAVORAZIONE|MITTENTE|SDA|ASSEGNATO|SCATOLA|FRÀGILE, L\xC2\xB4"
                                     "ALTO|Via Roma 1|DDTCL|H1"});
  // Payment, bank and exemption come from the invoice holder, whose declaration of intent is still in force.
  EXPECT_EQ(Rows("SELECT CODICEPAGAMENTO, CODICEBANCA, BANCA, CODICEBANCAABI, CODICESPORTELLOCAB, NCONTOCORRENTE, "
                 "AGENTE, GENERARENOTEESENZIONE, PROTOCOLLOESAGENZIAENTRATE, OPERATORE, INFO3, FATTURATO, STAMPATO, "
                 "SCARICATO, STATOCONTOTERZI, SERDOC, INFO1, PESO, COLLI, DATAINIZIOTRASP" +
                 where),
            std::vector<std::string>{"P30|B1|Banca Uno|01234|56789|CC1|AG1|1|PROT-9|7|ZULICOM000001|0|0|0|0|DDTL" +
                                     std::string(5 - std::to_string(id).size(), '0') + std::to_string(id) + "||||"});

  std::string long_text = LongDescription();
  // Row 1 holds the article code. Rows 2 to 4 hold the wrapped description, with unit, quantity
  // and VAT code only on the first. Next come the job reference, a tooling heading and the
  // ATTREZZATURA item as "unit quantity description". The MATERIALE row gets no line of its own.
  // Last come the order reference with its date as dd/mm/yyyy and a fixed trailer; lines marked
  // "<ESCL. FATT.>" in NOTE are kept out of invoicing.
  EXPECT_EQ(Rows("SELECT NRIGA, CODICEARTICOLO, DESCRIZIONE, UDM, QUANTITAINCIFRE, PREZZOUNITARIO, IMPORTO, NOTE, "
                 "CODIVA FROM RIGHEDDT WHERE CODICEDOCUMENTO=" +
                 std::to_string(id) + " ORDER BY NRIGA"),
            (std::vector<std::string>{
                "1||ART-1||||||",
                "2||AAAAAAAAAx BBBBBBBBBx CCCCCCCCCx DDDDDDDDDx|PZ|25.5||||207",
                "3||EEEEEEEEEx FFFFFFFFFx GGGGGGGGGx HHHHHHHHHx||||||",
                "4||IIIIIIIIIx JJJJJJJJJx KKKKKKKKKx||||||",
                "5||Rif. Vs. commessa nr. JOB77||||||",
                "6||Attrezzature rese:|||||<ESCL. FATT.>|",
                "7|ST-1|NR 2 STAMPO|||||<ESCL. FATT.>|",
                "8||Rif. Ordine c/lavoro nr 4500/2026 del 15/03/2026||||||",
                "9||a scarico parziale Vs ddt nr XXXXXXX del XXXXXX|||||<ESCL. FATT.>|",
            }));
}

TEST_F(PrintAssociationsTest, ExemptionOnlyWhileTheDeclarationIsInForce) {
  Associate(kUser, "ZULICOM000001", "ART-1", "4500");
  struct Case {
    const char* end;
    const char* protocol;
    const char* stored;  // GENERARENOTEESENZIONE|PROTOCOLLOESAGENZIAENTRATE
  };
  // The exemption holds through the end day itself. It is off for an earlier end day, or when
  // either the end day or the protocol is NULL, and then the protocol is not copied.
  const Case cases[] = {
      {"2026-06-15", "PROT-9", "1|PROT-9"},  // the last day still counts
      {"2026-06-14", "PROT-9", "0|"},        // expired
      {nullptr, "PROT-9", "0|"},
      {"2026-12-31", nullptr, "0|"},
  };
  for (const Case& c : cases) {
    // Written through the file before the case's transaction opens, so that snapshot sees the new
    // values.
    Exec("UPDATE CLIENTI SET DATAFINEESENZIONE=:D, PROTOCOLLOESAGENZIAENTRATE=:P WHERE CODICE='H1'",
         {{"D", c.end ? test::SqlValue(c.end) : test::SqlValue(nullptr)},
          {"P", c.protocol ? test::SqlValue(c.protocol) : test::SqlValue(nullptr)}});
    // Its own transaction per case, rolled back at the end, so every case starts from the same
    // numbering and rows.
    db::Transaction transaction(archive_, db::TransactionKind::kSnapshot);
    PrintAssociations component(transaction, Settings(), &FixedNow);
    ASSERT_EQ(component.CreateDeliveryNote(kUser, "ZULICOM000001").status, 1);
    EXPECT_EQ(Rows("SELECT GENERARENOTEESENZIONE, PROTOCOLLOESAGENZIAENTRATE FROM DDT WHERE ID=" +
                       std::to_string(component.delivery_note_id()),
                   transaction),
              std::vector<std::string>{c.stored})
        << (c.end ? c.end : "-") << " " << (c.protocol ? c.protocol : "-");
    transaction.Rollback();
  }
}

TEST_F(PrintAssociationsTest, TheCustomersTagsShapeTheHeader) {
  Associate(kUser, "ZULICOM000001", "ART-1", "4500");
  Exec("UPDATE CLIENTI SET INTESTATARIOFATTURA=NULL WHERE CODICE='C1'");  // the customer's own values now
  struct Case {
    const char* carrier;
    const char* notes;
    const char* stored;  // TIPODOCUMENTO|CAUSALETRASPORTO|TRASPORTOACURA|VETTORE|ASPETTOBENI|NOTE|LUOGODIPARTENZA
  };
  // Without tags, the carrier makes TRASPORTOACURA "VETTORE". A tag with no closing ">" is
  // ignored. A TIPODOCUMENTO tag sets the type and that type's default reason unless a
  // CAUSALETRASPORTO tag overrides it. An unknown appearance code leaves ASPETTOBENI empty. Tag
  // values are stored upper-cased except the departure place.
  const Case cases[] = {
      {"BRT", "", "DDTCL|RESO C/LAVORAZIONE|VETTORE|BRT|||"},
      {nullptr, "<TRASPORTO A CURA DEL=", "DDTCL|RESO C/LAVORAZIONE|||||"},  // no closing ">": no tag
      {nullptr, "<TIPODOCUMENTO=DDTX>", "DDTX|ALTRO|||||"},                  // the reason of the tag's type
      {nullptr, "<TIPODOCUMENTO=DDTX><CAUSALETRASPORTO=RIPARAZIONE><ASPETTOBENI=4>",
       "DDTX|RIPARAZIONE|||||"},  // an appearance code that does not exist
      {"BRT", "<TRASPORTO A CURA DEL=Destinatario><NOTECONSEGNA=it's ok><PARTENZA=Magazzino 2>",
       "DDTCL|RESO C/LAVORAZIONE|DESTINATARIO|BRT||IT\xC2\xB4S OK|Magazzino 2"},
  };
  for (const Case& c : cases) {
    // NOTETECNICHE is always bound as text, never NULL; the carrier can be NULL.
    Exec("UPDATE CLIENTI SET VETTOREABITUALE=:V, NOTETECNICHE=:N WHERE CODICE='C1'",
         {{"V", c.carrier ? test::SqlValue(c.carrier) : test::SqlValue(nullptr)}, {"N", c.notes}});
    db::Transaction transaction(archive_, db::TransactionKind::kSnapshot);
    PrintAssociations component(transaction, Settings(), &FixedNow);
    ASSERT_EQ(component.CreateDeliveryNote(kUser, "ZULICOM000001").status, 1);
    EXPECT_EQ(Rows("SELECT TIPODOCUMENTO, CAUSALETRASPORTO, TRASPORTOACURA, VETTORE, ASPETTOBENI, NOTE, "
                   "LUOGODIPARTENZA FROM DDT WHERE ID=" +
                       std::to_string(component.delivery_note_id()),
                   transaction),
              std::vector<std::string>{c.stored})
        << c.notes;
    transaction.Rollback();
  }
}

// Codes, articles and order numbers with quotes, comment markers and statements must be bound as
// values, stored as read, and leave other tables untouched.
TEST_F(PrintAssociationsTest, HostileTextsAreStoredAsReadAndChangeNothingElse) {
  const std::string qr = "ZULICOM'; DELETE FROM DDT; --";
  const std::string article = "ART'1\"; DROP TABLE LINEE /*";
  const std::string order = "45'00%";
  // H1's appearance tag carries a text that is not an integer.
  Exec("UPDATE CLIENTI SET NOTETECNICHE='<ASPETTOBENI=3 OR 1=1; -->' WHERE CODICE='H1'");
  // "22" is the length of the code after the prefix. The code passes because only prefix and
  // length are checked here; its tail is not digits.
  auto component = Component({"ZULICOM", "22", "DDTL", "DDTCL", "C1"});
  EXPECT_EQ(component->Read(kUser, qr).message, "ATTESA DATO2");
  EXPECT_EQ(component->AddNote(kUser, order).status, 1);
  EXPECT_EQ(component->Read(kUser, article).message, "ASSOCIAZIONE REGOLARE");
  EXPECT_EQ(Rows("SELECT DATO1, DATO2, NOTE FROM VARNEKASSOCIAZ"),
            std::vector<std::string>{qr + "|" + article + "|" + order});
  EXPECT_EQ(component->Verify(kUser, qr).message, "CODICE GA: " + article + "\r\nNUMERO ORDINE: " + order +
                                                      "\r\nDESCRIZIONE: DOCUMENTO ON LINE NON ANCORA PERVENUTO");
  // 99 asks whether to go on; here no note exists yet for the code.
  EXPECT_EQ(component->AskDeliveryNote(kUser, qr).status, 99);
  AssociationOutcome created = component->CreateDeliveryNote(kUser, qr);
  ASSERT_EQ(created.status, 1) << created.message;
  EXPECT_EQ(Rows("SELECT INFO3, ASPETTOBENI FROM DDT WHERE ID=" + std::to_string(component->delivery_note_id())),
            std::vector<std::string>{qr + "|"});  // a code the integer column cannot hold names no appearance
  // Only the new note has rows, so NRIGA 1 matches its article row alone.
  EXPECT_EQ(Rows("SELECT DESCRIZIONE FROM RIGHEDDT WHERE NRIGA=1"), std::vector<std::string>{article});
  EXPECT_EQ(component->AskCancel(kUser, qr).message, "Attenzione, esiste un ddt, continuare?");
  EXPECT_EQ(component->Cancel(kUser, qr).message, "ASSOCIAZIONE ANNULLATA");
  // The fixture note plus the new one: nothing in the texts deleted any note, and the cancel
  // deletes none either.
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM DDT"), std::vector<std::string>{"2"});
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM LINEE"), std::vector<std::string>{"1"});
}

TEST_F(PrintAssociationsTest, ADeliveryNoteThatFailsHalfWayLeavesNothing) {
  Associate(kUser, "ZULICOM000001", "ART-1", "4500");
  // The row that the new note's fifth row would need is taken: the insert fails after header and four rows.
  Exec("INSERT INTO RIGHEDDT (CODICEDOCUMENTO, NRIGA, DESCRIZIONE) VALUES (1, 5, 'occupata')");
  auto component = Component();
  AssociationOutcome outcome = component->CreateDeliveryNote(kUser, "ZULICOM000001");
  // Refused with status 0; the message starts with the failure heading and a CR.
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(outcome.message.starts_with("Fallita creazione DDT:\r")) << outcome.message;
  EXPECT_EQ(component->delivery_note_id(), 0);
  transaction_.Commit();  // the caller commits at the end of the request, also after a failure
  // A new transaction after the commit sees only the fixture note and the blocking row. The
  // component has undone its header and first four rows itself inside transaction_.
  db::Transaction after(archive_);
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM DDT", after), std::vector<std::string>{"1"});
  EXPECT_EQ(Rows("SELECT DESCRIZIONE FROM RIGHEDDT", after), std::vector<std::string>{"occupata"});

  // A customer that does not exist makes no delivery note either.
  db::Transaction again(archive_, db::TransactionKind::kSnapshot);
  // Customer code NESSUNO is not in CLIENTI, so creation fails before any row is written; its
  // message names the code.
  PrintAssociations unknown_customer(again, {"ZULICOM", "6", "DDTL", "DDTCL", "NESSUNO"}, &FixedNow);
  EXPECT_EQ(unknown_customer.CreateDeliveryNote(kUser, "ZULICOM000001").message,
            "Fallita creazione DDT:\rCliente \"NESSUNO\" non trovato");
}

TEST_F(PrintAssociationsTest, ACancelThatFailsHalfWayLeavesNothing) {
  Associate(kUser, "ZULICOM000001", "ART-1", "4500");
  // The same code is associated by both operators, so Cancel has two rows to change.
  Associate(kOtherUser, "ZULICOM000001", "ART-1", "4500");
  // Another request holds the second operator's row: the cancel meets it after cancelling the first.
  db::Database other{test::TestConnector()};
  other.Connect(file_);
  db::Transaction holder(other, db::TransactionKind::kSnapshot);
  // The update takes a lock on the second operator's row that lasts until holder ends. Cancel
  // meets it and throws DatabaseError instead of returning an outcome.
  db::Statement(holder, "UPDATE VARNEKASSOCIAZ SET DATAORA=CURRENT_TIMESTAMP WHERE USER_AUTENTICAZ=8").Execute();

  auto component = Component();
  EXPECT_THROW(component->Cancel(kUser, "ZULICOM000001"), DatabaseError);
  // Releases the lock before transaction_ commits, then both rows are read back still regular: the
  // first row's cancellation was undone too.
  holder.Rollback();
  transaction_.Commit();  // the caller commits at the end of the request, also after a failure
  db::Transaction after(archive_);
  EXPECT_EQ(Rows("SELECT DISTINCT STATUS FROM VARNEKASSOCIAZ", after),
            std::vector<std::string>{"ASSOCIAZIONE REGOLARE"});
}

TEST_F(PrintAssociationsTest, TwoDeliveryNotesCreatedAtOnceGetDifferentNumbers) {
  Associate(kUser, "ZULICOM000001", "ART-1", "4500");
  Associate(kOtherUser, "ZULICOM000002", "ART-1", "4500");
  db::Database other{test::TestConnector()};
  other.Connect(file_);
  // Returns the note's NDOCUMENTO as seen by the given transaction, or an empty text when the ID
  // is not visible there.
  auto number_of = [](db::Transaction& transaction, int id) {
    db::Statement query(transaction, "SELECT NDOCUMENTO FROM DDT WHERE ID=:ID");
    query.Bind("ID", id);
    return query.ExecuteAndFetchFirst() ? query.Current().AsString("NDOCUMENTO") : std::string();
  };

  // Counting line: the second request meets the first one's lock, is refused with nothing written, and gets the
  // next number when the operator scans again.
  {
    // A second connection, so the two requests are separate transactions on the same database.
    db::Transaction second(other, db::TransactionKind::kSnapshot);
    PrintAssociations first_request(transaction_, Settings(), &FixedNow);
    PrintAssociations second_request(second, Settings(), &FixedNow);
    ASSERT_EQ(first_request.CreateDeliveryNote(kUser, "ZULICOM000001").status, 1);
    // On the counting line, the second request meets the first one's uncommitted number and is
    // refused with the numbering error, writing nothing.
    AssociationOutcome refused = second_request.CreateDeliveryNote(kOtherUser, "ZULICOM000002");
    EXPECT_EQ(refused.status, 0);
    EXPECT_TRUE(refused.message.starts_with("Errore durante il calcolo del n° DDT da creare\r\n")) << refused.message;
    EXPECT_EQ(number_of(transaction_, first_request.delivery_note_id()), "0042/A");
    transaction_.Commit();
    second.Commit();
    // After both commits, a retry on the second connection counts on from 0042/A to 0043/A.
    db::Transaction retry(other, db::TransactionKind::kSnapshot);
    PrintAssociations retried(retry, Settings(), &FixedNow);
    ASSERT_EQ(retried.CreateDeliveryNote(kOtherUser, "ZULICOM000002").status, 1);
    EXPECT_EQ(number_of(retry, retried.delivery_note_id()), "0043/A");
  }

  // Generator line: both go through at once, with the generator's numbers.
  Exec("CREATE GENERATOR NUM_DDTG");
  Exec(
      "INSERT INTO LINEE (NOME, NCIFRENUMDOC, ABILITANUMERATORE, NOMENUMERATORE) VALUES ('DDTG', 3, 1, "
      "'NUM_DDTG')");
  // Both requests stay open at once and neither waits, because generator values are not tied to
  // either transaction.
  db::Transaction one(archive_, db::TransactionKind::kSnapshot), two(other, db::TransactionKind::kSnapshot);
  PrintAssociations first_request(one, {"ZULICOM", "6", "DDTG", "DDTCL", "C1"}, &FixedNow);
  PrintAssociations second_request(two, {"ZULICOM", "6", "DDTG", "DDTCL", "C1"}, &FixedNow);
  ASSERT_EQ(first_request.CreateDeliveryNote(kUser, "ZULICOM000001").status, 1);
  ASSERT_EQ(second_request.CreateDeliveryNote(kOtherUser, "ZULICOM000002").status, 1);
  EXPECT_EQ(number_of(one, first_request.delivery_note_id()), "001");
  EXPECT_EQ(number_of(two, second_request.delivery_note_id()), "002");
}

TEST_F(PrintAssociationsTest, SettingsAreTheCompanysTabxTexts) {
  int code = 1;
  const std::pair<const char*, const char*> rows[] = {{"QimGenQr_Prefisso", "ZULICOM"},
                                                      {"QimGenQr_Formattazione", "6"},
                                                      {"QimQr_LineaDDT", "DDTL"},
                                                      {"QimQr_TipoDocDDT", "DDTCL"}};
  // TABX rows are matched by NOME, with the value in TESTO; CODICE only has to be unique.
  for (const auto& [name, value] : rows)
    Exec("INSERT INTO TABX (CODICE, NOME, TESTO) VALUES (:C, :N, :T)",
         {{"C", int64_t{code++}}, {"N", name}, {"T", value}});
  Exec("INSERT INTO TABX (CODICE, NOME, TESTO, UTENTE) VALUES (9, 'QimQr_CodiceCliente', 'C9', 7)");  // a user's
  // Reads from the Database itself, not from a transaction.
  PrintAssociationSettings settings = PrintAssociationSettings::Read(archive_);
  EXPECT_EQ(settings.qr_prefix, "ZULICOM");
  EXPECT_EQ(settings.qr_digits, "6");
  EXPECT_EQ(settings.delivery_line, "DDTL");
  EXPECT_EQ(settings.document_type, "DDTCL");
  // The only QimQr_CodiceCliente row has UTENTE set, and Read leaves it out, so customer stays
  // empty.
  EXPECT_EQ(settings.customer, "");
}

}  // namespace
}  // namespace varnek::production
