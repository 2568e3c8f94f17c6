#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/DateTime.h"
#include "db/Record.h"

namespace varnek::db {
class Transaction;
}  // namespace varnek::db

namespace varnek::production {

// The value of a tag such as "<PARTENZA=value>" in a customer's technical notes: the text after the first
// occurrence of the opening text up to the next ">". None without that closing ">".
std::optional<std::string> TagValue(std::string_view notes, std::string_view opening);

// A text cut into lines of at most `width` characters for the rows of a document: line breaks end a line, words
// go on the line while they fit with the blank before them, the blanks where a line is cut are dropped, a word
// longer than a line is cut at the width. Blanks inside a line stay as they are.
std::vector<std::string> WrapText(std::string_view text, size_t width);

// A row of RIGHEDDT. What a row does not name is written as NULL (unit price and amount are left to the office).
struct DeliveryNoteRow {
  int32_t document_id = 0;
  int32_t row_number = 0;
  std::string article_code;
  std::string description;
  std::string unit;
  std::string quantity;  // as read, so that a NUMERIC keeps its digits
  std::string note;
  int32_t vat_code = 0;
  double unit_price = 0;  // never set: written as NULL
  double amount = 0;      // never set: written as NULL

  template <class V>
  void Columns(V& v) {
    v("CODICEDOCUMENTO", document_id, db::kKeyColumn);
    v("NRIGA", row_number, db::kKeyColumn);
    v("CODICEARTICOLO", article_code);
    v("DESCRIZIONE", description);
    v("UDM", unit);
    v("QUANTITAINCIFRE", quantity);
    v("PREZZOUNITARIO", unit_price);
    v("IMPORTO", amount);
    v("NOTE", note);
    v("CODIVA", vat_code);
  }
};

// The customer's contract-work order of an article (ZULI_ORD_CLV) still being acquired, found by the
// customer's order number that the operator typed (the order's document number is that number, "/" and more).
struct ContractOrder {
  std::string description;
  std::string description2;
  std::string document_number;
  std::string document_date;  // as the office reads it: dd/mm/yyyy (read apart: an older archive holds a text)
  std::string job_number;
  std::string order_id;
  std::string unit;
  std::string quantity;  // as read, so that a NUMERIC keeps its digits

  template <class V>
  void Columns(V& v) {
    v("DESCRIZIONE_ARTICOLO", description);
    v("DESCRIZONE_ARTICOLO_2", description2);
    v("NUMERO_DOCUMENTO", document_number);
    v("NUMERO_COMMESSA", job_number);
    v("ID_ORD", order_id);
    v("UNITA_MISURA", unit);
    v("QUANTITA_DA_PRODURRE", quantity);
  }
};
std::optional<ContractOrder> FindContractOrder(db::Transaction& transaction, const std::string& article,
                                               const std::string& order_number);

// What a delivery note for a contract-work order is made of: the company's configured line, document type and
// customer, the operator, and the association of the scanned QR code (article code and the customer's order
// number).
struct ContractDeliveryNoteRequest {
  std::string line;
  std::string document_type;
  std::string customer;
  int user = 0;
  std::string qr_code;
  std::string article;
  std::string order_number;
};

// Creates a delivery note (DDT and RIGHEDDT) of the management system from the customer's contract-work order
// (ZULI_ORD_CLV and its materials), in the caller's transaction, which it never commits. Every value is bound.
class ContractDeliveryNote {
 public:
  ContractDeliveryNote(db::Transaction& transaction, DateTime now);

  // The new delivery note's id. A failure to number or to write it is an OperationError with the message for
  // the operator; what was written before a failure is the caller's to undo.
  int32_t Create(const ContractDeliveryNoteRequest& request);

 private:
  struct Customer;
  struct Header;
  Customer ReadCustomer(const std::string& code);
  Header BuildHeader(const ContractDeliveryNoteRequest& request, const Customer& customer);
  std::string GoodsAppearance(const std::string& code);
  std::string DefaultTransportReason(const std::string& document_type);
  void InsertHeader(const Header& header, const Customer& customer, const ContractDeliveryNoteRequest& request);
  void InsertRows(int32_t id, const ContractDeliveryNoteRequest& request);
  // The tools of the order that go back to the customer (its materials other than "MATERIALE").
  std::vector<DeliveryNoteRow> ReturnedTools(const std::string& order_id);

  db::Transaction& transaction_;
  DateTime now_;
};

}  // namespace varnek::production
