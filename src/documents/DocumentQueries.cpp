/*
 * Runs the four document queries behind the routes over the request's transaction, turning every
 * absent result into an OperationError with an Italian message instead of an empty answer. A
 * single document is looked up by series code when one is given, and by line, date and number
 * otherwise. The search first checks the page size against the settings file, then picks the
 * storage layout from the line's kind. It counts, counts once more with a widened lone first date
 * when nothing matched, and only then reads the page.
 */
#include "documents/DocumentQueries.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include "common/Exceptions.h"
#include "common/IniFile.h"
#include "db/Transaction.h"
#include "documents/DocumentArchive.h"
#include "documents/DocumentKind.h"
#include "documents/DocumentSearch.h"
#include "settings/DatabaseLocation.h"

namespace varnek::documents {

namespace {

constexpr const char* kKindNotRecognized = "Natura documento \"%s\" non riconosciuta";
constexpr const char* kKindUndetermined = "Impossibile determinare la natura documento dal ser. doc. \"%s\"";
constexpr const char* kSeriesCodeNotFound = "Documento Ser. Doc. %s non trovato";
constexpr const char* kIncompleteRequest = "Richiesta incompleta";
constexpr const char* kNumberNotFound = "Documento linea %s, Data %s, Numero %s non trovato";
constexpr const char* kNoLines = "Nessuna linea trovata";
constexpr const char* kLineNotValid = "Linea %s non valida";
constexpr const char* kDocumentTypeNotFound = "Tipo doc. \"%s\" non trovato";
constexpr const char* kNoDocuments = "Nessun documento trovato";
// These messages are printf-style and filled by fmt::sprintf, so the number of %s and %d markers
// must match the arguments passed at each use.
constexpr const char* kPageTooLarge = "RowsLimit non valido: First %d oltre il massimo di %d documenti per pagina";

// The largest page of a document search: every row of a page is held in memory twice (rows, then the JSON
// answer) while the client takes it.
constexpr const char* kMaxPageRowsKey = "MaxRigheDocumenti";
constexpr int kDefaultMaxPageRows = 5000;

void CheckPageSize(const settings::Environment& environment, const RowsLimit& rows) {
  const int max_rows = IniFile::Current(environment.SettingsFile())
                           ->ReadInteger(settings::kSectionConfig, kMaxPageRowsKey, kDefaultMaxPageRows);
  // Only First is limited here. A negative First passes this check, and Page refuses it later,
  // while Skip has no upper bound. With the default, First 6000 is refused.
  if (rows.first > max_rows) throw OperationError(fmt::sprintf(kPageTooLarge, rows.first, max_rows));
}

// "dd/mm/yyyy"
std::string DayMonthYear(DateTime date) {
  int year, month, day, hour, minute, second, millisecond;
  // The time parts are read only to satisfy ToParts and are discarded.
  date.ToParts(year, month, day, hour, minute, second, millisecond);
  return fmt::format("{:02}/{:02}/{:04}", day, month, year);
}

// The kind named by the request, or else that of the line in the series code.
DocumentKind KindForSeriesCode(DocumentArchive& archive, const DocumentRequest& request) {
  // A kind given in the request wins and is not checked against the kind of the series code's
  // line.
  if (!request.kind.empty()) {
    const DocumentKind kind = KindFromText(request.kind);
    if (kind == DocumentKind::kNone) throw OperationError(fmt::sprintf(kKindNotRecognized, request.kind));
    return kind;
  }
  const std::optional<SeriesCode> code = ParseSeriesCode(request.series_code);
  // A code that cannot be split and a line without a kind both end in the same message.
  const DocumentKind kind = code ? archive.KindOfLine(code->line) : DocumentKind::kNone;
  if (kind == DocumentKind::kNone) throw OperationError(fmt::sprintf(kKindUndetermined, request.series_code));
  return kind;
}

DocumentView FindDocument(DocumentArchive& archive, const DocumentRequest& request) {
  // When a series code is present, the line, date and number of the request are ignored.
  if (!request.series_code.empty()) {
    std::optional<DocumentView> document =
        archive.FindBySeriesCode(KindForSeriesCode(archive, request), request.series_code);
    if (!document) throw OperationError(fmt::sprintf(kSeriesCodeNotFound, request.series_code));
    return std::move(*document);
  }
  // A zero date counts as missing, just like an empty line or number.
  if (request.line.empty() || request.date.IsZero() || request.number.empty()) throw OperationError(kIncompleteRequest);
  std::optional<DocumentView> document = archive.FindByNumber(request.line, request.date, request.number);
  if (!document)
    throw OperationError(fmt::sprintf(kNumberNotFound, request.line, DayMonthYear(request.date), request.number));
  return std::move(*document);
}

// The layout whose search serves the filter's line: delivery notes by the party of the filter's document type.
const DocumentLayout& SearchLayout(DocumentArchive& archive, const FilterGeneral& general) {
  const DocumentKind kind = archive.KindOfLine(general.line);
  if (kind == DocumentKind::kNone) throw OperationError(fmt::sprintf(kLineNotValid, general.line));
  if (kind != DocumentKind::kDeliveryNote) return LayoutOf(kind);
  // Delivery notes are stored in two layouts, so the document type must exist to choose between
  // them; an empty or unknown type is refused.
  const std::optional<Party> party = archive.PartyOfDocumentType(general.document_type);
  if (!party) throw OperationError(fmt::sprintf(kDocumentTypeNotFound, general.document_type));
  return LayoutOf(kind, *party);
}

}  // namespace

DocumentResponse ReadDocument(request::ArchiveWork& work, const DocumentRequest& request) {
  DocumentResponse response;
  DocumentArchive archive(work.transaction());
  response.document = FindDocument(archive, request);
  return response;
}

NumberingLinesResponse ListNumberingLines(request::ArchiveWork& work, const NumberingLinesRequest& request) {
  NumberingLinesResponse response;
  response.items = DocumentArchive(work.transaction()).NumberingLines(request.kind);
  // An empty list is reported as a failure, not as a success with no items.
  if (response.items.empty()) throw OperationError(kNoLines);
  return response;
}

DocumentTypesResponse ListDocumentTypes(request::ArchiveWork& work, const DocumentTypesRequest& request) {
  DocumentTypesResponse response;
  response.items = DocumentArchive(work.transaction()).DocumentTypesOfLine(request.line);
  // The same "no lines" message is reused when a line has no document types.
  if (response.items.empty()) throw OperationError(kNoLines);
  return response;
}

DocumentSearchResponse SearchDocuments(request::ArchiveWork& work, const DocumentSearchRequest& request) {
  const DocumentFilter& filter = request.filter;
  // The check runs before any database read, so an oversized page costs no query.
  CheckPageSize(work.environment(), filter.rows);
  DocumentSearchResponse response;
  DocumentArchive archive(work.transaction());
  // The search keeps references to the filter and the layout. The filter lives in the request and
  // the layout in a static table, so both outlive the search.
  DocumentSearch search(work.transaction(), SearchLayout(archive, filter.general), filter);
  response.total = search.Count();
  // Only a first date without a last date can widen. If no document has that exact day, the count
  // is repeated from that day onward, and the page below uses the widened statement too.
  if (response.total == 0 && search.CanWidenLoneFirstDate()) {
    search.WidenLoneFirstDate();
    response.total = search.Count();
  }
  if (response.total == 0) throw OperationError(kNoDocuments);
  // An order outside 0 to 3 or a negative First or Skip throws here, after the count has already
  // run.
  response.items = search.Page(filter.rows);
  return response;
}

}  // namespace varnek::documents
