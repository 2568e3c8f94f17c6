#pragma once
#include <cstdint>
#include <string>

#include "common/DateTime.h"
#include "db/GeneratedKeyTable.h"
#include "db/Record.h"
#include "db/Statement.h"

namespace varnek::db {
class Database;
class Transaction;
}  // namespace varnek::db

namespace varnek::production {

// What an operation of the associations answers: the status the app shows (0 refused, 1 done, 99 asks the
// operator to confirm and scan again) and the message.
struct AssociationOutcome {
  int status = 0;
  std::string message;
};

enum AssociationStatus : int { kRefused = 0, kDone = 1, kAskConfirmation = 99 };

// The company parameters (TABX, no user) of the associations and their delivery notes, as texts.
struct PrintAssociationSettings {
  std::string qr_prefix;      // QimGenQr_Prefisso
  std::string qr_digits;      // QimGenQr_Formattazione: characters after the prefix; empty counts as 0
  std::string delivery_line;  // QimQr_LineaDDT
  std::string document_type;  // QimQr_TipoDocDDT
  std::string customer;       // QimQr_CodiceCliente

  static PrintAssociationSettings Read(db::Database& archive);
};

// A row of VARNEKASSOCIAZ as a QR scan starts it: the code, and the scan's outcome as its status.
struct AssociationRow {
  int32_t id = 0;
  DateTime timestamp;
  std::string certificate;  // never set by the scans
  int32_t user = 0;
  std::string kind;
  std::string qr_code;
  std::string message1;
  std::string status;
  std::string note;  // the customer's order number, added between the two scans

  template <class V>
  void Columns(V& v) {
    v("ID", id, db::kKeyColumn);
    v("DATAORA", timestamp);
    v("CERTIFICATO", certificate);
    v("USER_AUTENTICAZ", user);
    v("TIPOASSOCIAZIONE", kind);
    v("DATO1", qr_code);
    v("MESSAGGIO1", message1);
    v("STATUS", status);
    v("NOTE", note);
  }
};

// A regular association: the customer's article code and order number of a QR code.
struct Association {
  std::string article;
  std::string order_number;

  template <class V>
  void Columns(V& v) {
    v("DATO2", article);
    v("NOTE", order_number);
  }
};

// The result of a count query.
struct RowCount {
  int64_t total = 0;

  template <class V>
  void Columns(V& v) {
    v("TOT", total);
  }
};

// Contract work: each item of a customer's goods gets a company QR code (a text starting with "ZULICOM"), tied
// in VARNEKASSOCIAZ to the customer's article code and order number (typed as a note between the two scans);
// a regular association is verified, cancelled, or turned into a delivery note of the management system.
//
// Works in the request's archive transaction and never commits it: the caller does at the end of the request,
// also after a refusal or a failure. Each operation runs inside a savepoint, so an operation that fails half-way
// (an exception, or a delivery note that cannot be written) leaves nothing in that transaction.
class PrintAssociations {
 public:
  PrintAssociations(db::Transaction& transaction, PrintAssociationSettings settings,
                    DateTime (*now)() = &DateTime::Now);
  PrintAssociations(const PrintAssociations&) = delete;
  PrintAssociations& operator=(const PrintAssociations&) = delete;

  // The screen was opened: the operator's associations waiting for their article are given up.
  AssociationOutcome Open(int user);
  // A scan: the QR code of a new association, or the article of the operator's waiting one.
  AssociationOutcome Read(int user, const std::string& text);
  // The customer's order number for the operator's waiting association.
  AssociationOutcome AddNote(int user, const std::string& note);
  // Asks before a delivery note is created for a QR code (also when one exists already).
  AssociationOutcome AskDeliveryNote(int user, const std::string& text);
  // Creates the delivery note of a QR code's regular association; its id is then delivery_note_id().
  AssociationOutcome CreateDeliveryNote(int user, const std::string& text);
  int32_t delivery_note_id() const { return delivery_note_id_; }
  // Shows a QR code's association with the article's description from the customer's order.
  AssociationOutcome Verify(int user, const std::string& text);
  // Cancels a QR code's association at once, or asks first when a delivery note or timed readings exist for it.
  AssociationOutcome AskCancel(int user, const std::string& text);
  AssociationOutcome Cancel(int user, const std::string& text);

 private:
  bool CheckQrFormat(const std::string& text, AssociationOutcome& refusal) const;
  bool FindRegular(const std::string& text, Association& association);
  // The QR format test and a regular association; a refusal otherwise.
  bool CheckQrAssociation(const std::string& text, Association& association, AssociationOutcome& refusal);
  int64_t Count(db::Statement& statement);
  int64_t DeliveryNotesOf(const std::string& text);
  AssociationOutcome ReadQrCode(int user, const std::string& text);
  AssociationOutcome ReadArticle(int user, int32_t waiting_id, const std::string& waiting_note,
                                 const std::string& text);
  AssociationOutcome CancelChecked(const std::string& text);
  template <class Step>
  AssociationOutcome Guarded(Step step);

  db::Transaction& transaction_;
  PrintAssociationSettings settings_;
  DateTime (*now_)();
  int32_t delivery_note_id_ = 0;
  db::Statement waiting_, qr_used_, article_used_, waiting_without_note_, regular_, delivery_notes_, update_article_,
      abandon_, set_note_, cancel_, timed_readings_;
  db::GeneratedKeyTable<AssociationRow> associations_;
};

}  // namespace varnek::production
