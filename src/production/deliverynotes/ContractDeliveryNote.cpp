/*
 * Creates a contract-work delivery note for a customer and an article inside the caller's
 * transaction: a DDT header and its RIGHEDDT rows. Create reads the customer joined with its
 * invoice holder and builds the header from "<TAG=value>" entries in the technical notes. It takes
 * the id from a generator and the number from the document numbering, then inserts the header and
 * then the rows. The rows follow a fixed sequence: article, wrapped order description, job
 * reference, returned tools, order reference and partial unloading. TagValue and WrapText are the
 * text helpers for tags and row wrapping. Numbering and insert failures surface as OperationErrors
 * whose messages carry the cause.
 */
#include "production/deliverynotes/ContractDeliveryNote.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <utility>

#include "archive/DocumentNumbering.h"
#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "db/Row.h"
#include "db/Statement.h"
#include "db/Transaction.h"

namespace varnek::production {

namespace {

// Width of description rows: WrapText counts it in UTF-8 characters, and tool rows are cut to it
// with CutText.
constexpr size_t kRowTextWidth = 50;
constexpr int kSeriesDigits = 5;
// Given only to the first description row, the one that also carries unit and quantity.
constexpr int kContractWorkVatCode = 207;

// Key passed to DocumentNumbering for the note number; the generator below gives the record id.
constexpr const char* kDeliveryNotes = "DDT";
constexpr const char* kDeliveryNoteGenerator = "IDDDTCOUNTER";

constexpr const char* kNumberingFailed = "Errore durante il calcolo del n° DDT da creare";
constexpr const char* kCreationFailed = "Fallita creazione DDT:\r";
constexpr const char* kCustomerMissing = "Cliente \"%s\" non trovato";
// Written in the note column of rows that must stay out of invoicing: the tool heading, each tool
// and the unloading line.
constexpr const char* kExcludedFromInvoice = "<ESCL. FATT.>";
constexpr const char* kJobReference = "Rif. Vs. commessa nr. ";
constexpr const char* kReturnedTools = "Attrezzature rese:";
constexpr const char* kOrderReference = "Rif. Ordine c/lavoro nr %s del %s";
constexpr const char* kPartialUnloading = "a scarico parziale Vs ddt nr XXXXXXX del XXXXXX";
constexpr const char* kCarrier = "VETTORE";
// An apostrophe of the delivery text becomes an acute accent, as the office's programs print it.
constexpr const char* kAcuteAccent = "\xC2\xB4";

// Openings looked up in the customer's technical notes. The value runs to the next ">", so
// "<PARTENZA=Depot>" gives "Depot".
constexpr const char* kTagTransportBy = "<TRASPORTO A CURA DEL=";
constexpr const char* kTagAppearance = "<ASPETTOBENI=";
constexpr const char* kTagDocumentType = "<TIPODOCUMENTO=";
constexpr const char* kTagTransportReason = "<CAUSALETRASPORTO=";
constexpr const char* kTagDeliveryNote = "<NOTECONSEGNA=";
constexpr const char* kTagDeparture = "<PARTENZA=";

// The terms a delivery note takes from the customer, or from its invoice holder when it has one.
struct CustomerTerms {
  // Each field is read through PrefixedReader, so the same column names serve both the customer's
  // own terms and the holder's.
  std::string payment, bank_code, bank, abi, cab, account, agent, carrier, port, technical_notes, protocol;

  template <class V>
  void Columns(V& v) {
    v("CODICEPAGAMENTO", payment);
    v("CODICEBANCA", bank_code);
    v("DESCRIZIONEBANCA", bank);
    v("CODICEBANCAABI", abi);
    v("CODICESPORTELLOCAB", cab);
    v("NCONTOCORRENTE", account);
    v("AGENTE", agent);
    v("VETTOREABITUALE", carrier);
    v("PORTO", port);
    v("NOTETECNICHE", technical_notes);
    v("PROTOCOLLOESAGENZIAENTRATE", protocol);
  }
};

// The end of the customer's exemption, read apart from the terms: an older archive may hold a text there.
constexpr const char* kExemptionEndColumn = "DATAFINEESENZIONE";
// The invoice holder's side of the customer's join: its columns under this prefix.
constexpr const char* kHolderPrefix = "INT_";

// Reads a record's columns under a prefix.
class PrefixedReader {
 public:
  // An empty prefix reads the customer's own columns. "INT_" reads the holder's side of the join.
  PrefixedReader(const db::Row& row, std::string prefix) : reader_(row), prefix_(std::move(prefix)) {}

  template <class T, class... Tag>
  void operator()(const char* column, T& value, Tag... tag) {
    const std::string name = prefix_ + column;
    reader_(name.c_str(), value, tag...);
  }

 private:
  db::RowReader reader_;
  std::string prefix_;
};

// The customer's delivery address (its first destination) and invoice holder, and the terms of the customer and
// of its invoice holder side by side.
std::string CustomerSql() {
  // The first destination's columns are aliased to the plain names that Customer::Columns reads.
  std::string sql =
      "SELECT A.DRAGSOC1 AS RAGSOC, A.DINDIRIZZO1 AS INDIRIZZO, A.DCAP1 AS CAP, A.DCITTA1 AS CITTA, "
      "A.DPROVINCIA1 AS PROVINCIA, A.DNAZIONE1 AS NAZIONE, A.INTESTATARIOFATTURA";
  std::vector<std::string> terms = db::ColumnNamesOf<CustomerTerms>();
  terms.emplace_back(kExemptionEndColumn);
  // Each term is selected twice, for example "A.PORTO, B.PORTO AS INT_PORTO". The left join leaves
  // the holder's side NULL when there is no holder.
  for (const std::string& column : terms) sql += fmt::format(", A.{0}, B.{0} AS {1}{0}", column, kHolderPrefix);
  return sql + " FROM CLIENTI A LEFT JOIN CLIENTI B ON A.INTESTATARIOFATTURA=B.CODICE WHERE A.CODICE=:CODICE";
}

// A material of a contract-work order (ZULI_ORD_CLV_MAT).
struct OrderMaterial {
  std::string code;
  std::string description;
  std::string unit;
  int64_t quantity = 0;

  template <class V>
  void Columns(V& v) {
    v("CODICE_MATERIALE", code);
    v("DESCRIZIONE_MATERIALE", description);
    v("UNITA_MISURA", unit);
    v("QUANTITA_MATERIALE", quantity);
  }
};

// The description of a goods appearance (ASPETTO).
struct GoodsAppearanceRow {
  std::string description;

  template <class V>
  void Columns(V& v) {
    v("DESCRIZIONE", description);
  }
};

// The default transport reason of a document type (TIPIDOC).
struct DocumentTypeRow {
  std::string transport_reason;

  template <class V>
  void Columns(V& v) {
    v("CAUTRASDEF", transport_reason);
  }
};

// A delivery note's header (DDT). What the note does not set is written as NULL; the flags the office sets
// later start at 0, and the texts the office looks the note up by are written also when empty.
struct DeliveryNoteHeaderRow {
  int32_t id = 0;
  std::string line;
  DateTime date;
  std::string number;
  std::string customer_code;
  std::string name, address, postcode, city, province, country;
  std::string transport_reason;
  DateTime transport_start;
  DateTime transport_start_time;
  std::string transport_by, carrier, port;
  double weight = 0;
  int32_t packages = 0;
  std::string appearance;
  double transport_costs = 0;
  double packing_costs = 0;
  std::string note, departure;
  int32_t invoiced = 0, printed = 0, unloaded = 0;
  std::string document_type;
  std::string invoice_holder;
  int32_t third_party_status = 0;
  int32_t exemption_notes = 0;
  std::string payment, bank_code, bank, abi, cab, account, agent;
  int32_t user = 0;
  std::string info1;
  std::string qr_code;
  std::string protocol;
  std::string series;

  template <class V>
  void Columns(V& v) {
    v("ID", id, db::kKeyColumn);
    v("LINEA", line);
    v("DATADOCUMENTO", date, db::kDateColumn);
    v("NDOCUMENTO", number);
    v("CODICECLIENTE", customer_code);
    v("RAGSOCDEST", name);
    v("INDIRIZZODEST", address);
    v("CAPDEST", postcode);
    v("CITTADEST", city);
    v("PROVINCIADEST", province);
    v("NAZIONEDEST", country);
    v("CAUSALETRASPORTO", transport_reason);
    v("DATAINIZIOTRASP", transport_start, db::kDateColumn);
    v("ORAINIZIOTRASP", transport_start_time);
    v("TRASPORTOACURA", transport_by);
    v("VETTORE", carrier);
    v("PORTO", port);
    v("PESO", weight);
    v("COLLI", packages);
    v("ASPETTOBENI", appearance);
    v("SPESETRASPORTO", transport_costs);
    v("SPESEIMBALLO", packing_costs);
    v("NOTE", note);
    v("LUOGODIPARTENZA", departure);
    v("FATTURATO", invoiced, db::kAlwaysWritten);
    v("STAMPATO", printed, db::kAlwaysWritten);
    v("SCARICATO", unloaded, db::kAlwaysWritten);
    v("TIPODOCUMENTO", document_type);
    v("CODICEINTESTATARIOFATT", invoice_holder);
    v("STATOCONTOTERZI", third_party_status, db::kAlwaysWritten);
    v("GENERARENOTEESENZIONE", exemption_notes, db::kAlwaysWritten);
    v("CODICEPAGAMENTO", payment);
    v("CODICEBANCA", bank_code);
    v("BANCA", bank);
    v("CODICEBANCAABI", abi);
    v("CODICESPORTELLOCAB", cab);
    v("NCONTOCORRENTE", account);
    v("AGENTE", agent);
    v("OPERATORE", user);
    v("INFO1", info1);
    v("INFO3", qr_code);
    v("PROTOCOLLOESAGENZIAENTRATE", protocol);
    v("SERDOC", series);
  }

  // Binds the columns, and again those the office looks the note up by, so that an empty one is written as such.
  void BindTo(db::Statement& insert) {
    db::BindColumns(insert, *this);
    insert.Bind("NDOCUMENTO", number).Bind("CODICECLIENTE", customer_code).Bind("TIPODOCUMENTO", document_type);
    insert.Bind("INFO3", qr_code).Bind("SERDOC", series);
  }
};

// The date of the order is read apart from its record: an older archive holds a text there.
constexpr const char* kOrderDateColumn = "DATA_DOCUMENTO";
// Takes one order of the article in status ACQUISIZIONE whose document number is the requested
// number followed by "/". The date column is appended separately so it can be read as text.
const std::string kSqlOrder = "SELECT FIRST 1 " + db::SelectList(db::ColumnNamesOf<ContractOrder>()) + ", " +
                              kOrderDateColumn +
                              " FROM ZULI_ORD_CLV WHERE CODICE_ARTICOLO=:CODICE_ARTICOLO AND "
                              "STATUS='ACQUISIZIONE' AND NUMERO_DOCUMENTO LIKE :MODELLO";
// Every material whose TIPO is not 'MATERIALE' becomes a returned-tool row.
const std::string kSqlMaterials = "SELECT " + db::SelectList(db::ColumnNamesOf<OrderMaterial>()) +
                                  " FROM ZULI_ORD_CLV_MAT WHERE ID_ORD=:ID_ORD AND TIPO<>'MATERIALE'";
const std::string kSqlAppearance =
    "SELECT " + db::SelectList(db::ColumnNamesOf<GoodsAppearanceRow>()) + " FROM ASPETTO WHERE CODICE=:CODICE";
const std::string kSqlTransportReason = "SELECT " + db::SelectList(db::ColumnNamesOf<DocumentTypeRow>()) +
                                        " FROM TIPIDOC WHERE TIPODOCUMENTO=:TIPODOCUMENTO";
// The insert statements are built once, at static initialisation, from the same column lists the
// records bind.
const std::string kSqlHeader = db::InsertSql("DDT", db::ColumnNamesOf<DeliveryNoteHeaderRow>());
const std::string kSqlRow = db::InsertSql("RIGHEDDT", db::ColumnNamesOf<DeliveryNoteRow>());

// The first row of a one-row look-up, or the record's initial value when there is none.
template <class R>
R FirstOrEmpty(db::Statement& query) {
  // Only the first row is read. With no row, the default record comes back, so the lookups yield
  // an empty text.
  R record;
  if (query.FindFirst()) db::ReadColumns(query.Current(), record);
  return record;
}

// One character of a UTF-8 text: a lead byte and its continuation bytes (a stray byte counts as one).
std::vector<std::string_view> Characters(std::string_view text) {
  // A piece ends before each byte that is not of the form 10xxxxxx. For example, "aé" (bytes 61 C3
  // A9) gives "a" and "é". An empty text gives no pieces.
  std::vector<std::string_view> characters;
  size_t start = 0;
  for (size_t i = 1; i <= text.size(); ++i) {
    if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      characters.push_back(text.substr(start, i - start));
      start = i;
    }
  }
  return characters;
}

// The lines of one paragraph (a text without line breaks).
void WrapParagraph(std::string_view paragraph, size_t width, std::vector<std::string>& lines) {
  // Each step takes the run of blanks before the next word together with the word. If both fit on
  // the current line, or the line is empty, they are appended. Otherwise the line is emitted and
  // the word starts the next line without its blanks.
  std::vector<std::string_view> chars = Characters(paragraph);
  std::string line;
  size_t count = 0;
  auto emit = [&] {
    lines.push_back(line);
    line.clear();
    count = 0;
  };
  // A word longer than the width is split here. With width 3, "abcdef" gives "abc" and "def".
  auto append = [&](size_t from, size_t to) {  // characters [from, to), cut at the width
    for (size_t i = from; i < to; ++i) {
      if (count == width) emit();
      line += chars[i];
      ++count;
    }
  };
  size_t i = 0;
  while (i < chars.size()) {
    size_t word = i;
    while (word < chars.size() && chars[word] == " ") ++word;
    size_t end = word;
    while (end < chars.size() && chars[end] != " ") ++end;
    // Worked case with width 5 and "ab cdef": "ab" fits; then " cdef" needs 5 more, 2+5 > 5, so
    // "ab" is emitted and "cdef" starts a new line.
    if (count + (end - i) <= width || count == 0) {
      append(i, end);
    } else {
      emit();  // the blanks where the line is cut are dropped
      append(word, end);
    }
    i = end;
  }
  // The final partial line is emitted. An empty paragraph still yields one empty line, so blank
  // lines between breaks are kept.
  if (count > 0 || lines.empty() || paragraph.empty()) emit();
}

std::string DateAsOfficeText(const db::FieldValue& value) {
  using K = db::FieldValue::Kind;
  // A non-date value is passed through as its stored text. A date is written day/month/year, zero
  // padded to 2/2/4 digits.
  if (value.kind != K::kDate && value.kind != K::kDateTime) return db::Row::ToString(value);
  int year, month, day, hour, minute, second, ms;
  value.date_time.ToParts(year, month, day, hour, minute, second, ms);
  return fmt::format("{:02}/{:02}/{:04}", day, month, year);
}

// A date column that may hold no date (or, in an older archive, a text that is not one).
DeliveryNoteRow TextRow(std::string description, std::string note = {}) {
  // A row carrying only a description and an optional note; every other field keeps its default.
  DeliveryNoteRow row;
  row.description = std::move(description);
  row.note = std::move(note);
  return row;
}

// A value that cannot be read as a date gives a zero DateTime, which BuildHeader treats as no
// exemption.
DateTime DateOrZero(const db::Row& row, std::string_view column) {
  try {
    return row.AsDateTime(column);
  } catch (const DatabaseError&) {
    return {};
  }
}

}  // namespace

// Only the first occurrence of the opening counts. Without a closing ">" the tag is absent.
// "<PORTO=>" is present with an empty value.
std::optional<std::string> TagValue(std::string_view notes, std::string_view opening) {
  size_t start = notes.find(opening);
  if (start == std::string_view::npos) return std::nullopt;
  start += opening.size();
  size_t end = notes.find('>', start);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(notes.substr(start, end - start));
}

std::vector<std::string> WrapText(std::string_view text, size_t width) {
  // CRLF and lone CR become line breaks, while a lone LF is dropped. For example, "a\r\nb\nc"
  // becomes "a" and "bc".
  std::string normal = ReplaceAll(ReplaceAll(ReplaceAll(text, "\r\n", "\r"), "\n", ""), "\r", "\n");
  std::vector<std::string> lines;
  // An empty text gives no lines at all. "a\r\rb" instead gives three lines with an empty middle
  // one.
  if (normal.empty()) return lines;
  size_t start = 0;
  while (true) {
    size_t end = normal.find('\n', start);
    std::vector<std::string> paragraph;
    WrapParagraph(std::string_view(normal).substr(start, end == std::string::npos ? end : end - start), width,
                  paragraph);
    lines.insert(lines.end(), paragraph.begin(), paragraph.end());
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

std::optional<ContractOrder> FindContractOrder(db::Transaction& transaction, const std::string& article,
                                               const std::string& order_number) {
  db::Statement query(transaction, kSqlOrder);
  // An order number "123" becomes the pattern "123/%".
  query.Bind("CODICE_ARTICOLO", article).Bind("MODELLO", order_number + "/%");
  if (!query.FindFirst()) return std::nullopt;
  ContractOrder order;
  db::ReadColumns(query.Current(), order);
  // The date is read through DateAsOfficeText so that an archive holding a text there still works.
  order.document_date = DateAsOfficeText(query.Current().Value(kOrderDateColumn));
  return order;
}

// ---------------------------------------------------------------------------------------------------------------

struct ContractDeliveryNote::Customer {
  // The address fields and the invoice holder come from CustomerSql's aliases. Terms and exemption
  // end are read separately, in ReadCustomer.
  std::string name, address, postcode, city, province, country, invoice_holder;
  CustomerTerms terms;
  DateTime exemption_end;

  template <class V>
  void Columns(V& v) {
    v("RAGSOC", name);
    v("INDIRIZZO", address);
    v("CAP", postcode);
    v("CITTA", city);
    v("PROVINCIA", province);
    v("NAZIONE", country);
    v("INTESTATARIOFATTURA", invoice_holder);
  }
};

struct ContractDeliveryNote::Header {
  int32_t id = 0;
  std::string number;
  std::string customer_code;
  std::string transport_reason, transport_by, appearance, note, departure, document_type;
  bool exemption = false;
  std::string series;
};

ContractDeliveryNote::ContractDeliveryNote(db::Transaction& transaction, DateTime now)
    : transaction_(transaction), now_(now) {}

ContractDeliveryNote::Customer ContractDeliveryNote::ReadCustomer(const std::string& code) {
  db::Statement query(transaction_, CustomerSql());
  query.Bind("CODICE", code);
  // The missing-customer message also starts with the creation-failure prefix.
  if (!query.FindFirst()) throw OperationError(kCreationFailed + fmt::sprintf(kCustomerMissing, code));
  const db::Row& row = query.Current();
  Customer customer;
  db::ReadColumns(row, customer);
  // With an invoice holder, payment, bank, transport and exemption are the holder's.
  const std::string prefix = customer.invoice_holder.empty() ? "" : kHolderPrefix;
  PrefixedReader terms(row, prefix);
  customer.terms.Columns(terms);
  // The exemption end uses the same prefix as the terms, so it is the holder's when there is one.
  customer.exemption_end = DateOrZero(row, prefix + kExemptionEndColumn);
  return customer;
}

std::string ContractDeliveryNote::GoodsAppearance(const std::string& code) {
  db::Statement query(transaction_, kSqlAppearance);
  query.Bind("CODICE", code);
  return FirstOrEmpty<GoodsAppearanceRow>(query).description;
}

std::string ContractDeliveryNote::DefaultTransportReason(const std::string& document_type) {
  db::Statement query(transaction_, kSqlTransportReason);
  query.Bind("TIPODOCUMENTO", document_type);
  return FirstOrEmpty<DocumentTypeRow>(query).transport_reason;
}

ContractDeliveryNote::Header ContractDeliveryNote::BuildHeader(const ContractDeliveryNoteRequest& request,
                                                               const Customer& customer) {
  const std::string& tags = customer.terms.technical_notes;
  Header header;
  header.customer_code = request.customer;
  // A customer with a habitual carrier defaults to "VETTORE". The tag, when present, overrides it
  // upper-cased.
  header.transport_by = customer.terms.carrier.empty() ? "" : kCarrier;
  if (auto by = TagValue(tags, kTagTransportBy)) header.transport_by = UpperText(*by);
  if (auto code = TagValue(tags, kTagAppearance)) header.appearance = GoodsAppearance(*code);
  // The document type must be set before the reason, because the default reason is looked up for
  // this type.
  header.document_type = TagValue(tags, kTagDocumentType).value_or(request.document_type);
  auto reason = TagValue(tags, kTagTransportReason);
  // A tag present but empty still wins over the TIPIDOC default.
  header.transport_reason = reason ? *reason : DefaultTransportReason(header.document_type);
  header.note = ReplaceQuotes(UpperText(TagValue(tags, kTagDeliveryNote).value_or("")), kAcuteAccent);
  header.departure = TagValue(tags, kTagDeparture).value_or("");
  // A declaration of intent exempts the customer until its end date: the exemption notes belong on the
  // document while that date has not passed.
  header.exemption =
      !customer.terms.protocol.empty() && !customer.exemption_end.IsZero() && customer.exemption_end >= now_.DateOnly();
  return header;
}

int32_t ContractDeliveryNote::Create(const ContractDeliveryNoteRequest& request) {
  Customer customer = ReadCustomer(request.customer);
  db::Statement next_id(transaction_, fmt::format("SELECT GEN_ID({},1) FROM RDB$DATABASE", kDeliveryNoteGenerator));
  Header header = BuildHeader(request, customer);
  // The id is taken before numbering, and a numbering failure is reported with its cause on a new
  // line.
  header.id = static_cast<int32_t>(db::NextGeneratorValue(next_id));
  try {
    header.number = archive::DocumentNumbering(transaction_, kDeliveryNotes, now_).Next(request.line);
  } catch (const Error& failure) {
    throw OperationError(std::string(kNumberingFailed) + "\r\n" + failure.what());
  }
  // The series is the line code followed by the id padded to kSeriesDigits digits.
  header.series = request.line + archive::ZeroPadded(header.id, kSeriesDigits);
  try {
    // The header is inserted before the rows. A database error in either becomes an OperationError
    // with the creation prefix.
    InsertHeader(header, customer, request);
    InsertRows(header.id, request);
  } catch (const DatabaseError& failure) {
    throw OperationError(kCreationFailed + std::string(failure.what()));
  }
  return header.id;
}

void ContractDeliveryNote::InsertHeader(const Header& header, const Customer& customer,
                                        const ContractDeliveryNoteRequest& request) {
  DeliveryNoteHeaderRow row;
  row.id = header.id;
  row.line = request.line;
  row.date = now_.DateOnly();
  row.number = header.number;
  row.customer_code = header.customer_code;
  row.name = customer.name;
  row.address = customer.address;
  row.postcode = customer.postcode;
  row.city = customer.city;
  row.province = customer.province;
  row.country = customer.country;
  row.transport_reason = header.transport_reason;
  row.transport_by = header.transport_by;
  row.carrier = customer.terms.carrier;
  row.port = customer.terms.port;
  row.appearance = header.appearance;
  row.note = header.note;
  row.departure = header.departure;
  row.document_type = header.document_type;
  row.invoice_holder = customer.invoice_holder;
  row.exemption_notes = header.exemption ? 1 : 0;
  row.payment = customer.terms.payment;
  row.bank_code = customer.terms.bank_code;
  row.bank = customer.terms.bank;
  row.abi = customer.terms.abi;
  row.cab = customer.terms.cab;
  row.account = customer.terms.account;
  row.agent = customer.terms.agent;
  row.user = request.user;
  row.qr_code = request.qr_code;
  // The protocol is written only when the exemption holds, matching the exemption-notes flag
  // above.
  row.protocol = header.exemption ? customer.terms.protocol : std::string();
  row.series = header.series;
  db::Statement insert(transaction_, kSqlHeader);
  row.BindTo(insert);
  insert.Execute();
}

void ContractDeliveryNote::InsertRows(int32_t id, const ContractDeliveryNoteRequest& request) {
  // One statement is reused for every row. Row numbers start at 1 and follow the order of the
  // write calls.
  db::Statement insert(transaction_, kSqlRow);
  int32_t row_number = 1;
  auto write = [&](DeliveryNoteRow row) {
    row.document_id = id;
    row.row_number = row_number++;
    db::BindColumns(insert, row);
    insert.Execute();
  };
  write(TextRow(request.article));

  // When no order matches, a default ContractOrder is used, so every row is still written with
  // empty order texts.
  ContractOrder order =
      FindContractOrder(transaction_, request.article, request.order_number).value_or(ContractOrder{});
  bool first = true;
  // Only the first wrapped line carries unit, quantity and VAT code. An empty description gives no
  // lines, so no row carries the quantity.
  for (const std::string& line : WrapText(Trim(order.description), kRowTextWidth)) {
    DeliveryNoteRow row = TextRow(line);
    if (first) {
      row.unit = order.unit;
      row.quantity = order.quantity;
      row.vat_code = kContractWorkVatCode;
      first = false;
    }
    write(row);
  }
  write(TextRow(kJobReference + order.job_number));
  write(TextRow(kReturnedTools, kExcludedFromInvoice));
  // The tools come between their heading and the order reference.
  for (const DeliveryNoteRow& tool : ReturnedTools(order.order_id)) write(tool);
  write(TextRow(fmt::sprintf(kOrderReference, order.document_number, order.document_date)));
  write(TextRow(kPartialUnloading, kExcludedFromInvoice));
}

std::vector<DeliveryNoteRow> ContractDeliveryNote::ReturnedTools(const std::string& order_id) {
  db::Statement materials(transaction_, kSqlMaterials);
  materials.Bind("ID_ORD", order_id);
  std::vector<DeliveryNoteRow> tools;
  materials.Execute();
  while (materials.Fetch()) {
    OrderMaterial material;
    db::ReadColumns(materials.Current(), material);
    // The text is "unit quantity description", for example "PZ 3 Die", cut to the row width. The
    // material code goes on the row's article code.
    std::string text = fmt::format("{} {} {}", material.unit, material.quantity, material.description);
    DeliveryNoteRow tool = TextRow(db::CutText(text, kRowTextWidth), kExcludedFromInvoice);
    tool.article_code = material.code;
    tools.push_back(std::move(tool));
  }
  return tools;
}

}  // namespace varnek::production
