#include "warehouse/Gs1ElementString.h"

#include <array>
#include <optional>

#include "common/TextUtils.h"

namespace varnek::warehouse {

namespace {

constexpr std::string_view kGtinAi = "01";
constexpr std::string_view kExpiryAi = "17";
constexpr std::string_view kCountAi = "30";
constexpr std::string_view kLotAi = "10";
constexpr size_t kGtinLength = 14;
constexpr size_t kExpiryAiAt = kGtinAi.size() + kGtinLength;  // index of "17"
constexpr size_t kDateAt = kExpiryAiAt + kExpiryAi.size();    // index of the six date digits
constexpr size_t kRestAt = kDateAt + 6;                       // index of what follows the date
constexpr std::string_view kSeparatedLot =
    "\x1d"
    "10";
constexpr std::string_view kSeparatedInternalLot =
    "\x1d"
    "9910";
// A two-digit year that stands for "never expires".
constexpr int kNeverYear = 99;
constexpr int kNeverYearFull = 2999;

// Substring that stays inside the text whatever the position.
std::string_view Part(std::string_view text, size_t at, size_t length = std::string_view::npos) {
  if (at >= text.size()) return {};
  return text.substr(at, length);
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The prefix of the rest that introduces a lot: "10", GS "10" or GS "9910"; empty when none does.
std::string_view LotPrefixOf(std::string_view rest) {
  for (std::string_view prefix : {kLotAi, kSeparatedLot, kSeparatedInternalLot})
    if (StartsWith(rest, prefix)) return prefix;
  return {};
}

int YearOf(int two_digits) { return two_digits == kNeverYear ? kNeverYearFull : 2000 + two_digits; }

// The expiry from the six date digits: day first, else year first. False with `unreadable` set when a part is no
// number; true with a zero date when neither order is a date.
bool ReadExpiry(std::string_view digits, CalendarDate& date, std::string& unreadable) {
  std::array<int, 3> parts{};
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string_view part = Part(digits, i * 2, 2);
    if (!TryStrToInt(part, parts[i])) {
      unreadable = std::string(part);
      return false;
    }
  }
  const CalendarDate day_first{YearOf(parts[2]), parts[1], parts[0]};
  const CalendarDate year_first{YearOf(parts[0]), parts[1], parts[2]};
  date = IsValidDate(day_first) ? day_first : IsValidDate(year_first) ? year_first : CalendarDate{};
  return true;
}

// Count and lot of a rest "30..." without a separator: the last "10" (the final character is never its start)
// that has only digits before it closes the count.
bool SplitUnseparatedCount(std::string_view rest, std::string& count_digits, std::string& lot) {
  const std::string_view after_ai = rest.substr(kCountAi.size());
  if (after_ai.empty()) return false;
  std::string_view search = after_ai.substr(0, after_ai.size() - 1);
  for (size_t at = search.rfind(kLotAi); at != std::string_view::npos; at = search.rfind(kLotAi)) {
    const std::string_view before = search.substr(0, at);
    if (IsDigits(before)) {
      count_digits = std::string(before);
      lot = std::string(after_ai.substr(at + kLotAi.size()));
      return true;
    }
    search = search.substr(0, at);
  }
  return false;
}

// Count and lot of a rest "30...".
bool SplitCount(std::string_view rest, std::string& count_digits, std::string& lot) {
  for (std::string_view separator : {kSeparatedLot, kSeparatedInternalLot}) {
    const size_t at = rest.find(separator);
    if (at == std::string_view::npos) continue;
    count_digits = std::string(rest.substr(kCountAi.size(), at - kCountAi.size()));
    lot = std::string(rest.substr(at + separator.size()));
    return true;
  }
  return SplitUnseparatedCount(rest, count_digits, lot);
}

std::string TwoDigits(int value) {
  const int positive = ((value % 100) + 100) % 100;
  return {static_cast<char>('0' + positive / 10), static_cast<char>('0' + positive % 10)};
}

}  // namespace

bool IsValidDate(const CalendarDate& date) {
  if (date.year < 1 || date.year > 9999 || date.month < 1 || date.month > 12 || date.day < 1) return false;
  constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
  const int last = kDays[date.month - 1] + (date.month == 2 && leap ? 1 : 0);
  return date.day <= last;
}

std::string ComposeGs1(std::string_view gtin, int count, std::string_view lot, const CalendarDate& expiry) {
  std::string code;
  code.append(kGtinAi).append(gtin).append(kExpiryAi);
  code.append(TwoDigits(expiry.day)).append(TwoDigits(expiry.month)).append(TwoDigits(expiry.year));
  code.append(kCountAi).append(std::to_string(count)).append(kLotAi).append(lot);
  return code;
}

bool HasGs1Layout(std::string_view text) {
  if (!StartsWith(text, kGtinAi) || Part(text, kExpiryAiAt, kExpiryAi.size()) != kExpiryAi) return false;
  const std::string_view rest = Part(text, kRestAt);
  return StartsWith(rest, kCountAi) || !LotPrefixOf(rest).empty();
}

std::string_view GtinOf(std::string_view text) { return Part(text, kGtinAi.size(), kGtinLength); }

Gs1ParseResult ParseGs1(std::string_view text) {
  Gs1ParseResult result;
  if (!StartsWith(text, kGtinAi)) return result;
  Gs1Reading& reading = result.reading;
  reading.gtin = std::string(GtinOf(text));
  if (Part(text, kExpiryAiAt, kExpiryAi.size()) != kExpiryAi) return result;
  if (!ReadExpiry(Part(text, kDateAt, 6), reading.expiry, result.unreadable_number)) {
    result.outcome = Gs1ParseOutcome::kDateNotNumeric;
    return result;
  }
  if (!IsValidDate(reading.expiry)) return result;

  const std::string_view rest = Part(text, kRestAt);
  const std::string_view lot_prefix = LotPrefixOf(rest);
  if (!lot_prefix.empty()) {
    reading.lot = std::string(rest.substr(lot_prefix.size()));
    return result;  // a lot without a count
  }
  if (!StartsWith(rest, kCountAi)) return result;
  std::string count_digits;
  if (!SplitCount(rest, count_digits, reading.lot) || !TryStrToInt(count_digits, reading.count)) return result;
  result.outcome = Gs1ParseOutcome::kParsed;
  return result;
}

}  // namespace varnek::warehouse
