#include "documents/DocumentArchive.h"

#include <fmt/format.h>

#include <cmath>

#include "db/Record.h"
#include "db/Statement.h"
#include "db/Transaction.h"

namespace varnek::documents {

namespace {

constexpr const char* kSqlLineByName = "SELECT * FROM LINEE WHERE NOME=:NOME";
constexpr const char* kSqlLinesOfKind = "SELECT * FROM LINEE WHERE TIPO=:TIPO";
constexpr const char* kSqlAllLines = "SELECT * FROM LINEE ORDER BY NOME";
constexpr const char* kSqlDocumentType = "SELECT * FROM TIPIDOC WHERE TIPODOCUMENTO=:TIPODOCUMENTO";
constexpr const char* kSqlDocumentTypesOfLine = "SELECT * FROM TIPIDOC WHERE LINEA=:LINEA";
// Table and column names below come from the fixed layouts of the document kinds, never from a request.
constexpr const char* kSqlHeaderById = "SELECT * FROM {} WHERE ID=:ID";
constexpr const char* kSqlHeaderByNumber =
    "SELECT * FROM {} WHERE LINEA=:LINEA AND DATADOCUMENTO=:DATADOCUMENTO AND NDOCUMENTO=:NDOCUMENTO";
constexpr const char* kSqlLinesOfDocument = "SELECT * FROM {0} WHERE {1}=:{1} ORDER BY NRIGA";
constexpr const char* kSqlSubject = "SELECT * FROM {} WHERE CODICE=:CODICE";

// A discount counts when it is more than this away from zero.
constexpr double kNoDiscount = 1e-12;

// The header columns every kind shares, and those only some kinds have (read as empty or zero elsewhere). The
// subject's code is read by its layout.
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

double ApplyFurtherDiscount(double combined, double further) {
  if (std::fabs(further) <= kNoDiscount) return combined;
  return combined + (100 - combined) * further / 100;
}

}  // namespace

double CombinedDiscount(double first, double second, double third) {
  const double combined = ApplyFurtherDiscount(ApplyFurtherDiscount(first, second), third);
  return std::round(combined * 100) / 100;  // std::round takes halves away from zero
}

DocumentKind DocumentArchive::KindOfLine(const std::string& line) {
  db::Statement query(transaction_, kSqlLineByName);
  query.Bind("NOME", line);
  if (!query.FindFirst()) return DocumentKind::kNone;
  return KindFromText(query.Current().AsString("TIPO"));
}

std::vector<NumberingLineView> DocumentArchive::NumberingLines(const std::string& kind_text) {
  db::Statement query(transaction_, kind_text.empty() ? kSqlAllLines : kSqlLinesOfKind);
  if (!kind_text.empty()) query.Bind("TIPO", kind_text);
  std::vector<NumberingLineView> lines;
  if (!query.ExecuteLookup()) return lines;
  while (query.Fetch()) lines.push_back({query.Current().AsString("NOME")});
  return lines;
}

std::vector<DocumentTypeView> DocumentArchive::DocumentTypesOfLine(const std::string& line) {
  db::Statement query(transaction_, kSqlDocumentTypesOfLine);
  query.Bind("LINEA", line);
  std::vector<DocumentTypeView> types;
  if (!query.ExecuteLookup()) return types;
  while (query.Fetch()) {
    const db::Row& row = query.Current();
    types.push_back({row.AsString("TIPODOCUMENTO"), PartyText(PartyFromText(row.AsString("COLLEGATOACLIOFOR")))});
  }
  return types;
}

std::optional<Party> DocumentArchive::PartyOfDocumentType(const std::string& document_type) {
  db::Statement query(transaction_, kSqlDocumentType);
  query.Bind("TIPODOCUMENTO", document_type);
  if (!query.FindFirst()) return std::nullopt;
  return PartyFromText(query.Current().AsString("COLLEGATOACLIOFOR"));
}

std::optional<DocumentView> DocumentArchive::FindBySeriesCode(DocumentKind kind, const std::string& series_code) {
  if (kind == DocumentKind::kNone || kind == DocumentKind::kInvoice) return std::nullopt;
  const std::optional<SeriesCode> code = ParseSeriesCode(series_code);
  if (!code) return std::nullopt;
  db::Statement query(transaction_, fmt::format(kSqlHeaderById, LayoutOf(kind).header_table));
  query.Bind("ID", code->id);
  return FoundDocument(kind, query);
}

std::optional<DocumentView> DocumentArchive::FindByNumber(const std::string& line, DateTime date,
                                                          const std::string& number) {
  const DocumentKind kind = KindOfLine(line);
  if (kind == DocumentKind::kNone) return std::nullopt;
  db::Statement query(transaction_, fmt::format(kSqlHeaderByNumber, LayoutOf(kind).header_table));
  query.Bind("LINEA", line).BindDate("DATADOCUMENTO", date).Bind("NDOCUMENTO", number);
  return FoundDocument(kind, query);
}

std::optional<DocumentView> DocumentArchive::FoundDocument(DocumentKind kind, db::Statement& header_query) {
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
  if (layout.has_series_code) document.series_code = header.series_code;
  document.date = header.date;
  document.number = header.number;
  document.taxable_total = header.taxable_total;
  if (kind == DocumentKind::kInvoice) {
    document.tax_total = header.tax_total;
    document.document_total = header.document_total;
  }
  const std::string subject_code = header_query.Current().AsString(layout.subject.header_column);
  document.subject = FindSubject(layout.subject, subject_code);
  document.lines = LinesOf(layout, header.id);
  return document;
}

SubjectView DocumentArchive::FindSubject(const SubjectSource& source, const std::string& code) {
  // A document without a code has no subject, even if the registry holds a row with an empty code.
  if (code.empty()) return {};
  db::Statement query(transaction_, fmt::format(kSqlSubject, source.table));
  query.Bind("CODICE", code);
  if (!query.FindFirst()) return {};
  return {PartyText(source.party), query.Current().AsString("CODICE"), query.Current().AsString("RAGSOC")};
}

std::vector<DocumentLineView> DocumentArchive::LinesOf(const DocumentLayout& layout, int64_t id) {
  db::Statement query(transaction_, fmt::format(kSqlLinesOfDocument, layout.lines_table, layout.link_column));
  query.Bind(layout.link_column, id);
  std::vector<DocumentLineView> lines;
  for (query.Execute(); query.Fetch();) {
    const db::Row& row = query.Current();
    DocumentLineView& line = lines.emplace_back();
    line.line_number = static_cast<int>(row.AsInteger("NRIGA"));
    line.article_code = row.AsString("CODICEARTICOLO");
    line.code_extension = row.AsString("ESTENSIONECODICE");
    line.description = row.AsString("DESCRIZIONE");
    line.quantity = row.AsDouble(layout.quantity_column);
    line.unit = row.AsString("UDM");
    line.unit_price = row.AsDouble("PREZZOUNITARIO");
    line.discount = CombinedDiscount(row.AsDouble("SCONTO"), row.AsDouble("SCONTO2"), row.AsDouble("SCONTO3"));
    line.amount = row.AsDouble("IMPORTO");
  }
  return lines;
}

}  // namespace varnek::documents
