/*
 * Creates a contract-work delivery note inside the caller's transaction, committing nothing
 * itself. Create reads the customer, builds the header from tags in the customer's technical
 * notes, draws an id from a generator and a number from the document numbering, then inserts the
 * DDT header and its RIGHEDDT rows. Payment, bank and transport details come from the invoice
 * holder when the customer has one. The rows are text built from the request's article and the
 * first matching contract-work order: its description wrapped to 50 characters, job and order
 * references, and the order's returned tools. Failures are raised as OperationError under a fixed
 * message prefix.
 */
#include "production/ContractDeliveryNote.h"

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

// Width in characters of a row's text, used both when wrapping the order description and when
// cutting a tool's line.
constexpr size_t kRowTextWidth = 50;
// Digits of the zero-padded id in the series text; Create places the line in front of it.
constexpr int kSeriesDigits = 5;
// VAT code written only on the first description row, the one that carries unit and quantity.
constexpr int kContractWorkVatCode = 207;

constexpr const char* kDeliveryNotes = "DDT";
// Firebird generator read with GEN_ID(...,1) against RDB$DATABASE; each call increments it.
constexpr const char* kDeliveryNoteGenerator = "IDDDTCOUNTER";

constexpr const char* kNumberingFailed = "Errore durante il calcolo del n° DDT da creare";
constexpr const char* kCreationFailed = "Fallita creazione DDT:\r";
constexpr const char* kCustomerMissing = "Cliente \"%s\" non trovato";
constexpr const char* kExcludedFromInvoice = "<ESCL. FATT.>";
constexpr const char* kJobReference = "Rif. Vs. commessa nr. ";
constexpr const char* kReturnedTools = "Attrezzature rese:";
constexpr const char* kOrderReference = "Rif. Ordine c/lavoro nr %s del %s";
constexpr const char* kPartialUnloading = "a scarico parziale Vs ddt nr XXXXXXX del XXXXXX";
constexpr const char* kCarrier = "VETTORE";
// An apostrophe of the delivery text becomes an acute accent, as the office's programs print it.
constexpr const char* kAcuteAccent = "\xC2\xB4";

// Openings of the tags that BuildHeader looks for in the customer's technical notes; TagValue
// reads each one up to the next '>'.
constexpr const char* kTagTransportBy = "<TRASPORTO A CURA DEL=";
constexpr const char* kTagAppearance = "<ASPETTOBENI=";
constexpr const char* kTagDocumentType = "<TIPODOCUMENTO=";
constexpr const char* kTagTransportReason = "<CAUSALETRASPORTO=";
constexpr const char* kTagDeliveryNote = "<NOTECONSEGNA=";
constexpr const char* kTagDeparture = "<PARTENZA=";

// The customer's own columns, and those that come from its invoice holder when it has one (the INT_ columns).
constexpr const char* kHolderColumns[] = {
    "CODICEPAGAMENTO",   "CODICEBANCA",  "DESCRIZIONEBANCA",          "CODICEBANCAABI", "CODICESPORTELLOCAB",
    "NCONTOCORRENTE",    "AGENTE",       "VETTOREABITUALE",           "PORTO",          "NUMPROTINTLETTESIVA",
    "DATAFINEESENZIONE", "NOTETECNICHE", "PROTOCOLLOESAGENZIAENTRATE"};

// Builds one query whose columns come in pairs, the customer's own and its holder's. For PORTO the
// pair is ", A.PORTO, B.PORTO AS INT_PORTO". The LEFT JOIN keeps the customer's row when it has no
// invoice holder.
std::string CustomerSql() {
  std::string sql =
      "SELECT A.DRAGSOC1 AS RAGSOC, A.DINDIRIZZO1 AS INDIRIZZO, A.DCAP1 AS CAP, A.DCITTA1 AS CITTA, "
      "A.DPROVINCIA1 AS PROVINCIA, A.DNAZIONE1 AS NAZIONE, A.INTESTATARIOFATTURA";
  for (const char* column : kHolderColumns) sql += fmt::format(", A.{0}, B.{0} AS INT_{0}", column);
  return sql + " FROM CLIENTI A LEFT JOIN CLIENTI B ON A.INTESTATARIOFATTURA=B.CODICE WHERE A.CODICE=:CODICE";
}

// FIRST 1 keeps a single order row. The LIKE pattern is the order number followed by "/%", so
// order 123 matches 123/1 but not 1234/1. Only orders in status ACQUISIZIONE are considered.
constexpr const char* kSqlOrder =
    "SELECT FIRST 1 DESCRIZIONE_ARTICOLO, DESCRIZONE_ARTICOLO_2, NUMERO_DOCUMENTO, DATA_DOCUMENTO, NUMERO_COMMESSA, "
    "ID_ORD, UNITA_MISURA, QUANTITA_DA_PRODURRE FROM ZULI_ORD_CLV WHERE CODICE_ARTICOLO=:CODICE_ARTICOLO AND "
    "STATUS='ACQUISIZIONE' AND NUMERO_DOCUMENTO LIKE :MODELLO";
// The order's material rows whose TIPO is not MATERIALE; under SQL comparison, rows with a NULL
// TIPO are excluded as well. These are listed as returned tools.
constexpr const char* kSqlMaterials =
    "SELECT CODICE_MATERIALE, DESCRIZIONE_MATERIALE, UNITA_MISURA, QUANTITA_MATERIALE FROM ZULI_ORD_CLV_MAT "
    "WHERE ID_ORD=:ID_ORD AND TIPO<>'MATERIALE'";
constexpr const char* kSqlAppearance = "SELECT DESCRIZIONE FROM ASPETTO WHERE CODICE=:CODICE";
constexpr const char* kSqlTransportReason = "SELECT CAUTRASDEF FROM TIPIDOC WHERE TIPODOCUMENTO=:TIPODOCUMENTO";
// The new note is written with fixed values: invoiced, printed, unloaded and third-party status 0.
// Transport start, weight, packages, costs and INFO1 are left NULL.
constexpr const char* kSqlHeader =
    "INSERT INTO DDT(ID, LINEA, DATADOCUMENTO, NDOCUMENTO, CODICECLIENTE, RAGSOCDEST, INDIRIZZODEST, CAPDEST, "
    "CITTADEST, PROVINCIADEST, NAZIONEDEST, CAUSALETRASPORTO, DATAINIZIOTRASP, ORAINIZIOTRASP, TRASPORTOACURA, "
    "VETTORE, PORTO, PESO, COLLI, ASPETTOBENI, SPESETRASPORTO, SPESEIMBALLO, NOTE, LUOGODIPARTENZA, FATTURATO, "
    "STAMPATO, SCARICATO, TIPODOCUMENTO, CODICEINTESTATARIOFATT, STATOCONTOTERZI, GENERARENOTEESENZIONE, "
    "CODICEPAGAMENTO, CODICEBANCA, BANCA, CODICEBANCAABI, CODICESPORTELLOCAB, NCONTOCORRENTE, AGENTE, OPERATORE, "
    "INFO1, INFO3, PROTOCOLLOESAGENZIAENTRATE, SERDOC) "
    "VALUES(:ID, :LINEA, :DATADOCUMENTO, :NDOCUMENTO, :CODICECLIENTE, :RAGSOCDEST, :INDIRIZZODEST, :CAPDEST, "
    ":CITTADEST, :PROVINCIADEST, :NAZIONEDEST, :CAUSALETRASPORTO, NULL, NULL, :TRASPORTOACURA, :VETTORE, :PORTO, "
    "NULL, NULL, :ASPETTOBENI, NULL, NULL, :NOTE, :LUOGODIPARTENZA, 0, 0, 0, :TIPODOCUMENTO, "
    ":CODICEINTESTATARIOFATT, 0, :GENERARENOTEESENZIONE, :CODICEPAGAMENTO, :CODICEBANCA, :BANCA, :CODICEBANCAABI, "
    ":CODICESPORTELLOCAB, :NCONTOCORRENTE, :AGENTE, :OPERATORE, NULL, :INFO3, :PROTOCOLLOESAGENZIAENTRATE, :SERDOC)";
// Price and amount are always NULL: the rows are descriptive text, not priced lines.
constexpr const char* kSqlRow =
    "INSERT INTO RIGHEDDT(CODICEDOCUMENTO, NRIGA, CODICEARTICOLO, DESCRIZIONE, UDM, QUANTITAINCIFRE, PREZZOUNITARIO, "
    "IMPORTO, NOTE, CODIVA) VALUES(:CODICEDOCUMENTO, :NRIGA, :CODICEARTICOLO, :DESCRIZIONE, :UDM, :QUANTITAINCIFRE, "
    "NULL, NULL, :NOTE, :CODIVA)";

// One character of a UTF-8 text: a lead byte and its continuation bytes (a stray byte counts as one).
std::vector<std::string_view> Characters(std::string_view text) {
  // A new character starts at every byte whose top two bits are not 10. For the bytes of "aé", the
  // split is "a" and the two bytes of "é". An empty text gives no characters.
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
  // Works in characters, not bytes, so a multi-byte letter is never split and counts once toward
  // the width.
  std::vector<std::string_view> chars = Characters(paragraph);
  std::string line;
  size_t count = 0;
  auto emit = [&] {
    lines.push_back(line);
    line.clear();
    count = 0;
  };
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
    // A segment stays on the current line when it fits, or when the line is empty. With width 10,
    // "abc defghij" gives "abc", then " defghij" (8 more) would reach 11, so the line breaks and
    // "defghij" starts the next one.
    if (count + (end - i) <= width || count == 0) {
      append(i, end);
    } else {
      // On an empty line, append cuts a word longer than the width: "abcdefghijkl" at width 5
      // becomes "abcde", "fghij" and "kl".
      emit();  // the blanks where the line is cut are dropped
      append(word, end);
    }
    i = end;
  }
  // An empty paragraph still yields one empty line, so the blank lines of the text are kept.
  if (count > 0 || lines.empty() || paragraph.empty()) emit();
}

// Dates and timestamps become day/month/year, each zero-padded and the year to four digits; any
// other kind of value is passed through Row::ToString.
std::string DateAsOfficeText(const db::FieldValue& value) {
  using K = db::FieldValue::Kind;
  if (value.kind != K::kDate && value.kind != K::kDateTime) return db::Row::ToString(value);
  int year, month, day, hour, minute, second, ms;
  value.date_time.ToParts(year, month, day, hour, minute, second, ms);
  return fmt::format("{:02}/{:02}/{:04}", day, month, year);
}

// A date column that may hold no date (or, in an older archive, a text that is not one).
DeliveryNoteRow TextRow(std::string description, std::string note = {}) {
  // A row with only text and a note; the caller fills the article code, unit, quantity and VAT
  // code when they apply.
  DeliveryNoteRow row;
  row.description = std::move(description);
  row.note = std::move(note);
  return row;
}

// A column that cannot be read as a date gives a default DateTime rather than a failure, and the
// exemption test then rejects it through IsZero.
DateTime DateOrZero(const db::Row& row, std::string_view column) {
  try {
    return row.AsDateTime(column);
  } catch (const DatabaseError&) {
    return {};
  }
}

}  // namespace

// Only the first occurrence of the opening counts. With notes "<PARTENZA=Milano>" and opening
// "<PARTENZA=", the value is "Milano". An opening without a later '>' gives no value. A present
// but empty tag gives an empty text, not nullopt, so it still overrides the defaults that callers
// pass to value_or.
std::optional<std::string> TagValue(std::string_view notes, std::string_view opening) {
  size_t start = notes.find(opening);
  if (start == std::string_view::npos) return std::nullopt;
  start += opening.size();
  size_t end = notes.find('>', start);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(notes.substr(start, end - start));
}

std::vector<std::string> WrapText(std::string_view text, size_t width) {
  // Line breaks are normalised in order: CRLF becomes CR, a lone LF is removed, and then every CR
  // becomes a line break. So "A\r\nB\nC\rD" is read as the three paragraphs "A", "BC" and "D".
  std::string normal = ReplaceAll(ReplaceAll(ReplaceAll(text, "\r\n", "\r"), "\n", ""), "\r", "\n");
  std::vector<std::string> lines;
  // A text that is empty after normalising produces no lines at all, not one empty line.
  if (normal.empty()) return lines;
  size_t start = 0;
  while (true) {
    size_t end = normal.find('\n', start);
    std::vector<std::string> paragraph;
    // When no further break is found, the substring takes the rest of the text as the last
    // paragraph.
    WrapParagraph(std::string_view(normal).substr(start, end == std::string::npos ? end : end - start), width,
                  paragraph);
    lines.insert(lines.end(), paragraph.begin(), paragraph.end());
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Returns nullopt when no order matches. The date is returned already formatted for the row text.
std::optional<ContractOrder> FindContractOrder(db::Transaction& transaction, const std::string& article,
                                               const std::string& order_number) {
  db::Statement query(transaction, kSqlOrder);
  query.Bind("CODICE_ARTICOLO", article).Bind("MODELLO", order_number + "/%");
  if (!query.FindFirst()) return std::nullopt;
  const db::Row& row = query.Current();
  ContractOrder order;
  order.description = row.AsString("DESCRIZIONE_ARTICOLO");
  order.description2 = row.AsString("DESCRIZONE_ARTICOLO_2");
  order.document_number = row.AsString("NUMERO_DOCUMENTO");
  order.document_date = DateAsOfficeText(row.Value("DATA_DOCUMENTO"));
  order.job_number = row.AsString("NUMERO_COMMESSA");
  order.order_id = row.AsString("ID_ORD");
  order.unit = row.AsString("UNITA_MISURA");
  order.quantity = row.AsString("QUANTITA_DA_PRODURRE");
  return order;
}

// ---------------------------------------------------------------------------------------------------------------

struct ContractDeliveryNote::Customer {
  std::string name, address, postcode, city, province, country, invoice_holder;
  std::string carrier, port, payment, bank_code, bank, abi, cab, account, agent, technical_notes, protocol;
  DateTime exemption_end;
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

// Name, address and location always come from the customer itself; only the columns listed in
// kHolderColumns switch to the holder's INT_ copies.
ContractDeliveryNote::Customer ContractDeliveryNote::ReadCustomer(const std::string& code) {
  db::Statement query(transaction_, CustomerSql());
  query.Bind("CODICE", code);
  // A missing customer stops creation before the generator is read, so no id is consumed.
  if (!query.FindFirst()) throw OperationError(kCreationFailed + fmt::sprintf(kCustomerMissing, code));
  const db::Row& row = query.Current();
  Customer customer;
  customer.name = row.AsString("RAGSOC");
  customer.address = row.AsString("INDIRIZZO");
  customer.postcode = row.AsString("CAP");
  customer.city = row.AsString("CITTA");
  customer.province = row.AsString("PROVINCIA");
  customer.country = row.AsString("NAZIONE");
  customer.invoice_holder = row.AsString("INTESTATARIOFATTURA");
  // With an invoice holder, payment, bank, transport and exemption are the holder's.
  std::string prefix = customer.invoice_holder.empty() ? "" : "INT_";
  auto value = [&](const char* column) { return row.AsString(prefix + column); };
  customer.carrier = value("VETTOREABITUALE");
  customer.port = value("PORTO");
  customer.payment = value("CODICEPAGAMENTO");
  customer.bank_code = value("CODICEBANCA");
  customer.bank = value("DESCRIZIONEBANCA");
  customer.abi = value("CODICEBANCAABI");
  customer.cab = value("CODICESPORTELLOCAB");
  customer.account = value("NCONTOCORRENTE");
  customer.agent = value("AGENTE");
  customer.technical_notes = value("NOTETECNICHE");
  customer.protocol = value("PROTOCOLLOESAGENZIAENTRATE");
  // Read through DateOrZero because this column may hold no readable date.
  customer.exemption_end = DateOrZero(row, prefix + "DATAFINEESENZIONE");
  return customer;
}

std::string ContractDeliveryNote::GoodsAppearance(const std::string& code) {
  db::Statement query(transaction_, kSqlAppearance);
  query.Bind("CODICE", code);
  return query.FindFirst() ? query.Current().AsString("DESCRIZIONE") : std::string();
}

std::string ContractDeliveryNote::DefaultTransportReason(const std::string& document_type) {
  db::Statement query(transaction_, kSqlTransportReason);
  query.Bind("TIPODOCUMENTO", document_type);
  return query.FindFirst() ? query.Current().AsString("CAUTRASDEF") : std::string();
}

// Each tag of the technical notes overrides a default; without tags, the header follows the
// customer's carrier and the request.
ContractDeliveryNote::Header ContractDeliveryNote::BuildHeader(const ContractDeliveryNoteRequest& request,
                                                               const Customer& customer) {
  const std::string& tags = customer.technical_notes;
  Header header;
  header.customer_code = request.customer;
  // The transport is marked as by the carrier only when the customer (or its holder) has a usual
  // carrier; a tag replaces this with its own text, in upper case.
  header.transport_by = customer.carrier.empty() ? "" : kCarrier;
  if (auto by = TagValue(tags, kTagTransportBy)) header.transport_by = UpperText(*by);
  // Without the tag, or when its code is not found in ASPETTO, the appearance is empty.
  if (auto code = TagValue(tags, kTagAppearance)) header.appearance = GoodsAppearance(*code);
  header.document_type = TagValue(tags, kTagDocumentType).value_or(request.document_type);
  auto reason = TagValue(tags, kTagTransportReason);
  // The default reason is looked up for the document type chosen above, so a document-type tag
  // also changes the default reason.
  header.transport_reason = reason ? *reason : DefaultTransportReason(header.document_type);
  // The delivery note is upper-cased, and its apostrophes are replaced by kAcuteAccent.
  header.note = ReplaceQuotes(UpperText(TagValue(tags, kTagDeliveryNote).value_or("")), kAcuteAccent);
  header.departure = TagValue(tags, kTagDeparture).value_or("");
  // A declaration of intent exempts the customer until its end date: the exemption notes belong on the
  // document while that date has not passed.
  header.exemption =
      !customer.protocol.empty() && !customer.exemption_end.IsZero() && customer.exemption_end >= now_.DateOnly();
  return header;
}

// Steps run in a fixed order: customer, header, id, number, then the inserts. Each failure throws,
// and nothing is committed here.
int32_t ContractDeliveryNote::Create(const ContractDeliveryNoteRequest& request) {
  Customer customer = ReadCustomer(request.customer);
  db::Statement next_id(transaction_, fmt::format("SELECT GEN_ID({},1) FROM RDB$DATABASE", kDeliveryNoteGenerator));
  Header header = BuildHeader(request, customer);
  header.id = static_cast<int32_t>(db::NextGeneratorValue(next_id));
  try {
    header.number = archive::DocumentNumbering(transaction_, kDeliveryNotes, now_).Next(request.line);
  } catch (const Error& failure) {
    // Any library Error from numbering is reported under kNumberingFailed, with its text on a new
    // line.
    throw OperationError(std::string(kNumberingFailed) + "\r\n" + failure.what());
  }
  // The series is the line followed by the id zero-padded to kSeriesDigits; for line L1 and id 42
  // that gives L100042.
  header.series = request.line + archive::ZeroPadded(header.id, kSeriesDigits);
  // Only database errors of the inserts are rewrapped under kCreationFailed; any other error
  // passes through unchanged.
  try {
    InsertHeader(header, customer, request);
    InsertRows(header.id, request);
  } catch (const DatabaseError& failure) {
    throw OperationError(kCreationFailed + std::string(failure.what()));
  }
  return header.id;
}

// The two "written also when empty" columns are bound directly; every other text goes through
// BindOrNull.
void ContractDeliveryNote::InsertHeader(const Header& header, const Customer& customer,
                                        const ContractDeliveryNoteRequest& request) {
  db::Statement insert(transaction_, kSqlHeader);
  // The document date is today's date without the time.
  insert.Bind("ID", header.id).BindDate("DATADOCUMENTO", now_.DateOnly());
  db::BindOrNull(insert, "LINEA", request.line);
  insert.Bind("NDOCUMENTO", header.number).Bind("CODICECLIENTE", header.customer_code);
  db::BindOrNull(insert, "RAGSOCDEST", customer.name);
  db::BindOrNull(insert, "INDIRIZZODEST", customer.address);
  db::BindOrNull(insert, "CAPDEST", customer.postcode);
  db::BindOrNull(insert, "CITTADEST", customer.city);
  db::BindOrNull(insert, "PROVINCIADEST", customer.province);
  db::BindOrNull(insert, "NAZIONEDEST", customer.country);
  db::BindOrNull(insert, "CAUSALETRASPORTO", header.transport_reason);
  db::BindOrNull(insert, "TRASPORTOACURA", header.transport_by);
  db::BindOrNull(insert, "VETTORE", customer.carrier);
  db::BindOrNull(insert, "PORTO", customer.port);
  db::BindOrNull(insert, "ASPETTOBENI", header.appearance);
  db::BindOrNull(insert, "NOTE", header.note);
  db::BindOrNull(insert, "LUOGODIPARTENZA", header.departure);
  insert.Bind("TIPODOCUMENTO", header.document_type);  // written also when empty
  db::BindOrNull(insert, "CODICEINTESTATARIOFATT", customer.invoice_holder);
  insert.Bind("GENERARENOTEESENZIONE", header.exemption ? 1 : 0);
  db::BindOrNull(insert, "CODICEPAGAMENTO", customer.payment);
  db::BindOrNull(insert, "CODICEBANCA", customer.bank_code);
  db::BindOrNull(insert, "BANCA", customer.bank);
  db::BindOrNull(insert, "CODICEBANCAABI", customer.abi);
  db::BindOrNull(insert, "CODICESPORTELLOCAB", customer.cab);
  db::BindOrNull(insert, "NCONTOCORRENTE", customer.account);
  db::BindOrNull(insert, "AGENTE", customer.agent);
  db::BindOrNull(insert, "OPERATORE", request.user);
  insert.Bind("INFO3", request.qr_code);  // written also when empty
  // The protocol is stored only when the exemption applies; otherwise an empty text is passed.
  db::BindOrNull(insert, "PROTOCOLLOESAGENZIAENTRATE", header.exemption ? customer.protocol : std::string());
  insert.Bind("SERDOC", header.series);
  insert.Execute();
}

// Rows are numbered from 1 in the order they are written. With a two-line description and two
// tools: article 1, description 2 and 3, job reference 4, tools heading 5, tools 6 and 7, order
// reference 8, partial unloading 9.
void ContractDeliveryNote::InsertRows(int32_t id, const ContractDeliveryNoteRequest& request) {
  db::Statement insert(transaction_, kSqlRow);
  int32_t row_number = 1;
  // Takes the row by value, so each call stamps its own copy with the note id and the next number
  // before the one prepared statement runs again.
  auto write = [&](DeliveryNoteRow row) {
    row.document_id = id;
    row.row_number = row_number++;
    db::BindColumns(insert, row);
    insert.Execute();
  };
  write(TextRow(request.article));

  // With no matching order, an empty ContractOrder is used: there are no description rows, and the
  // reference rows carry empty numbers and dates.
  ContractOrder order =
      FindContractOrder(transaction_, request.article, request.order_number).value_or(ContractOrder{});
  bool first = true;
  for (const std::string& line : WrapText(Trim(order.description), kRowTextWidth)) {
    DeliveryNoteRow row = TextRow(line);
    // Only the first description line carries unit, quantity and VAT code; the following lines are
    // text only.
    if (first) {
      row.unit = order.unit;
      row.quantity = order.quantity;
      row.vat_code = kContractWorkVatCode;
      first = false;
    }
    write(row);
  }
  write(TextRow(kJobReference + order.job_number));
  // The heading and the tool rows carry kExcludedFromInvoice as their note.
  write(TextRow(kReturnedTools, kExcludedFromInvoice));
  for (const DeliveryNoteRow& tool : ReturnedTools(order.order_id)) write(tool);
  write(TextRow(fmt::sprintf(kOrderReference, order.document_number, order.document_date)));
  write(TextRow(kPartialUnloading, kExcludedFromInvoice));
}

// Each material row becomes "unit quantity description", cut to the row width, with the material
// code as the row's article code.
std::vector<DeliveryNoteRow> ContractDeliveryNote::ReturnedTools(const std::string& order_id) {
  db::Statement materials(transaction_, kSqlMaterials);
  materials.Bind("ID_ORD", order_id);
  std::vector<DeliveryNoteRow> tools;
  materials.Execute();
  while (materials.Fetch()) {
    const db::Row& material = materials.Current();
    std::string text =
        fmt::format("{} {} {}", material.AsString("UNITA_MISURA"), material.AsInteger("QUANTITA_MATERIALE"),
                    material.AsString("DESCRIZIONE_MATERIALE"));
    DeliveryNoteRow tool = TextRow(db::CutText(text, kRowTextWidth), kExcludedFromInvoice);
    tool.article_code = material.AsString("CODICE_MATERIALE");
    tools.push_back(std::move(tool));
  }
  return tools;
}

}  // namespace varnek::production
