/*
 * Maps customer codes to and from GS1 counting codes through the transcoding table held by
 * CustomerCodes, whose rows keep the code in description1, the carton EAN in description2, the kit
 * EAN in description3 and the units per pack in description4. CodeOfCountingCode looks up a
 * scanned code's GTIN in the two EAN columns. Resolve builds a counting code from a known customer
 * code. Tie writes a GTIN into a row, either filling an empty EAN column or inserting a new row.
 * Failures surface as OperationError carrying the messages formatted from the texts below.
 */
#include "warehouse/CustomerCodes.h"

#include <fmt/printf.h>

#include <algorithm>

#include "common/Exceptions.h"
#include "common/TextUtils.h"

namespace varnek::warehouse {

namespace {

using archive::TranscodingColumn;
using archive::TranscodingRow;

constexpr const char* kNotAnInteger = "'%s' is not a valid integer value";
constexpr const char* kNoCartonEan = "Il codice ZQ %s è transcodificato ma non ha un codice cartone di riferimento";
constexpr const char* kNoKitEan = "Il codice ZQ %s è transcodificato ma non ha un codice kit di riferimento";
constexpr const char* kInvalidEan =
    "Il codice ZQ %s letto fa riferimento all'EAN %s che non è valido (14 caratteri attesi)";
constexpr const char* kTieUnreadable = "Fallita intregrazione codice ZQ \"%s\": GTIN %s non riconosciuto";
constexpr const char* kTieCartonFailed = "Fallita integrazione codice ZQ \"%s\" (integrazione EAN cartone)\r\n";
constexpr const char* kTieKitFailed = "Fallita integrazione codice ZQ \"%s\" (integrazione EAN kit)\r\n";
constexpr const char* kTieCartonTaken =
    "Integrazione non ammessa: il codice ZQ \"%s\" risulta già associato all'EAN cartone \"%s\"";
constexpr const char* kTieKitTaken =
    "Integrazione non ammessa: il codice ZQ \"%s\" risulta già associato all'EAN kit \"%s\"";
constexpr const char* kUnknownKind = "Tipo prodotto \"%s\" non riconosciuto";
constexpr const char* kTieInsertFailed = "Fallita integrazione codice ZQ \"%s\" (inserimento nuova codifica)\r\n";

constexpr size_t kEanLength = 14;
constexpr int kDefaultUnitsPerPack = 1;
constexpr std::string_view kResolvedLot = "000000";
constexpr CalendarDate kResolvedExpiry{2999, 9, 9};

// Counts UTF-8 characters rather than bytes by skipping continuation bytes (top bits 10). For "è",
// the bytes are 0xC3 0xA8 and only 0xC3 is counted, so an EAN holding it is still measured in
// characters by the length checks.
size_t CharacterCount(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;  // continuation bytes are part of one character
  }));
}

// The EAN when it has the length of one, else empty.
std::string IfEan(const std::string& text) { return CharacterCount(text) == kEanLength ? text : std::string(); }

// Saves the row; a failure is reported as `failed_text` (its "%s" the code, formatted before the database's own
// message is appended, which may hold a '%' of its own).
void SaveOrReport(archive::TranscodingTable& table, TranscodingRow& row, const char* failed_text,
                  const std::string& code) {
  WithMessagePrefix(fmt::sprintf(failed_text, code), [&] { table.Save(row); });
}

// Fills the EAN of a known code when it is empty; refuses an EAN tied to another GTIN.
void FillEan(archive::TranscodingTable& table, TranscodingRow& row, db::TextField<64>& ean, const std::string& gtin,
             const std::string& code, const char* failed_text, const char* taken_text) {
  // An empty column takes the GTIN and the row is saved at once. An equal GTIN already there is
  // left alone, so tying the same pair twice writes nothing.
  if (ean.empty()) {
    ean = gtin;
    SaveOrReport(table, row, failed_text, code);
  } else if (ean.Str() != gtin) {
    throw OperationError(fmt::sprintf(taken_text, code, ean.Str()));
  }
}

}  // namespace

// The match is exact and case-sensitive, so "cartone" or " KIT" both give kNone.
ProductKind ProductKindFromText(std::string_view text) {
  if (text == "CARTONE") return ProductKind::kCarton;
  if (text == "KIT") return ProductKind::kKit;
  return ProductKind::kNone;
}

// ParseGs1 has three outcomes: a reading, a date part that is not numeric (an error naming that
// text), or a text that is no counting code at all (nothing).
std::optional<Gs1Reading> ReadCountingCode(std::string_view text) {
  Gs1ParseResult result = ParseGs1(text);
  switch (result.outcome) {
    case Gs1ParseOutcome::kParsed:
      return std::move(result.reading);
    case Gs1ParseOutcome::kDateNotNumeric:
      throw OperationError(fmt::sprintf(kNotAnInteger, result.unreadable_number));
    case Gs1ParseOutcome::kNotParsed:
      break;
  }
  return std::nullopt;
}

DateTime ToDateTime(const CalendarDate& date) { return DateTime::FromParts(date.year, date.month, date.day); }

// Only the calendar part is kept; the time parts are read and dropped.
CalendarDate CalendarDateOf(DateTime value) {
  CalendarDate date;
  int hour, minute, second, millisecond;
  value.ToParts(date.year, date.month, date.day, hour, minute, second, millisecond);
  return date;
}

std::optional<std::string> CustomerCodes::CodeOfCountingCode(const std::string& barcode) {
  if (!HasGs1Layout(barcode)) return std::nullopt;
  const std::string gtin(GtinOf(barcode));
  TranscodingRow row;
  // Carton EANs are searched before kit EANs. If one row holds a GTIN as carton EAN and another
  // holds it as kit EAN, the first row's code wins.
  if (table_.FindBy(TranscodingColumn::kDescription2, gtin, row) ||
      table_.FindBy(TranscodingColumn::kDescription3, gtin, row))
    return row.description1.Str();
  // The text is laid out as a counting code but is tied to no code, so the result is an empty
  // string rather than nullopt.
  return std::string();
}

std::optional<ResolvedCustomerCode> CustomerCodes::Resolve(const std::string& code, ProductKind kind) {
  TranscodingRow row;
  if (!table_.FindBy(TranscodingColumn::kDescription1, code, row)) return std::nullopt;
  ResolvedCustomerCode resolved;
  std::string ean;
  // The EAN of the requested kind must be present; the other kind's EAN is passed along only when
  // it has 14 characters, else empty. With kNone neither branch runs, so ean stays empty and the
  // length check below throws.
  if (kind == ProductKind::kCarton) {
    if (row.description2.empty()) throw OperationError(fmt::sprintf(kNoCartonEan, code));
    resolved.carton_ean = ean = row.description2.Str();
    resolved.kit_ean = IfEan(row.description3);
  } else if (kind == ProductKind::kKit) {
    if (row.description3.empty()) throw OperationError(fmt::sprintf(kNoKitEan, code));
    resolved.kit_ean = ean = row.description3.Str();
    resolved.carton_ean = IfEan(row.description2);
  }
  if (CharacterCount(ean) != kEanLength) throw OperationError(fmt::sprintf(kInvalidEan, code, ean));
  // For example, description4 "6" gives 6 units per pack; text that is not an integer falls back
  // to kDefaultUnitsPerPack.
  const int units_per_pack = StrToIntDef(row.description4.Str(), kDefaultUnitsPerPack);
  // The lot and expiry are the fixed kResolvedLot and kResolvedExpiry, so one EAN with one pack
  // size always yields the same counting code.
  resolved.article = ComposeGs1(ean, units_per_pack, kResolvedLot, kResolvedExpiry);
  return resolved;
}

void CustomerCodes::Tie(const std::string& code, const std::string& barcode, const std::string& kind_text) {
  const std::optional<Gs1Reading> reading = ReadCountingCode(barcode);
  if (!reading) throw OperationError(fmt::sprintf(kTieUnreadable, code, barcode));
  const ProductKind kind = ProductKindFromText(kind_text);
  // The code as the table holds it, so that a code longer than its column is found again once recorded.
  const std::string stored_code = db::CutText(code, decltype(TranscodingRow::description1)::kWidth);
  TranscodingRow row;
  if (table_.FindBy(TranscodingColumn::kDescription1, stored_code, row)) {
    // A known code whose kind text is neither CARTONE nor KIT returns here without any change.
    if (kind == ProductKind::kCarton)
      FillEan(table_, row, row.description2, reading->gtin, code, kTieCartonFailed, kTieCartonTaken);
    else if (kind == ProductKind::kKit)
      FillEan(table_, row, row.description3, reading->gtin, code, kTieKitFailed, kTieKitTaken);
    return;
  }
  // A new row needs a kind because the kind picks the EAN column that receives the GTIN; the row
  // is given only the code and that one EAN.
  if (kind == ProductKind::kNone) throw OperationError(fmt::sprintf(kUnknownKind, kind_text));
  row.description1 = stored_code;
  (kind == ProductKind::kCarton ? row.description2 : row.description3) = reading->gtin;
  SaveOrReport(table_, row, kTieInsertFailed, code);
}

}  // namespace varnek::warehouse
