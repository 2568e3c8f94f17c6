// Drives the GS1 counting-code functions with arbitrary bytes: none may crash, leak or hit undefined behaviour,
// and what they answer must hold together.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "warehouse/Gs1ElementString.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace varnek::warehouse;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const bool laid_out = HasGs1Layout(text);
  Require(GtinOf(text).size() <= 14);
  const Gs1ParseResult result = ParseGs1(text);
  if (result.outcome == Gs1ParseOutcome::kParsed) {
    // A parsed code is laid out as one, with a real date and the GTIN of its text.
    Require(laid_out);
    Require(IsValidDate(result.reading.expiry));
    Require(result.reading.gtin == GtinOf(text));
    const std::string composed =
        ComposeGs1(result.reading.gtin, result.reading.count, result.reading.lot, result.reading.expiry);
    Require(HasGs1Layout(composed) == (result.reading.gtin.size() == 14));
    ParseGs1(composed);
  }
  if (result.outcome == Gs1ParseOutcome::kDateNotNumeric) Require(result.unreadable_number.size() <= 2);
  return 0;
}
