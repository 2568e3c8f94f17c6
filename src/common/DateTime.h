#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace varnek {

// A wall-clock date-time as the management system stores it (Firebird TIMESTAMP has no zone).
// Held as milliseconds since 1970-01-01 00:00 of the local calendar; 0 means "not set".
struct DateTime {
  int64_t ms = 0;

  bool IsZero() const { return ms == 0; }
  static DateTime FromParts(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                            int millisecond = 0);
  void ToParts(int& year, int& month, int& day, int& hour, int& minute, int& second, int& millisecond) const;
  static DateTime Now();  // local wall clock
  DateTime DateOnly() const;
  auto operator<=>(const DateTime&) const = default;
};

// ISO 8601 with milliseconds and the server's UTC offset for that date ("2025-11-13T10:20:30.000+01:00").
// A zero value gives the empty text (callers that need null check IsZero first).
std::string FormatIsoDateTime(DateTime value);
// As FormatIsoDateTime, but "Z" instead of "+00:00" when the offset is zero.
std::string FormatIsoDateTimeZ(DateTime value);
// "yyyy-mm-dd"; a zero value gives the empty text.
std::string FormatIsoDate(DateTime value);
// Reads "yyyy-mm-dd", "yyyy-mm-ddThh:mm[:ss[.fff]]" with an optional "Z" or "+hh:mm"/"-hh:mm"/"+hhmm";
// a date-time with an offset is brought to the server's local time. Returns false when malformed.
// The empty text reads as zero (not set).
bool ParseIsoDateTime(std::string_view text, DateTime& out);

// The server's offset from UTC, in minutes, in force at that local wall-clock time. A time repeated when the
// clocks go back takes the standard-time offset; a time skipped when they go forward takes the offset in force
// before the change.
int LocalUtcOffsetMinutes(DateTime value);
// Conversions between a wall-clock value and milliseconds since the Unix epoch (UTC).
DateTime LocalFromUnixMs(int64_t unix_ms);
int64_t UnixMsFromLocal(DateTime value);

}  // namespace varnek
