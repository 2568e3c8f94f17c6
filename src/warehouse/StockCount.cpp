/*
 * Handles stock counting by location and session. ScanLocation and SwitchSession find today's
 * session on a location or open one with an opening row. ScanArticle records a reading along the
 * plain path or the GS1 path, chosen by the button's function type. CorrectQuantity,
 * ReadCountingCodeOf and ChangeCountingCode work on a stored reading by its id, all through a
 * CountStore on the request's transaction. A new reading or a changed code with no prior total
 * must be positive. A negative quantity that would take the article's total in the session below
 * zero is refused with an OperationError.
 */
#include "warehouse/StockCount.h"

#include <fmt/printf.h>

#include <optional>

#include "archive/TranscodingTables.h"
#include "common/Exceptions.h"
#include "common/TextUtils.h"
#include "host/JsonRoutes.h"
#include "request/ButtonConfig.h"
#include "warehouse/CountStore.h"
#include "warehouse/CustomerCodes.h"

namespace varnek::warehouse {

namespace {

using archive::TranscodingColumn;
using archive::TranscodingTable;
using archive::TranscodingTableName;

constexpr const char* kLocationNotFound = "Location %s non trovata";
constexpr const char* kSessionSaveFailed = "Fallito salvataggio nuova sessione\r\n";
constexpr const char* kButtonNotFound =
    "VARNEKCONTROL.CONTROLLOCODICE %s non trovato in archivio (codice situazione %d)";
constexpr const char* kNoArticleQuantity = "Nessuna quantità rilevata per l'articolo %s durante questa sessione";
constexpr const char* kArticleDecrement =
    "Durante questa sessione è stata rilevata la quantità %d per l'articolo %s. Il decremento di %d unità non è "
    "ammesso";
constexpr const char* kNoGtinQuantity = "Nessuna quantità rilevata per il GTIN %s durante questa sessione";
constexpr const char* kGtinDecrement =
    "Durante questa sessione è stata rilevata la quantità %d per il GTIN %s. Il decremento di %d unità non è ammesso";
constexpr const char* kReadingSaveFailed = "Fallito salvataggio rilevazione\r\n";
constexpr const char* kNoCustomerCodeOnDecrement =
    "Per questo barcode %s non è stato riconosciuto il codice ZQ. E' possibile fare l'integrazione, ma non è "
    "ammesso farlo durante una scansione \"DEL\"";
constexpr const char* kBarcodeNotRecognized = "Barcode %s non riconosciuto";
constexpr const char* kReadingNotFound = "Rilevazione ID %d non trovata";
constexpr const char* kChangeSaveFailed = "Fallito salvataggio modifica\r\n";
constexpr const char* kCountingCodeUnreadable = "Parsing non riuscito del codice GTIN %s";

// The function type of the buttons that count in the GS1 manner.
constexpr std::string_view kGs1CountingFunction = "QIMINVENTARISPEED";

// Used to quote a decrement in the messages as a positive count of units.
int64_t Magnitude(int64_t value) { return value < 0 ? -value : value; }

// The reading with that id; fails when there is none.
CountRow LoadReading(CountStore& store, int id) {
  CountRow row;
  if (!store.Load(id, row)) throw OperationError(fmt::sprintf(kReadingNotFound, id));
  return row;
}

// Opens a session on the location: a new number and its opening row (a row without article).
CountSession OpenSession(CountStore& store, const std::string& location, const std::string& description, DateTime now,
                         const Request& request, const std::string& certificate) {
  // The number is taken from the store before the opening row is saved; if the save fails, the
  // prefixed error propagates and no session is answered.
  CountSession session{store.NextSessionId(), description};
  CountRow opening;
  opening.SetSession(session);
  opening.location = location;
  opening.timestamp = now;
  opening.operator_code = request.user_id;
  opening.certificate = certificate;
  WithMessagePrefix(kSessionSaveFailed, [&] { store.Save(opening); });
  return session;
}

// The decrement check of a new reading: the article's total before it (nothing when it has none) must allow the
// quantity. `no_quantity` and `decrement` name the article ("articolo" or "GTIN").
int64_t PreviousTotalAllowing(CountStore& store, const CountRow& reading, const char* no_quantity,
                              const char* decrement) {
  // Example: total 5 with quantity -3 passes and returns 5; total 5 with -7 fails quoting 5 and 7;
  // no total with 2 passes returning 0; no total with 0 or -1 fails.
  const std::optional<int64_t> total = store.ArticleTotal(reading.location, reading.session_id, reading.article.Str());
  if (!total && reading.quantity <= 0) throw OperationError(fmt::sprintf(no_quantity, reading.article.Str()));
  const int64_t previous = total.value_or(0);
  if (reading.quantity < 0 && previous - Magnitude(reading.quantity) < 0)
    throw OperationError(fmt::sprintf(decrement, previous, reading.article.Str(), Magnitude(reading.quantity)));
  return previous;
}

// A new reading with everything but its article.
CountRow NewReading(const ArticleScanRequest& request, DateTime now) {
  // Article, customer code and scanned code are left empty for the chosen scan path to fill.
  CountRow reading;
  reading.session_id = request.session_id;
  reading.session_description = request.session_description;
  reading.location = request.location;
  reading.timestamp = now;
  reading.operator_code = request.user_id;
  reading.certificate = request.certificate;
  reading.quantity = request.quantity;
  return reading;
}

// Checks the decrement, stores the reading and answers its totals.
void RecordReading(CountStore& store, CountRow& reading, const char* no_quantity, const char* decrement,
                   ArticleScanResponse& response) {
  // The check runs before the save, so a refused reading leaves no row behind.
  const int64_t previous = PreviousTotalAllowing(store, reading, no_quantity, decrement);
  WithMessagePrefix(kReadingSaveFailed, [&] { store.Save(reading); });
  response.id = reading.id;
  // The article's total after this reading, e.g. previous 5 plus 3 answers 8; the session total is
  // read after the save.
  response.quantity = reading.quantity + previous;
  response.session_quantity = store.SessionTotal(reading.session_id);
}

void ScanPlainArticle(CountStore& store, CountRow& reading, const ArticleScanRequest& request,
                      ArticleScanResponse& response) {
  // On the plain path the scanned barcode is itself the article, with no lookup.
  reading.article = request.barcode;
  RecordReading(store, reading, kNoArticleQuantity, kArticleDecrement, response);
  response.barcode = request.barcode;
  response.article = request.barcode;
}

// The article and customer code of a GS1-manner scan; false when the scan ends without a reading (the customer
// code is wanted, or the barcode is unknown).
bool ResolveGs1Scan(request::ArchiveWork& work, CountStore& store, const ArticleScanRequest& request, CountRow& reading,
                    ArticleScanResponse& response) {
  // The barcode is resolved in this order: a customer code sent by the app, then a counting code
  // already tied to one, then the customer-code tables by product kind, and finally the barcode
  // transcoding table by its first description.
  TranscodingTable customer_table(work.transaction(), TranscodingTableName::kCustomerCodes);
  CustomerCodes customer_codes(customer_table);
  if (!request.customer_code.empty()) {
    // The app sent the code the operator entered, so the tie is stored and the reading uses the
    // barcode as its article.
    customer_codes.Tie(request.customer_code, request.barcode, request.product_kind);
    reading.article = request.barcode;
    reading.customer_code = request.customer_code;
    response.gs1_customer_code = request.customer_code;
    return true;
  }
  if (const std::optional<std::string> code = customer_codes.CodeOfCountingCode(request.barcode)) {
    // A tie that exists but has an empty code ends the scan by asking for the customer code; a
    // decrement is refused instead, since it cannot wait for that answer.
    if (code->empty()) {
      if (request.quantity < 0) throw OperationError(fmt::sprintf(kNoCustomerCodeOnDecrement, request.barcode));
      // The app asks the operator for the customer code and sends the scan again with it.
      response.customer_code_wanted = true;
      response.barcode = request.barcode;
      response.article.clear();
      response.quantity = 0;
      // No row is saved, so the answer carries zero for the article and only the current session
      // total.
      response.session_quantity = store.SessionTotal(request.session_id);
      return false;
    }
    reading.article = request.barcode;
    reading.customer_code = *code;
    response.gs1_customer_code = *code;
    return true;
  }
  if (const std::optional<ResolvedCustomerCode> resolved =
          customer_codes.Resolve(request.barcode, ProductKindFromText(request.product_kind))) {
    reading.article = resolved->article;
    reading.customer_code = request.barcode;
    response.carton_code = resolved->carton_ean;
    response.kit_code = resolved->kit_ean;
    response.code_editable = true;
    response.product_kind = request.product_kind;
    return true;
  }
  TranscodingTable barcodes(work.transaction(), TranscodingTableName::kBarcodes);
  archive::TranscodingRow known;
  if (!barcodes.FindBy(TranscodingColumn::kDescription1, request.barcode, known)) {
    // An unknown barcode is answered as a warning, not an error, and no reading is saved.
    response.SetWarning(fmt::sprintf(kBarcodeNotRecognized, request.barcode));
    return false;
  }
  // From the transcoding row, description2 gives the article and description3 the customer code.
  reading.article = known.description2.Str();
  reading.customer_code = known.description3.Str();
  return true;
}

void ScanGs1Article(request::ArchiveWork& work, CountStore& store, CountRow& reading, const ArticleScanRequest& request,
                    ArticleScanResponse& response) {
  if (!ResolveGs1Scan(work, store, request, reading, response)) return;
  // The reading keeps the barcode as scanned, even when its article came from a table.
  reading.scanned = request.barcode;
  RecordReading(store, reading, kNoGtinQuantity, kGtinDecrement, response);
  response.barcode = request.barcode;
  response.article = reading.article.Str();
  response.customer_code = reading.customer_code.Str();
  // Read after the save, like the session total, for the customer code the reading now carries.
  response.customer_code_quantity = store.CustomerCodeTotal(reading.session_id, reading.customer_code);
}

}  // namespace

LocationScanResponse ScanLocation(request::ArchiveWork& work, const LocationScanRequest& request) {
  LocationScanResponse response;
  host::KeepOnFailure keep(response);
  CountStore store(work.transaction());
  StorageLocation location;
  if (!store.FindLocation(request.barcode, location))
    throw OperationError(fmt::sprintf(kLocationNotFound, request.barcode));
  response.location_code = location.code.Str();
  response.description = location.description.Str();
  response.description2 = location.description2.Str();
  response.description3 = location.description3.Str();
  response.description4 = location.description4.Str();

  const DateTime now = work.Now();
  CountSession session;
  // The session is looked up by location and date only, so every scan of that location on the same
  // day reuses one session; only the first scan opens it, described for that date.
  if (!store.FindSession(location.code, now.DateOnly(), session))
    session = OpenSession(store, location.code, FirstSessionDescription(now), now, request, request.certificate);
  response.session_id = session.id;
  response.session_description = session.description;
  return response;
}

SessionSwitchResponse SwitchSession(request::ArchiveWork& work, const SessionSwitchRequest& request) {
  SessionSwitchResponse response;
  host::KeepOnFailure keep(response);
  CountStore store(work.transaction());
  // Looked up as stored, so that a text longer than its column finds the session it opened.
  const std::string location = db::CutText(request.location_code, decltype(CountRow::location)::kWidth);
  const std::string description =
      db::CutText(request.session_description, decltype(CountRow::session_description)::kWidth);
  const DateTime now = work.Now();
  CountSession session;
  // Unlike ScanLocation, the search also matches the description, so a new description opens a
  // further session on the same location and day.
  if (!store.FindSession(location, now.DateOnly(), description, session))
    session = OpenSession(store, location, description, now, request, request.certificate);
  response.session_id = session.id;
  response.session_description = session.description;
  return response;
}

ArticleScanResponse ScanArticle(request::ArchiveWork& work, const ArticleScanRequest& request) {
  ArticleScanResponse response;
  host::KeepOnFailure keep(response);
  CountStore store(work.transaction());
  // The button is looked up under the user's situation code, which the not-found message also
  // quotes.
  const int situation = work.UserSituationCode(false);
  request::ButtonConfig button;
  if (!work.FindButton(situation, request.button_code, button))
    throw OperationError(fmt::sprintf(kButtonNotFound, request.button_code, situation));

  CountRow reading = NewReading(request, work.Now());
  // The function type is compared upper-cased, so any case of the name selects the GS1 path, and
  // force_plain overrides it.
  if (UpperAscii(button.function_type) == kGs1CountingFunction && !request.force_plain)
    ScanGs1Article(work, store, reading, request, response);
  else
    ScanPlainArticle(store, reading, request, response);
  return response;
}

QuantityCorrectionResponse CorrectQuantity(request::ArchiveWork& work, const QuantityCorrectionRequest& request) {
  QuantityCorrectionResponse response;
  host::KeepOnFailure keep(response);
  CountStore store(work.transaction());
  CountRow reading = LoadReading(store, request.id);
  // Example: a total of 10 that includes this reading's 4, with request 1, gives others 6 and
  // corrected 7; request -8 gives -2 and is refused, quoting 6 and 8.
  const int64_t total = store.ArticleTotal(reading.location, reading.session_id, reading.article).value_or(0);
  // The article's total without this reading, and with its new quantity.
  const int64_t others = total - reading.quantity;
  const int64_t corrected = others + request.quantity;
  // A new quantity of zero or more is never refused, whatever the other readings add up to.
  if (request.quantity < 0 && corrected < 0)
    throw OperationError(fmt::sprintf(kArticleDecrement, others, reading.article.Str(), Magnitude(request.quantity)));
  reading.quantity = request.quantity;
  WithMessagePrefix(kChangeSaveFailed, [&] { store.Save(reading); });
  response.quantity = corrected;
  response.session_quantity = store.SessionTotal(reading.session_id);
  response.customer_code_quantity = store.CustomerCodeTotal(reading.session_id, reading.customer_code);
  return response;
}

CountingCodeResponse ReadCountingCodeOf(request::ArchiveWork& work, const ReadingRequest& request) {
  CountingCodeResponse response;
  host::KeepOnFailure keep(response);
  CountStore store(work.transaction());
  const CountRow reading = LoadReading(store, request.id);
  // The stored article must parse as a GS1 counting code; an article that does not parse fails
  // here.
  const std::optional<Gs1Reading> code = ReadCountingCode(reading.article.Str());
  if (!code) throw OperationError(fmt::sprintf(kCountingCodeUnreadable, reading.article.Str()));
  response.data.code = reading.article.Str();
  response.data.gtin = code->gtin;
  response.data.expiry = ToDateTime(code->expiry);
  response.data.count = code->count;
  response.data.lot = code->lot;
  return response;
}

CountingCodeChangeResponse ChangeCountingCode(request::ArchiveWork& work, const CountingCodeChangeRequest& request) {
  CountingCodeChangeResponse response;
  host::KeepOnFailure keep(response);
  const CountingCode& parts = request.data;
  // The new article is composed before the reading is loaded, with the expiry reduced to its
  // calendar date.
  const std::string article = ComposeGs1(parts.gtin, parts.count, parts.lot, CalendarDateOf(parts.expiry));
  CountStore store(work.transaction());
  CountRow reading = LoadReading(store, request.id);
  // Wrapped in the column's field type, so the total is looked up, and the comparison below is
  // made, on the value as stored.
  const db::TextField<64> stored_article(article);
  const std::optional<int64_t> total = store.ArticleTotal(reading.location, reading.session_id, stored_article);
  if (!total && reading.quantity <= 0) throw OperationError(fmt::sprintf(kNoGtinQuantity, article));
  // The article's total without this reading: a reading that keeps its code is already part of it.
  const int64_t others = total.value_or(0) - (reading.article == stored_article ? reading.quantity : 0);
  // Only a negative reading can be refused here: others 2 with quantity -3 gives -1 and fails,
  // quoting 2 and 3.
  if (reading.quantity < 0 && others - Magnitude(reading.quantity) < 0)
    throw OperationError(fmt::sprintf(kGtinDecrement, others, article, Magnitude(reading.quantity)));
  reading.article = article;
  WithMessagePrefix(kChangeSaveFailed, [&] { store.Save(reading); });
  response.article = article;
  response.quantity = reading.quantity + others;
  return response;
}

}  // namespace varnek::warehouse
