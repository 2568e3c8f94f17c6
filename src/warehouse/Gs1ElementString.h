#pragma once
// GS1 element strings as the counting app reads them and as the server composes them: AI 01 (GTIN, 14
// characters), AI 17 (expiry date), AI 30 (count) and AI 10 (lot), with FNC1 arriving as the ASCII group
// separator. Every function here is total: any byte string gives an answer, never a crash (a fuzz target holds
// it to that).
#include <string>
#include <string_view>

namespace varnek::warehouse {

inline constexpr char kGroupSeparator = '\x1d';

struct CalendarDate {
  int year = 0;
  int month = 0;
  int day = 0;
  bool operator==(const CalendarDate&) const = default;
};

bool IsValidDate(const CalendarDate& date);

// What a counting code carries.
struct Gs1Reading {
  std::string gtin;
  CalendarDate expiry;
  int count = 0;
  std::string lot;
};

enum class Gs1ParseOutcome {
  kParsed,
  kNotParsed,
  // A part of the six date digits is no number at all: the caller fails with a number-conversion error
  // naming that part (see Gs1ParseResult::unreadable_number).
  kDateNotNumeric,
};

struct Gs1ParseResult {
  Gs1ParseOutcome outcome = Gs1ParseOutcome::kNotParsed;
  Gs1Reading reading;
  std::string unreadable_number;
};

// "01" + GTIN + "17" + the expiry written day first ("ddmmyy", as the counting codes have always been stored,
// not year first as GS1 has it) + "30" + the count in decimal + "10" + the lot, with no separator.
std::string ComposeGs1(std::string_view gtin, int count, std::string_view lot, const CalendarDate& expiry);

// A code laid out as a counting code: "01" first, "17" at positions 17-18 and, from position 25, "30", "10",
// GS "10" or GS "9910". Nothing is converted.
bool HasGs1Layout(std::string_view text);
// The GTIN of such a code (positions 3-16; shorter when the text is).
std::string_view GtinOf(std::string_view text);

// GTIN, expiry, count and lot of a counting code; parsed only when a count was read. The date digits are read
// day first and, when that is no date, year first; a two-digit year 99 means 2999.
Gs1ParseResult ParseGs1(std::string_view text);

}  // namespace varnek::warehouse
