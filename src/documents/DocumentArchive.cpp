/*
 * Reads documents and their reference data through the transaction held in transaction_. A lookup
 * by series code, or by line, date and number, picks the header table by document kind.
 * FoundDocument then reads the header and chooses the layout, with a delivery note's layout
 * depending on the party of its document type. It also looks up the customer or supplier, and
 * reads the lines with their discounts combined into one. The column structs pair each column name
 * with a field for db::ReadColumns.
 */
#include "documents/DocumentArchive.h"

#include <fmt/format.h>

#include <cmath>

#include "archive/DocumentNumbering.h"
#include "archive/Parties.h"
#include "db/RecordQueries.h"
#include "db/Statement.h"
#include "db/Transaction.h"

namespace varnek::documents {

namespace {

constexpr const char* kSqlDocumentType = "SELECT * FROM TIPIDOC WHERE TIPODOCUMENTO=:TIPODOCUMENTO";
constexpr const char* kSqlDocumentTypesOfLine = "SELECT * FROM TIPIDOC WHERE LINEA=:LINEA";
// Table and column names below come from the fixed layouts of the document kinds, never from a request.
constexpr const char* kSqlHeaderById = "SELECT * FROM {} WHERE ID=:ID";
// Named parameters are bound by the caller; {} is the header table of the kind's layout.
constexpr const char* kSqlHeaderByNumber =
    "SELECT * FROM {} WHERE LINEA=:LINEA AND DATADOCUMENTO=:DATADOCUMENTO AND NDOCUMENTO=:NDOCUMENTO";
// The link column serves as both column and parameter name: lines table X with link column Y gives
// "SELECT * FROM X WHERE Y=:Y ORDER BY NRIGA", which LinesOf binds under that same name.
constexpr const char* kSqlLinesOfDocument = "SELECT * FROM {0} WHERE {1}=:{1} ORDER BY NRIGA";

// A discount counts when it is more than this away from zero.
constexpr double kNoDiscount = 1e-12;

// The header columns every kind shares, and those only some kinds have (read as empty or zero elsewhere).
struct Header {
  int64_t id = 0;
  std::string line;
  DateTime date;
  std::string number;
  std::string document_type;
  std::string series_code;
  double taxable_total = 0;
  double tax_total = 0;
  double document_total = 0;

  // Each call pairs one column name with its field; the columns only some kinds have come back
  // empty or zero elsewhere.
  template <class V>
  void Columns(V& v) {
    v("ID", id);
    v("LINEA", line);
    v("DATADOCUMENTO", date);
    v("NDOCUMENTO", number);
    v("TIPODOCUMENTO", document_type);
    v("SERDOC", series_code);
    v("TOTALEIMPONIBILE", taxable_total);
    v("TOTALEIVA", tax_total);
    v("TOTALEDOCUMENTO", document_total);
  }
};

// The code of a document's customer or supplier, in the header column its layout names.
struct SubjectCode {
  // Keeps the pointer, not a copy, so the layout's column name must outlive the struct.
  explicit SubjectCode(const char* column) : column(column) {}

  const char* column;
  std::string code;

  template <class V>
  void Columns(V& v) {
    v(column, code);
  }
};

// A line of a document; the quantity's column depends on the layout.
struct Line {
  explicit Line(const char* quantity_column) : quantity_column(quantity_column) {}

  const char* quantity_column;

  int32_t line_number = 0;
  std::string article_code;
  std::string code_extension;
  std::string description;
  double quantity = 0;
  std::string unit;
  double unit_price = 0;
  double discount = 0;
  double discount2 = 0;
  double discount3 = 0;
  double amount = 0;

  template <class V>
  void Columns(V& v) {
    // The quantity is read from the column the layout names; all the other columns are fixed.
    v(quantity_column, quantity);
    v("NRIGA", line_number);
    v("CODICEARTICOLO", article_code);
    v("ESTENSIONECODICE", code_extension);
    v("DESCRIZIONE", description);
    v("UDM", unit);
    v("PREZZOUNITARIO", unit_price);
    v("SCONTO", discount);
    v("SCONTO2", discount2);
    v("SCONTO3", discount3);
    v("IMPORTO", amount);
  }
};

// A row of TIPIDOC.
struct DocumentType {
  std::string name;
  std::string party;

  template <class V>
  void Columns(V& v) {
    v("TIPODOCUMENTO", name);
    v("COLLEGATOACLIOFOR", party);
  }
};

// Cascades a further discount onto what the previous ones left. For example, 10 then 5 gives 10 +
// 90 * 5 / 100 = 14.5. A further discount within 1e-12 of zero leaves the value untouched.
double ApplyFurtherDiscount(double combined, double further) {
  if (std::fabs(further) <= kNoDiscount) return combined;
  return combined + (100 - combined) * further / 100;
}

}  // namespace

// For example, 10, 5 and 2 give 14.5, then 14.5 + 85.5 * 2 / 100 = 16.21, rounded to two decimals.
double CombinedDiscount(double first, double second, double third) {
  const double combined = ApplyFurtherDiscount(ApplyFurtherDiscount(first, second), third);
  return std::round(combined * 100) / 100;  // std::round takes halves away from zero
}

// A line with no numbering row gives kNone; otherwise the kind comes from the text of its
// numbering row.
DocumentKind DocumentArchive::KindOfLine(const std::string& line) {
  archive::NumberingLine found;
  if (!archive::NumberingLines(transaction_).Find(line, found)) return DocumentKind::kNone;
  return KindFromText(found.kind);
}

// An empty kind text lists every numbering line; otherwise it lists only the lines of that kind.
std::vector<NumberingLineView> DocumentArchive::NumberingLines(const std::string& kind_text) {
  archive::NumberingLines lines(transaction_);
  std::vector<NumberingLineView> views;
  for (const archive::NumberingLine& line : kind_text.empty() ? lines.All() : lines.OfKind(kind_text))
    views.push_back({line.name});
  return views;
}

std::vector<DocumentTypeView> DocumentArchive::DocumentTypesOfLine(const std::string& line) {
  db::Statement query(transaction_, kSqlDocumentTypesOfLine);
  query.Bind("LINEA", line);
  std::vector<DocumentTypeView> types;
  for (const DocumentType& type : db::LookUpAll<DocumentType>(query))
    types.push_back({type.name, PartyText(PartyFromText(type.party))});
  return types;
}

std::optional<Party> DocumentArchive::PartyOfDocumentType(const std::string& document_type) {
  db::Statement query(transaction_, kSqlDocumentType);
  query.Bind("TIPODOCUMENTO", document_type);
  // No type row gives nullopt, unlike a row whose party is read.
  if (!query.FindFirst()) return std::nullopt;
  DocumentType type;
  db::ReadColumns(query.Current(), type);
  return PartyFromText(type.party);
}

std::optional<DocumentView> DocumentArchive::FindBySeriesCode(DocumentKind kind, const std::string& series_code) {
  // Document kinds kNone and kInvoice are never looked up by series code, and a code that does not
  // parse gives nothing.
  if (kind == DocumentKind::kNone || kind == DocumentKind::kInvoice) return std::nullopt;
  const std::optional<SeriesCode> code = ParseSeriesCode(series_code);
  if (!code) return std::nullopt;
  db::Statement query(transaction_, fmt::format(kSqlHeaderById, LayoutOf(kind).header_table));
  query.Bind("ID", code->id);
  return FoundDocument(kind, query);
}

std::optional<DocumentView> DocumentArchive::FindByNumber(const std::string& line, DateTime date,
                                                          const std::string& number) {
  // The header table comes from the line's kind, and an unknown line finds nothing.
  const DocumentKind kind = KindOfLine(line);
  if (kind == DocumentKind::kNone) return std::nullopt;
  db::Statement query(transaction_, fmt::format(kSqlHeaderByNumber, LayoutOf(kind).header_table));
  query.Bind("LINEA", line).BindDate("DATADOCUMENTO", date).Bind("NDOCUMENTO", number);
  return FoundDocument(kind, query);
}

std::optional<DocumentView> DocumentArchive::FoundDocument(DocumentKind kind, db::Statement& header_query) {
  // Only the first matching header row is used.
  if (!header_query.FindFirst()) return std::nullopt;
  Header header;
  db::ReadColumns(header_query.Current(), header);
  // A delivery note made out to a supplier names him as the search of supplier delivery notes does.
  const Party party = kind == DocumentKind::kDeliveryNote
                          ? PartyOfDocumentType(header.document_type).value_or(Party::kCustomer)
                          : Party::kCustomer;
  const DocumentLayout& layout = LayoutOf(kind, party);

  DocumentView document;
  document.kind = KindText(kind);
  document.line = header.line;
  // The series code is copied only when the layout has one.
  if (layout.has_series_code) document.series_code = header.series_code;
  document.date = header.date;
  document.number = header.number;
  document.taxable_total = header.taxable_total;
  // Tax and document totals are copied only for invoices; other kinds keep the values DocumentView
  // starts with.
  if (kind == DocumentKind::kInvoice) {
    document.tax_total = header.tax_total;
    document.document_total = header.document_total;
  }
  SubjectCode subject(layout.subject.header_column);
  // A second read of the same current row takes the customer or supplier column this layout names.
  db::ReadColumns(header_query.Current(), subject);
  document.subject = FindSubject(layout.subject, subject.code);
  document.lines = LinesOf(layout, header.id);
  return document;
}

SubjectView DocumentArchive::FindSubject(const SubjectSource& source, const std::string& code) {
  // A document without a code has no subject, even if the registry holds a row with an empty code.
  if (code.empty()) return {};
  db::Statement query(transaction_, archive::PartyByCodeSql(source.table));
  query.Bind("CODICE", code);
  // A code missing from the registry also gives an empty subject.
  if (!query.FindFirst()) return {};
  archive::PartyRow subject;
  db::ReadColumns(query.Current(), subject);
  return {PartyText(source.party), subject.code, subject.name};
}

// Lines come in NRIGA order. Each row gets a new Line built with the layout's quantity column.
std::vector<DocumentLineView> DocumentArchive::LinesOf(const DocumentLayout& layout, int64_t id) {
  db::Statement query(transaction_, fmt::format(kSqlLinesOfDocument, layout.lines_table, layout.link_column));
  query.Bind(layout.link_column, id);
  std::vector<DocumentLineView> lines;
  for (query.Execute(); query.Fetch();) {
    Line row(layout.quantity_column);
    db::ReadColumns(query.Current(), row);
    DocumentLineView& line = lines.emplace_back();
    line.line_number = row.line_number;
    line.article_code = row.article_code;
    line.code_extension = row.code_extension;
    line.description = row.description;
    line.quantity = row.quantity;
    line.unit = row.unit;
    line.unit_price = row.unit_price;
    // The three discount columns become one combined percentage, e.g. 10, 5 and 2 give 16.21.
    line.discount = CombinedDiscount(row.discount, row.discount2, row.discount3);
    line.amount = row.amount;
  }
  return lines;
}

}  // namespace varnek::documents
