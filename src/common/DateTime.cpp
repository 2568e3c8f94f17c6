/*
 * Converts between DateTime's local wall-clock milliseconds, calendar parts, Unix time and ISO
 * 8601 text. Calendar arithmetic counts 400-year eras with floor division, so dates before 1970
 * also work. The server's zone is read through localtime_r. Going from a wall-clock time back to
 * UTC needs the offset in force at that local time, which LocalOffsetSeconds finds by probing the
 * offsets a day on either side. The parser checks each field, and a text with an offset passes
 * through Unix time back to local time.
 */
#include "common/DateTime.h"

#include <cstdio>
#include <ctime>

namespace varnek {

namespace {

constexpr int64_t kMsPerDay = 86'400'000;

// Rounds toward negative infinity, unlike plain division: FloorDiv(-1, 12) is -1 where -1 / 12 is
// 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days since 1970-01-01 of a proleptic Gregorian date (month 1-12).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Shifts the year to start in March, so the leap day is the last day of its year and January and
  // February count with the previous year.
  y -= m <= 2;
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The shift makes 1970-01-01 come out as day 0: y = 1969, era 4, yoe 369, doy 306 give doe
  // 135080, and 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

struct LocalInfo {
  long gmtoff;  // seconds east of UTC
  bool dst;
};

LocalInfo LocalAt(int64_t unix_seconds) {
  const auto t = static_cast<time_t>(unix_seconds);
  struct tm tm {};
  if (!localtime_r(&t, &tm)) return {0, false};
  return {tm.tm_gmtoff, tm.tm_isdst > 0};
}

// Offset (seconds) of the wall-clock second `wall` (seconds of the local calendar since 1970-01-01).
long LocalOffsetSeconds(int64_t wall) {
  // Offsets a day away lie outside any single transition, so they are the candidates. Each
  // candidate is tried by converting wall minus that offset back and checking that the same offset
  // comes out.
  const LocalInfo before = LocalAt(wall - 86400);
  const LocalInfo after = LocalAt(wall + 86400);
  const bool before_fits = LocalAt(wall - before.gmtoff).gmtoff == before.gmtoff;
  // With no change nearby, the shared offset normally fits. If it does not, the offset at wall
  // minus that offset is used.
  if (before.gmtoff == after.gmtoff) return before_fits ? before.gmtoff : LocalAt(wall - before.gmtoff).gmtoff;
  const bool after_fits = LocalAt(wall - after.gmtoff).gmtoff == after.gmtoff;
  // Both fit in the hour repeated when the clocks go back. The later offset is chosen when the
  // earlier one was daylight time, which gives standard time.
  if (before_fits && after_fits) return before.dst && !after.dst ? after.gmtoff : before.gmtoff;  // repeated hour
  if (after_fits) return after.gmtoff;
  return before.gmtoff;  // only the earlier offset fits or, in a skipped hour, neither does
}

// Parses exactly `n` digits at text[pos].
bool Digits(std::string_view text, size_t& pos, size_t n, int& value) {
  if (pos + n > text.size()) return false;
  value = 0;
  for (size_t i = 0; i < n; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  pos += n;
  return true;
}

bool Expect(std::string_view text, size_t& pos, char c) {
  if (pos < text.size() && text[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

std::string Format(DateTime value, bool zulu_when_zero) {
  if (value.IsZero()) return {};
  int y, mo, d, h, mi, s, ms;
  value.ToParts(y, mo, d, h, mi, s, ms);
  const int offset = LocalUtcOffsetMinutes(value);
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", y, mo, d, h, mi, s, ms);
  // snprintf returns the length written, so n indexes the terminator, which 'Z' overwrites; the
  // returned string is cut at n.
  if (offset == 0 && zulu_when_zero) {
    buf[n++] = 'Z';
  } else {
    // The offset is written as sign, hours and minutes of its absolute value: -90 becomes
    // "-01:30".
    const int a = offset < 0 ? -offset : offset;
    n += std::snprintf(buf + n, sizeof buf - n, "%c%02d:%02d", offset < 0 ? '-' : '+', a / 60, a % 60);
  }
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace

DateTime DateTime::FromParts(int year, int month, int day, int hour, int minute, int second, int millisecond) {
  // Months outside 1-12 roll into neighbouring years; days, hours and the rest simply add up.
  int64_t y = year + FloorDiv(month - 1, 12);
  // For month 14, FloorDiv(13, 12) = 1 moves to the next year and the month becomes 13 - 12 + 1 =
  // 2.
  const int m = static_cast<int>(month - 1 - FloorDiv(month - 1, 12) * 12) + 1;
  const int64_t days = DaysFromCivil(y, m, 1) + (day - 1);
  return DateTime{days * kMsPerDay + ((int64_t{hour} * 60 + minute) * 60 + second) * 1000 + millisecond};
}

void DateTime::ToParts(int& year, int& month, int& day, int& hour, int& minute, int& second, int& millisecond) const {
  // Floor division keeps the time of day non-negative before 1970: -1 ms becomes 1969-12-31
  // 23:59:59.999.
  const int64_t days = FloorDiv(ms, kMsPerDay);
  int64_t rest = ms - days * kMsPerDay;
  CivilFromDays(days, year, month, day);
  millisecond = static_cast<int>(rest % 1000);
  rest /= 1000;
  second = static_cast<int>(rest % 60);
  rest /= 60;
  minute = static_cast<int>(rest % 60);
  hour = static_cast<int>(rest / 60);
}

DateTime DateTime::Now() {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  // The system clock gives UTC, and the offset in force at that instant turns it into wall-clock
  // time.
  return LocalFromUnixMs(int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1'000'000);
}

DateTime DateTime::DateOnly() const { return DateTime{FloorDiv(ms, kMsPerDay) * kMsPerDay}; }

int LocalUtcOffsetMinutes(DateTime value) {
  return static_cast<int>(LocalOffsetSeconds(FloorDiv(value.ms, 1000)) / 60);
}

DateTime LocalFromUnixMs(int64_t unix_ms) {
  // Going from Unix time to local time is unambiguous, so the offset at that UTC instant is added
  // directly. The reverse needs LocalOffsetSeconds.
  return DateTime{unix_ms + int64_t{LocalAt(FloorDiv(unix_ms, 1000)).gmtoff} * 1000};
}

int64_t UnixMsFromLocal(DateTime value) {
  return value.ms - int64_t{LocalOffsetSeconds(FloorDiv(value.ms, 1000))} * 1000;
}

std::string FormatIsoDateTime(DateTime value) { return Format(value, false); }

std::string FormatIsoDateTimeZ(DateTime value) { return Format(value, true); }

std::string FormatIsoDate(DateTime value) {
  if (value.IsZero()) return {};
  int y, mo, d, h, mi, s, ms;
  value.ToParts(y, mo, d, h, mi, s, ms);
  char buf[32];
  const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, mo, d);
  return std::string(buf, static_cast<size_t>(n));
}

bool ParseIsoDateTime(std::string_view text, DateTime& out) {
  if (text.empty()) {
    out = DateTime{};
    return true;
  }
  size_t p = 0;
  int y, mo, d, h = 0, mi = 0, s = 0, ms = 0;
  if (!Digits(text, p, 4, y) || !Expect(text, p, '-') || !Digits(text, p, 2, mo) || !Expect(text, p, '-') ||
      !Digits(text, p, 2, d))
    return false;
  // The day is checked against its month before any time part, so 2023-02-29 fails instead of
  // rolling into March.
  if (mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo)) return false;
  if (p == text.size()) {
    out = DateTime::FromParts(y, mo, d);
    return true;
  }
  if (!Expect(text, p, 'T') && !Expect(text, p, 't')) return false;
  if (!Digits(text, p, 2, h) || !Expect(text, p, ':') || !Digits(text, p, 2, mi)) return false;
  if (Expect(text, p, ':')) {
    if (!Digits(text, p, 2, s)) return false;
    if (Expect(text, p, '.') || Expect(text, p, ',')) {
      // Any number of fraction digits; milliseconds are the first three.
      size_t digits = 0;
      for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p, ++digits)
        if (digits < 3) ms = ms * 10 + (text[p] - '0');
      if (digits == 0) return false;
      // Short fractions are padded: ".5" reads as 500 ms and ".05" as 50.
      for (; digits < 3; ++digits) ms *= 10;
    }
  }
  if (h > 23 || mi > 59 || s > 59) return false;
  const DateTime wall = DateTime::FromParts(y, mo, d, h, mi, s, ms);
  if (p == text.size()) {
    out = wall;
    return true;
  }
  int offset_minutes;
  if (Expect(text, p, 'Z') || Expect(text, p, 'z')) {
    offset_minutes = 0;
  } else {
    const char sign = text[p++];
    if (sign != '+' && sign != '-') return false;
    int oh, om = 0;
    if (!Digits(text, p, 2, oh)) return false;
    // When more text follows the hours, an optional colon is skipped and two minute digits are
    // required, so "+01", "+0100" and "+01:00" are all read.
    if (p < text.size()) {
      Expect(text, p, ':');
      if (!Digits(text, p, 2, om)) return false;
    }
    if (oh > 23 || om > 59) return false;
    offset_minutes = (sign == '-' ? -1 : 1) * (oh * 60 + om);
  }
  if (p != text.size()) return false;
  // Subtracting the offset gives UTC, which is then brought to the server's local time;
  // 10:00+02:00 is first read as 08:00 UTC.
  out = LocalFromUnixMs(wall.ms - int64_t{offset_minutes} * 60'000);
  return true;
}

}  // namespace varnek
