/*
 * Runs the print-association steps on VARNEKASSOCIAZ inside the caller's transaction. A scanned QR
 * code opens a waiting row for the operator, the next scan fills its DATO2, and a regular
 * association can then be verified, turned into a delivery note or cancelled. Each step runs under
 * a savepoint kept when it returns. The constructor prepares the statements once, and each call
 * rebinds them. A row's stored status is the same text as the outcome's message.
 */
#include "production/chains/PrintAssociations.h"

#include <fmt/printf.h>

#include <utility>

#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "db/Database.h"
#include "db/Row.h"
#include "db/Savepoint.h"
#include "db/Transaction.h"
#include "production/deliverynotes/ContractDeliveryNote.h"
#include "settings/CompanySettings.h"

namespace varnek::production {

namespace {

constexpr const char* kSavepoint = "VARNEK_ASSOCIAZIONI";
// A text starting with this is taken as a QR code: ReadQrCode refuses any other text as DATO1, and
// ReadArticle refuses such a text as DATO2.
constexpr std::string_view kCompanyQrStart = "ZULICOM";

// Stored statuses, which are also the messages of a scan.
constexpr const char* kWaitingArticle = "ATTESA DATO2";
// kWaitingArticle and kRegular are also written literally into the SQL below, so a change to
// either must be made there too.
constexpr const char* kRegular = "ASSOCIAZIONE REGOLARE";
constexpr const char* kWrongQr = "DATO1 ERRATO";
constexpr const char* kQrUsed = "DATO1 GIA PRESENTE";
constexpr const char* kWrongArticle = "DATO2 ERRATO";
constexpr const char* kArticleUsed = "DATO2 GIA PRESENTE";
constexpr const char* kArticleWithoutNote = "DATO2 SENZA NOTA ACCOMPAGNATORIA";

constexpr const char* kWrongFormat = "FORMATO DATO ERRATO";
constexpr const char* kDigitsNotInteger = "Il parametro %s non è un numero intero: \"%s\"";
constexpr const char* kNotFound = "ASSOCIAZIONE NON TROVATA";
constexpr const char* kAskFirstDeliveryNote = "Proseguo con creazione DDT?";
constexpr const char* kAskAnotherDeliveryNote =
    "Attenzione, questo ordine risulta già evaso, si è trattato di una evasione parziale e devo generare un altro "
    "DDT?";
constexpr const char* kDeliveryNoteCreated = "DDT creato";
constexpr const char* kAskCancelWithDeliveryNote = "Attenzione, esiste un ddt, continuare?";
constexpr const char* kAskCancelWithTimedReadings = "Attenzione, esiste una sparata tempi, continuare?";
constexpr const char* kCancelled = "ASSOCIAZIONE ANNULLATA";
constexpr const char* kOrderNotArrived = "DOCUMENTO ON LINE NON ANCORA PERVENUTO";
constexpr const char* kVerification = "CODICE GA: %s\r\nNUMERO ORDINE: %s\r\nDESCRIZIONE: %s";

constexpr const char* kSettingQrPrefix = "QimGenQr_Prefisso";
constexpr const char* kSettingQrDigits = "QimGenQr_Formattazione";
constexpr const char* kSettingLine = "QimQr_LineaDDT";
constexpr const char* kSettingDocumentType = "QimQr_TipoDocDDT";
constexpr const char* kSettingCustomer = "QimQr_CodiceCliente";

constexpr const char* kTable = "VARNEKASSOCIAZ";
constexpr const char* kGenerator = "VARNEKASSOCIAZ_ID";
constexpr const char* kQrAssociationKind = "QRZULI-CODARTFENRA";

// "SELECT COALESCE(COUNT(*),0) TOT FROM ...": a count as the RowCount record reads it.
std::string CountSql(std::string_view from_where) {
  // The alias comes from RowCount's own column names, so db::ReadColumns fills count.total from
  // the result.
  return "SELECT COALESCE(COUNT(*),0) " + db::SelectList(db::ColumnNamesOf<RowCount>()) + " FROM " +
         std::string(from_where);
}

// Ordered by ID, so Read takes the operator's waiting row with the lowest ID.
constexpr const char* kSqlWaiting =
    "SELECT * FROM VARNEKASSOCIAZ WHERE USER_AUTENTICAZ=:USER_AUTENTICAZ AND STATUS='ATTESA DATO2' ORDER BY ID";
const std::string kSqlQrUsed = CountSql(
    "VARNEKASSOCIAZ WHERE USER_AUTENTICAZ=:USER_AUTENTICAZ AND STATUS='ASSOCIAZIONE REGOLARE' AND DATO1=:DATO1");
// An article counts as used only together with the same note, so one DATO2 may be associated again
// under another note.
const std::string kSqlArticleUsed = CountSql(
    "VARNEKASSOCIAZ WHERE USER_AUTENTICAZ=:USER_AUTENTICAZ AND STATUS='ASSOCIAZIONE REGOLARE' AND "
    "DATO2=:DATO2 AND NOTE=:NOTE");
const std::string kSqlWaitingWithoutNote = CountSql(
    "VARNEKASSOCIAZ WHERE USER_AUTENTICAZ=:USER_AUTENTICAZ AND STATUS='ATTESA DATO2' AND COALESCE(NOTE,'')=''");
// Not limited to the operator: verifying, delivery notes and cancelling find any operator's
// regular association of the code.
const std::string kSqlRegular = "SELECT " + db::SelectList(db::ColumnNamesOf<Association>()) +
                                " FROM VARNEKASSOCIAZ WHERE DATO1=:DATO1 AND STATUS='ASSOCIAZIONE REGOLARE'";
const std::string kSqlDeliveryNotes = CountSql("DDT WHERE LINEA=:LINEA AND INFO3=:INFO3");
constexpr const char* kSqlUpdateArticle =
    "UPDATE VARNEKASSOCIAZ SET DATAORA=:DATAORA, CERTIFICATO=:CERTIFICATO, USER_AUTENTICAZ=:USER_AUTENTICAZ, "
    "DATO2=:DATO2, MESSAGGIO2=:MESSAGGIO2, STATUS=:STATUS WHERE ID=:ID";
// Leaves the operator with no waiting row, so his next scan is read as a QR code.
constexpr const char* kSqlAbandon =
    "UPDATE VARNEKASSOCIAZ SET STATUS='ASSOCIAZIONE ABBANDONATA' WHERE USER_AUTENTICAZ=:USER_AUTENTICAZ AND "
    "STATUS='ATTESA DATO2'";
// Every waiting row of the operator gets the note, not only the latest.
constexpr const char* kSqlSetNote =
    "UPDATE VARNEKASSOCIAZ SET NOTE=:NOTE WHERE USER_AUTENTICAZ=:USER_AUTENTICAZ AND STATUS='ATTESA DATO2'";
// The stored status is 'ANNULLATA', while the answer carries kCancelled's text.
constexpr const char* kSqlCancel =
    "UPDATE VARNEKASSOCIAZ SET STATUS='ANNULLATA' WHERE STATUS='ASSOCIAZIONE REGOLARE' AND DATO1=:DATO1";
// Confirmed log readings whose input is the QR code count as timed readings.
const std::string kSqlTimedReadings = CountSql("VARNEKLOG WHERE DATOINPUT=:DATOINPUT AND STATUS='CONFERMATO'");

size_t CharacterCount(std::string_view text) {
  size_t count = 0;
  // Counts UTF-8 characters by skipping continuation bytes: for "è", bytes 0xC3 0xA8, only 0xC3
  // counts, giving 1.
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

}  // namespace

PrintAssociationSettings PrintAssociationSettings::Read(db::Database& archive) {
  auto read = [&](const char* name) { return settings::ReadCompanySetting(archive, name, 0); };
  // Aggregate initialization: the five reads must follow the order in which the settings struct
  // declares its members.
  return {read(kSettingQrPrefix), read(kSettingQrDigits), read(kSettingLine), read(kSettingDocumentType),
          read(kSettingCustomer)};
}

// Each statement is prepared here against the transaction and only rebound per call; now_ supplies
// every timestamp written.
PrintAssociations::PrintAssociations(db::Transaction& transaction, PrintAssociationSettings settings, DateTime (*now)())
    : transaction_(transaction),
      settings_(std::move(settings)),
      now_(now),
      waiting_(transaction, kSqlWaiting),
      qr_used_(transaction, kSqlQrUsed),
      article_used_(transaction, kSqlArticleUsed),
      waiting_without_note_(transaction, kSqlWaitingWithoutNote),
      regular_(transaction, kSqlRegular),
      delivery_notes_(transaction, kSqlDeliveryNotes),
      update_article_(transaction, kSqlUpdateArticle),
      abandon_(transaction, kSqlAbandon),
      set_note_(transaction, kSqlSetNote),
      cancel_(transaction, kSqlCancel),
      timed_readings_(transaction, kSqlTimedReadings),
      associations_(transaction, kTable, kGenerator) {}

template <class Step>
AssociationOutcome PrintAssociations::Guarded(Step step) {
  db::Savepoint savepoint(transaction_, kSavepoint);
  AssociationOutcome outcome = step();
  // Keep is reached only when step returns, so a step that throws leaves the savepoint unkept.
  savepoint.Keep();
  return outcome;
}

int64_t PrintAssociations::Count(db::Statement& statement) {
  // A text its column cannot hold is in no row.
  RowCount count;
  if (statement.FindFirst()) db::ReadColumns(statement.Current(), count);
  return count.total;
}

bool PrintAssociations::CheckQrFormat(const std::string& text, AssociationOutcome& refusal) const {
  int digits = 0;
  // An empty qr_digits leaves digits at 0, so only the bare prefix passes; a non-integer setting
  // refuses every scan, quoting its text.
  if (!settings_.qr_digits.empty() && !TryStrToInt(settings_.qr_digits, digits)) {
    refusal = {kRefused, fmt::sprintf(kDigitsNotInteger, kSettingQrDigits, settings_.qr_digits)};
    return false;
  }
  const std::string& prefix = settings_.qr_prefix;
  // Example: prefix "ZQ" and qr_digits "6" accept "ZQ123456", 2 plus 6 characters; only the count
  // is checked, not what the characters are, and a negative setting refuses every text.
  if (text.starts_with(prefix) && digits >= 0 &&
      CharacterCount(text) == CharacterCount(prefix) + static_cast<size_t>(digits))
    return true;
  refusal = {kRefused, kWrongFormat};
  return false;
}

bool PrintAssociations::FindRegular(const std::string& text, Association& association) {
  regular_.Bind("DATO1", text);
  if (!regular_.FindFirst()) return false;
  db::ReadColumns(regular_.Current(), association);
  // Only the first matching row is read, and a row with an empty article counts as not found.
  return !association.article.empty();
}

bool PrintAssociations::CheckQrAssociation(const std::string& text, Association& association,
                                           AssociationOutcome& refusal) {
  // The format is checked before any lookup, so a malformed text is answered kWrongFormat, never
  // kNotFound.
  if (!CheckQrFormat(text, refusal)) return false;
  if (FindRegular(text, association)) return true;
  refusal = {kRefused, kNotFound};
  return false;
}

int64_t PrintAssociations::DeliveryNotesOf(const std::string& text) {
  // Counts delivery notes of the configured line whose INFO3 holds the QR text.
  delivery_notes_.Bind("LINEA", settings_.delivery_line).Bind("INFO3", text);
  return Count(delivery_notes_);
}

// ---------------------------------------------------------------------------------------------------------------

AssociationOutcome PrintAssociations::Open(int user) {
  return Guarded([&] {
    abandon_.Bind("USER_AUTENTICAZ", user);
    abandon_.Execute();
    return AssociationOutcome{};
  });
}

AssociationOutcome PrintAssociations::Read(int user, const std::string& text) {
  return Guarded([&] {
    waiting_.Bind("USER_AUTENTICAZ", user);
    // With a waiting row the scan is its DATO2; without one it starts a new association as a QR
    // code.
    if (!waiting_.ExecuteAndFetchFirst()) return ReadQrCode(user, text);
    AssociationRow waiting;
    db::ReadColumns(waiting_.Current(), waiting);
    return ReadArticle(user, waiting.id, waiting.note, text);
  });
}

AssociationOutcome PrintAssociations::ReadQrCode(int user, const std::string& text) {
  AssociationOutcome outcome{kDone, kWaitingArticle};
  // Checked in order: the company start first, then whether the operator already has a regular
  // association of the code.
  if (!text.starts_with(kCompanyQrStart)) {
    outcome = {kRefused, kWrongQr};
  } else {
    qr_used_.Bind("USER_AUTENTICAZ", user).Bind("DATO1", text);
    if (Count(qr_used_) > 0) outcome = {kRefused, kQrUsed};
  }
  // A refused QR code is stored too, with its refusal as status: the next scan starts a new association.
  AssociationRow scanned;
  scanned.timestamp = now_();
  scanned.user = user;
  scanned.kind = kQrAssociationKind;
  scanned.qr_code = text;
  // Both the first message and the status take the outcome's text, so the row's status is 'ATTESA
  // DATO2' only when the code is accepted.
  scanned.message1 = outcome.message;
  scanned.status = outcome.message;
  associations_.Insert(scanned);
  return outcome;
}

AssociationOutcome PrintAssociations::ReadArticle(int user, int32_t waiting_id, const std::string& waiting_note,
                                                  const std::string& text) {
  AssociationOutcome outcome{kDone, kRegular};
  // Checked in order: a QR-looking text, an article already used with the waiting note, then any
  // waiting row of the operator without a note, the row being filled among them, so a scan before
  // its note is refused.
  if (text.starts_with(kCompanyQrStart)) {
    outcome = {kRefused, kWrongArticle};
  } else {
    article_used_.Bind("USER_AUTENTICAZ", user).Bind("DATO2", text).Bind("NOTE", waiting_note);
    waiting_without_note_.Bind("USER_AUTENTICAZ", user);
    if (Count(article_used_) > 0)
      outcome = {kRefused, kArticleUsed};
    else if (Count(waiting_without_note_) > 0)
      outcome = {kRefused, kArticleWithoutNote};
  }
  // The waiting row is updated whatever the outcome; a refusal replaces its 'ATTESA DATO2' status,
  // ending that association.
  update_article_.Bind("DATAORA", now_()).BindNull("CERTIFICATO").Bind("USER_AUTENTICAZ", user).Bind("DATO2", text);
  update_article_.Bind("MESSAGGIO2", outcome.message).Bind("STATUS", outcome.message).Bind("ID", waiting_id);
  update_article_.Execute();
  return outcome;
}

AssociationOutcome PrintAssociations::AddNote(int user, const std::string& note) {
  return Guarded([&] {
    set_note_.Bind("NOTE", note).Bind("USER_AUTENTICAZ", user);
    set_note_.Execute();
    // Answers done with an empty message even when no row was waiting.
    return AssociationOutcome{kDone, ""};
  });
}

AssociationOutcome PrintAssociations::AskDeliveryNote(int user, const std::string& text) {
  return Guarded([&] {
    AssociationOutcome outcome;
    Association association;
    if (!CheckQrAssociation(text, association, outcome)) return outcome;
    // With no delivery note yet for the line and code, the first question is asked; with one or
    // more, the operator is asked whether to make another.
    return AssociationOutcome{kAskConfirmation,
                              DeliveryNotesOf(text) == 0 ? kAskFirstDeliveryNote : kAskAnotherDeliveryNote};
  });
}

AssociationOutcome PrintAssociations::CreateDeliveryNote(int user, const std::string& text) {
  // Reset first, so any refused or failed call leaves 0.
  delivery_note_id_ = 0;
  // Not run through Guarded, because a refusal from the delivery note must undo its writes and
  // still be answered.
  db::Savepoint savepoint(transaction_, kSavepoint);
  AssociationOutcome outcome;
  Association association;
  // The confirmation repeats the scan: it is tested again, so that no request makes a note for just any text.
  if (!CheckQrAssociation(text, association, outcome)) return outcome;
  ContractDeliveryNoteRequest request{settings_.delivery_line, settings_.document_type, settings_.customer, user, text,
                                      association.article,     association.order_number};
  try {
    delivery_note_id_ = ContractDeliveryNote(transaction_, now_()).Create(request);
  } catch (const OperationError& failure) {
    // Only an OperationError becomes a refusal with its message; any other failure propagates.
    savepoint.Undo();
    return {kRefused, failure.what()};
  }
  savepoint.Keep();
  return {kDone, kDeliveryNoteCreated};
}

AssociationOutcome PrintAssociations::Verify(int user, const std::string& text) {
  return Guarded([&] {
    AssociationOutcome outcome;
    Association association;
    if (!CheckQrAssociation(text, association, outcome)) return outcome;
    auto order = FindContractOrder(transaction_, association.article, association.order_number);
    std::string description = kOrderNotArrived;
    // A missing order, or one with both descriptions empty, shows kOrderNotArrived; otherwise the
    // two are joined, so one empty description leaves a blank line.
    if (order && !(order->description.empty() && order->description2.empty()))
      description = order->description + "\r\n" + order->description2;
    return AssociationOutcome{kDone,
                              fmt::sprintf(kVerification, association.article, association.order_number, description)};
  });
}

AssociationOutcome PrintAssociations::AskCancel(int user, const std::string& text) {
  return Guarded([&] {
    AssociationOutcome outcome;
    Association association;
    if (!CheckQrAssociation(text, association, outcome)) return outcome;
    timed_readings_.Bind("DATOINPUT", text);
    // Timed readings are asked about before delivery notes; with neither, the association is
    // cancelled at once without a question.
    if (Count(timed_readings_) > 0) return AssociationOutcome{kAskConfirmation, kAskCancelWithTimedReadings};
    if (DeliveryNotesOf(text) > 0) return AssociationOutcome{kAskConfirmation, kAskCancelWithDeliveryNote};
    return CancelChecked(text);
  });
}

AssociationOutcome PrintAssociations::Cancel(int user, const std::string& text) {
  return Guarded([&] {
    AssociationOutcome outcome;
    Association association;
    if (!CheckQrAssociation(text, association, outcome)) return outcome;
    return CancelChecked(text);
  });
}

AssociationOutcome PrintAssociations::CancelChecked(const std::string& text) {
  // Every operator's regular association of the code is cancelled.
  cancel_.Bind("DATO1", text);
  cancel_.Execute();
  return {kDone, kCancelled};
}

}  // namespace varnek::production
