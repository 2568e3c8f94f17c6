/*
 * Translates between document kinds and parties and their stored texts, chooses how each kind is
 * stored, and splits series codes. Kinds map to text by their enum value used as an index into one
 * text table, and parties map to "C" or "F". LayoutOf searches a fixed table of storage layouts by
 * kind, then by party.
 */
#include "documents/DocumentKind.h"

#include <array>
#include <stdexcept>

#include "common/TextUtils.h"

namespace varnek::documents {

namespace {

// The position of each text equals its DocumentKind value, so kNone sits at 0 with the empty text;
// reordering either the enum or this array breaks both directions of the mapping.
constexpr std::array<const char*, 5> kKindTexts = {"", "FT", "DDT", "ORDC", "ORDF"};
constexpr size_t kSeriesIdDigits = 5;

constexpr SubjectSource kCustomerByCustomerCode = {"CLIENTI", "CODICECLIENTE", Party::kCustomer};
// A supplier order names its supplier in CODICECLIENTE, as the registry of the management system keeps it.
constexpr SubjectSource kSupplierByCustomerCode = {"FORNITO", "CODICECLIENTE", Party::kSupplier};
// Only the supplier delivery-note layout uses this source.
constexpr SubjectSource kSupplierBySupplierCode = {"FORNITO", "CODICEFORNITORE", Party::kSupplier};

// LayoutOf returns the entry matching both kind and party, or else the first entry of the kind:
// LayoutOf(kInvoice, kSupplier) gives the invoice row, while LayoutOf(kDeliveryNote, kSupplier)
// gives the third row.
constexpr std::array<DocumentLayout, 5> kLayouts = {{
    {DocumentKind::kInvoice, Party::kCustomer, "FATTURE", "RIGHE", "CODICEFATTURA", "QUANTITA", false,
     kCustomerByCustomerCode},
    {DocumentKind::kDeliveryNote, Party::kCustomer, "DDT", "RIGHEDDT", "CODICEDOCUMENTO", "QUANTITAINCIFRE", true,
     kCustomerByCustomerCode},
    {DocumentKind::kDeliveryNote, Party::kSupplier, "DDT", "RIGHEDDT", "CODICEDOCUMENTO", "QUANTITAINCIFRE", true,
     kSupplierBySupplierCode},
    {DocumentKind::kCustomerOrder, Party::kCustomer, "ORDC", "RIGHEORDC", "CODICEDOCUMENTO", "QUANTITAINCIFRE", true,
     kCustomerByCustomerCode},
    {DocumentKind::kSupplierOrder, Party::kSupplier, "ORDF", "RIGHEORDF", "CODICEDOCUMENTO", "QUANTITAINCIFRE", true,
     kSupplierByCustomerCode},
}};

}  // namespace

DocumentKind KindFromText(std::string_view text) {
  // The loop starts at 1, so the empty text never matches an entry and falls through to kNone.
  for (size_t i = 1; i < kKindTexts.size(); ++i)
    if (text == kKindTexts[i]) return static_cast<DocumentKind>(i);
  return DocumentKind::kNone;
}

const char* KindText(DocumentKind kind) {
  const auto index = static_cast<size_t>(kind);
  // An enum value outside the table falls back to the empty text instead of reading past the
  // array.
  return index < kKindTexts.size() ? kKindTexts[index] : kKindTexts[0];
}

Party PartyFromText(std::string_view text) { return text == "F" ? Party::kSupplier : Party::kCustomer; }

const char* PartyText(Party party) { return party == Party::kSupplier ? "F" : "C"; }

const DocumentLayout& LayoutOf(DocumentKind kind, Party party) {
  const DocumentLayout* first_of_kind = nullptr;
  for (const DocumentLayout& layout : kLayouts) {
    if (layout.kind != kind) continue;
    if (layout.party == party) return layout;
    if (first_of_kind == nullptr) first_of_kind = &layout;
  }
  // Only kNone has no entry, so asking for its layout is a programming error rather than a request
  // error.
  if (first_of_kind == nullptr) throw std::logic_error("A document without a kind has no tables");
  return *first_of_kind;
}

std::optional<SeriesCode> ParseSeriesCode(std::string_view code) {
  // A code of exactly 5 characters passes and gives an empty line name.
  if (code.size() < kSeriesIdDigits) return std::nullopt;
  // For "DDC00042" the size is 8, so split is 3, the line is "DDC" and the ID is read from
  // "00042".
  const size_t split = code.size() - kSeriesIdDigits;
  int id = 0;
  if (!TryStrToInt(code.substr(split), id)) return std::nullopt;
  return SeriesCode{std::string(code.substr(0, split)), id};
}

}  // namespace varnek::documents
