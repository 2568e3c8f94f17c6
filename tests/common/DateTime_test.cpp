/*
 * Tests DateTime, a millisecond count of local wall-clock time whose zero is local midnight of
 * 1970-01-01. It covers splitting the value into calendar parts, ISO 8601 formatting and parsing,
 * and conversion to and from Unix time. All of these depend on the process time zone. The fixture
 * sets TZ to written-out POSIX rules and calls tzset, and restores the earlier TZ in TearDown;
 * UseZone switches zones within a test. Parts, Make and Show turn values into fixed-width texts,
 * so a failed comparison prints readable dates.
 */
#include "common/DateTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace varnek {
namespace {

// Rules of Europe/Rome written out, so the tests do not depend on the machine's zone database.
constexpr const char* kRome = "CET-1CEST,M3.5.0,M10.5.0/3";
// Southern hemisphere: summer time runs from the first Sunday of October to the first Sunday of
// April.
constexpr const char* kSydney = "AEST-10AEDT,M10.1.0,M4.1.0/3";

class DateTimeTest : public testing::Test {
 protected:
  void SetUp() override {
    // saved_ stays empty when TZ was unset, so TearDown unsets TZ instead of setting it to an
    // empty value.
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    UseZone(kRome);
  }
  void TearDown() override {
    if (saved_)
      setenv("TZ", saved_->c_str(), 1);
    else
      unsetenv("TZ");
    // The C library rereads TZ only on tzset, so every change of TZ is followed by this call.
    tzset();
  }
  static void UseZone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

struct Parts {
  int y, mo, d, h, mi, s, ms;
  bool operator==(const Parts&) const = default;
};

Parts PartsOf(DateTime t) {
  Parts p{};
  t.ToParts(p.y, p.mo, p.d, p.h, p.mi, p.s, p.ms);
  return p;
}

DateTime Make(const Parts& p) { return DateTime::FromParts(p.y, p.mo, p.d, p.h, p.mi, p.s, p.ms); }

std::string Show(const Parts& p) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.y, p.mo, p.d, p.h, p.mi, p.s, p.ms);
  return buf;
}

TEST_F(DateTimeTest, PartsRoundTripAcrossCalendar) {
  const Parts cases[] = {
      {1970, 1, 1, 0, 0, 0, 1},        {1969, 12, 31, 23, 59, 59, 999}, {1899, 12, 30, 0, 0, 0, 0},
      {1600, 2, 29, 12, 0, 0, 0},      {1900, 2, 28, 0, 0, 0, 0},       {2000, 2, 29, 6, 7, 8, 9},
      {2024, 12, 31, 23, 59, 59, 999}, {2100, 3, 1, 0, 0, 0, 0},        {9999, 12, 31, 23, 59, 59, 999},
  };
  for (const Parts& p : cases) EXPECT_EQ(Show(PartsOf(Make(p))), Show(p));
  // 2209161600000 ms is 25569 days × 86,400,000 ms, so the value counts from local midnight of
  // 1970-01-01 with no zone offset applied.
  EXPECT_EQ(DateTime::FromParts(1899, 12, 30).ms, -2209161600000);
  EXPECT_TRUE(DateTime::FromParts(1970, 1, 1).IsZero());
  // Consecutive days are 86,400,000 ms apart across month, leap-day and year ends.
  for (const Parts& p : {Parts{2024, 2, 28, 0, 0, 0, 0}, Parts{2024, 2, 29, 0, 0, 0, 0}, Parts{2023, 2, 28, 0, 0, 0, 0},
                         Parts{1969, 12, 31, 0, 0, 0, 0}}) {
    const DateTime next = DateTime{Make(p).ms + 86'400'000};
    const Parts n = PartsOf(next);
    EXPECT_EQ(Make(n), next);
    // The next day is either d + 1 or the first of the next month.
    EXPECT_TRUE(n.d == p.d + 1 || n.d == 1) << Show(n);
  }
  // Months out of range carry into the year: month 13 is January of the next year, and month 0 is
  // December of the year before.
  EXPECT_EQ(DateTime::FromParts(2024, 13, 1), DateTime::FromParts(2025, 1, 1));
  EXPECT_EQ(DateTime::FromParts(2025, 0, 31), DateTime::FromParts(2024, 12, 31));
}

TEST_F(DateTimeTest, DateOnlyDropsTheTime) {
  EXPECT_EQ(DateTime::FromParts(2025, 3, 4, 15, 16, 17, 18).DateOnly(), DateTime::FromParts(2025, 3, 4));
  EXPECT_EQ(DateTime::FromParts(1969, 12, 31, 12).DateOnly(), DateTime::FromParts(1969, 12, 31));
  EXPECT_EQ(DateTime::FromParts(2025, 3, 4).DateOnly(), DateTime::FromParts(2025, 3, 4));
}

TEST_F(DateTimeTest, FormatUsesTheOffsetInForceOnThatDate) {
  const struct {
    Parts wall;
    const char* zone;
    const char* expected;
  } cases[] = {
      {{2025, 1, 15, 10, 20, 30, 45}, kRome, "2025-01-15T10:20:30.045+01:00"},
      {{2025, 7, 15, 8, 5, 0, 0}, kRome, "2025-07-15T08:05:00.000+02:00"},
      {{2025, 3, 30, 1, 59, 59, 999}, kRome, "2025-03-30T01:59:59.999+01:00"},
      {{2025, 3, 30, 3, 0, 0, 0}, kRome, "2025-03-30T03:00:00.000+02:00"},
      {{2025, 3, 30, 2, 30, 0, 0}, kRome, "2025-03-30T02:30:00.000+01:00"},  // skipped hour: offset before
      {{2025, 10, 26, 1, 59, 0, 0}, kRome, "2025-10-26T01:59:00.000+02:00"},
      {{2025, 10, 26, 2, 30, 0, 0}, kRome, "2025-10-26T02:30:00.000+01:00"},  // repeated hour: standard time
      {{2025, 10, 26, 3, 0, 0, 0}, kRome, "2025-10-26T03:00:00.000+01:00"},
      {{2025, 4, 6, 2, 30, 0, 0}, kSydney, "2025-04-06T02:30:00.000+10:00"},  // repeated hour, south
      {{2025, 1, 6, 2, 30, 0, 0}, kSydney, "2025-01-06T02:30:00.000+11:00"},
      {{2025, 1, 6, 2, 30, 0, 0}, "EST5", "2025-01-06T02:30:00.000-05:00"},
      {{2025, 1, 6, 2, 30, 0, 0}, "IST-5:30", "2025-01-06T02:30:00.000+05:30"},
      {{2025, 1, 6, 2, 30, 0, 0}, "UTC0", "2025-01-06T02:30:00.000+00:00"},
  };
  // Each case sets its zone first, and the offset written is the one the rules give for that wall
  // date.
  for (const auto& c : cases) {
    UseZone(c.zone);
    EXPECT_EQ(FormatIsoDateTime(Make(c.wall)), c.expected) << c.zone;
  }
}

TEST_F(DateTimeTest, ZeroAndShortForms) {
  // The zero value formats as an empty text in every form.
  EXPECT_EQ(FormatIsoDateTime(DateTime{}), "");
  EXPECT_EQ(FormatIsoDateTimeZ(DateTime{}), "");
  EXPECT_EQ(FormatIsoDate(DateTime{}), "");
  EXPECT_EQ(FormatIsoDate(DateTime::FromParts(2025, 11, 3, 23, 59)), "2025-11-03");
  EXPECT_EQ(FormatIsoDateTimeZ(DateTime::FromParts(2025, 1, 6, 2, 30)), "2025-01-06T02:30:00.000+01:00");
  UseZone("UTC0");
  // In UTC the Z form writes "Z" instead of "+00:00".
  EXPECT_EQ(FormatIsoDateTimeZ(DateTime::FromParts(2025, 1, 6, 2, 30)), "2025-01-06T02:30:00.000Z");

  DateTime t = DateTime::FromParts(2020, 1, 1);
  // An empty text parses successfully to zero and overwrites the earlier value.
  ASSERT_TRUE(ParseIsoDateTime("", t));
  EXPECT_TRUE(t.IsZero());
}

TEST_F(DateTimeTest, ParseBringsOffsetsToLocalTime) {
  const std::optional<Parts> bad;
  const struct {
    const char* text;
    std::optional<Parts> expected;
  } cases[] = {
      {"2025-11-13", Parts{2025, 11, 13, 0, 0, 0, 0}},
      {"2025-11-13T10:20", Parts{2025, 11, 13, 10, 20, 0, 0}},
      {"2025-11-13T10:20:30", Parts{2025, 11, 13, 10, 20, 30, 0}},
      {"2025-11-13T10:20:30.5", Parts{2025, 11, 13, 10, 20, 30, 500}},
      {"2025-11-13T10:20:30,25", Parts{2025, 11, 13, 10, 20, 30, 250}},
      {"2025-11-13T10:20:30.123456", Parts{2025, 11, 13, 10, 20, 30, 123}},
      {"2025-11-13T10:20:30.000+01:00", Parts{2025, 11, 13, 10, 20, 30, 0}},
      {"2025-11-13T09:20:30.007Z", Parts{2025, 11, 13, 10, 20, 30, 7}},
      {"2025-11-13T05:20:30-04:00", Parts{2025, 11, 13, 10, 20, 30, 0}},
      {"2025-11-13T12:20:30+0300", Parts{2025, 11, 13, 10, 20, 30, 0}},
      {"2025-11-13T12:20+02", Parts{2025, 11, 13, 11, 20, 0, 0}},
      {"2025-07-01T08:00:00Z", Parts{2025, 7, 1, 10, 0, 0, 0}},          // summer time
      {"2025-01-01T00:30:00+02:00", Parts{2024, 12, 31, 23, 30, 0, 0}},  // back over the year end
      {"2024-02-29T23:30:00-01:00", Parts{2024, 3, 1, 1, 30, 0, 0}},
      {"2025-10-26T00:30:00Z", Parts{2025, 10, 26, 2, 30, 0, 0}},  // first 02:30 of the long night
      {"2025-10-26T01:30:00Z", Parts{2025, 10, 26, 2, 30, 0, 0}},  // and the second one
      {"2025-13-01", bad},
      {"2025-02-29", bad},
      {"2025-04-31", bad},
      {"2025-00-10", bad},
      {"2025-1-13", bad},
      {"13/11/2025", bad},
      {"2025-11-13T", bad},
      {"2025-11-13T10", bad},
      {"2025-11-13T24:00", bad},
      {"2025-11-13T10:60", bad},
      {"2025-11-13T10:20:61", bad},
      {"2025-11-13T10:20:30.", bad},
      {"2025-11-13 10:20", bad},
      {"2025-11-13T10:20+1", bad},
      {"2025-11-13T10:20+01:", bad},
      {"2025-11-13T10:20+24:00", bad},
      {"2025-11-13T10:20:30Zx", bad},
      {"2025-11-13T10:20:30 ", bad},
      {" 2025-11-13", bad},
      {"2025-11-13Z", bad},
  };
  // Worked: "2025-11-13T09:20:30.007Z" is 09:20 UTC, which Rome's winter offset of +01:00 turns
  // into 10:20:30.007 local, and "12:20+02" becomes 11:20. Fractions beyond milliseconds are cut,
  // so ".123456" gives 123.
  for (const auto& c : cases) {
    DateTime t;
    const bool ok = ParseIsoDateTime(c.text, t);
    EXPECT_EQ(ok, c.expected.has_value()) << c.text;
    // Parts are compared only when parsing succeeded.
    if (ok && c.expected) {
      EXPECT_EQ(Show(PartsOf(t)), Show(*c.expected)) << c.text;
    }
  }
}

TEST_F(DateTimeTest, FormatThenParseGivesTheSameValue) {
  for (const char* zone : {kRome, kSydney, "EST5EDT,M3.2.0,M11.1.0", "IST-5:30"}) {
    UseZone(zone);
    for (const Parts& p : {Parts{2025, 1, 15, 10, 20, 30, 45}, Parts{2025, 7, 15, 23, 59, 59, 999},
                           Parts{1999, 12, 31, 0, 0, 0, 1}, Parts{2025, 10, 26, 3, 0, 0, 0}}) {
      const DateTime t = Make(p);
      DateTime back;
      ASSERT_TRUE(ParseIsoDateTime(FormatIsoDateTime(t), back)) << FormatIsoDateTime(t);
      EXPECT_EQ(back, t) << zone << ' ' << FormatIsoDateTime(t);
      ASSERT_TRUE(ParseIsoDateTime(FormatIsoDate(t), back));
      // A date-only text parses back to local midnight, the same value DateOnly gives.
      EXPECT_EQ(back, t.DateOnly());
    }
  }
}

TEST_F(DateTimeTest, UnixTimeConversions) {
  const DateTime summer = DateTime::FromParts(2025, 7, 1, 10);
  // 10:00 local in Rome's summer (+02:00) is 08:00 UTC.
  EXPECT_EQ(UnixMsFromLocal(summer), 1751356800000);  // 2025-07-01T08:00:00Z
  EXPECT_EQ(LocalFromUnixMs(1751356800000), summer);
  EXPECT_EQ(LocalFromUnixMs(1736931600000), DateTime::FromParts(2025, 1, 15, 10));  // 09:00Z in winter
  // The offset is given in minutes east of UTC.
  EXPECT_EQ(LocalUtcOffsetMinutes(summer), 120);

  // Now is the local wall clock, not UTC.
  const time_t before = std::time(nullptr);
  const DateTime now = DateTime::Now();
  struct tm tm {};
  localtime_r(&before, &tm);
  const DateTime expected =
      DateTime::FromParts(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  // expected is read before Now and cut to whole seconds, so Now must be at or after it and, on a
  // normal run, less than five seconds later.
  EXPECT_GE(now.ms, expected.ms);
  EXPECT_LT(now.ms, expected.ms + 5000);
}

}  // namespace
}  // namespace varnek
