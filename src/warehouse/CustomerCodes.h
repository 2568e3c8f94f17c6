#pragma once
// A customer's own product code (the "ZQ" code) and the GS1 counting codes: which customer code a GS1 code's
// GTIN belongs to, the counting code made from a customer code, and tying a new customer code to the GTIN of a
// scanned code. The ties live in the transcoding table QIMDATI1 (code, carton EAN, kit EAN, units per pack).
#include <optional>
#include <string>
#include <string_view>

#include "archive/TranscodingTables.h"
#include "common/DateTime.h"
#include "warehouse/Gs1ElementString.h"

namespace varnek::warehouse {

// The kind of product a customer code is counted as: "" (none), "CARTONE", "KIT"; any other text is none.
enum class ProductKind { kNone, kCarton, kKit };
ProductKind ProductKindFromText(std::string_view text);

// The GS1 counting code, or nothing when it is not one. A date part that is no number fails with the
// number-conversion error (OperationError).
std::optional<Gs1Reading> ReadCountingCode(std::string_view text);

DateTime ToDateTime(const CalendarDate& date);
CalendarDate CalendarDateOf(DateTime value);

// What a customer code stands for when it is scanned itself.
struct ResolvedCustomerCode {
  std::string article;  // the counting code made for it
  std::string carton_ean;
  std::string kit_ean;
};

class CustomerCodes {
 public:
  explicit CustomerCodes(archive::TranscodingTable& table) : table_(table) {}

  // For a text laid out as a counting code: the customer code tied to its GTIN as carton EAN, else as kit EAN
  // (empty when neither). Nothing for any other text.
  std::optional<std::string> CodeOfCountingCode(const std::string& barcode);

  // The counting code of a known customer code counted as `kind`: the EAN of that kind, the units per pack, lot
  // "000000", expiry 9 September 2999. Nothing when the code is unknown; fails (OperationError) when the EAN it
  // names is missing or not 14 characters long.
  std::optional<ResolvedCustomerCode> Resolve(const std::string& code, ProductKind kind);

  // Ties the customer code to the GTIN of the scanned counting code, as the EAN of `kind_text`'s kind: fills an
  // empty EAN of a known code, or records a new code. Refuses an unreadable code, an EAN already tied to
  // another GTIN, and a new code without a kind.
  void Tie(const std::string& code, const std::string& barcode, const std::string& kind_text);

 private:
  archive::TranscodingTable& table_;
};

}  // namespace varnek::warehouse
