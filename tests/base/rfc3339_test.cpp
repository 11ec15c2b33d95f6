/*
 * Checks an RFC 3339 reader from two sides: a table of texts, each with its expected instant or a
 * refusal, and then single texts taken apart field by field. Both go through read_rfc3339, whose
 * result is empty on refusal and otherwise holds the fields as written, with the UTC time
 * available from instant() and utc_seconds(). The closing checks cover years outside the range of
 * SysNanos and the text form of fractions.
 */
#include "base/rfc3339.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tessaryn {
namespace {

using namespace std::chrono;

// The instant of a UTC date and time, for the expected values.
SysNanos utc(int y, unsigned mo, unsigned d, unsigned h = 0, unsigned mi = 0, unsigned s = 0, long ns = 0) {
  return sys_days(year(y) / month(mo) / day(d)) + hours(h) + minutes(mi) + seconds(s) + nanoseconds(ns);
}

TEST(Rfc3339, ReadsOnlyDatesAndTimesThatExist) {
  struct Case {
    const char* text;
    std::optional<SysNanos> instant;  // nothing: refused
  };
  // The expected instant is the written time minus its offset: 00:00 on 1 January at +05:45 is
  // 18:15 UTC on 31 December. Leap seconds are judged after that subtraction too, so 00:59:60 at
  // +01:00 is accepted as 23:59:60 UTC.
  const Case cases[] = {
      {"2024-05-01T10:20:30Z", utc(2024, 5, 1, 10, 20, 30)},
      {"2024-05-01t10:20:30z", utc(2024, 5, 1, 10, 20, 30)},
      // Leap days.
      {"2024-02-29T00:00:00Z", utc(2024, 2, 29)},
      {"2000-02-29T00:00:00Z", utc(2000, 2, 29)},
      {"2023-02-29T00:00:00Z", std::nullopt},
      {"1900-02-29T00:00:00Z", std::nullopt},
      // Days past their month's end, which a calendar conversion would roll on.
      {"2024-02-30T00:00:00Z", std::nullopt},
      {"2024-02-31T00:00:00Z", std::nullopt},
      {"2024-04-31T00:00:00Z", std::nullopt},
      {"2024-12-31T00:00:00Z", utc(2024, 12, 31)},
      {"2024-00-10T00:00:00Z", std::nullopt},
      {"2024-13-01T00:00:00Z", std::nullopt},
      {"2024-05-00T00:00:00Z", std::nullopt},
      // Times.
      {"2024-05-01T24:00:00Z", std::nullopt},
      {"2024-05-01T23:60:00Z", std::nullopt},
      {"2024-05-01T23:59:59Z", utc(2024, 5, 1, 23, 59, 59)},
      {"2024-05-01T23:59:61Z", std::nullopt},
      // A leap second ends a month's last UTC day, and counts as the next second.
      {"2016-12-31T23:59:60Z", utc(2017, 1, 1)},
      {"2017-01-01T00:59:60+01:00", utc(2017, 1, 1)},
      {"2016-12-31T12:59:60Z", std::nullopt},
      {"2016-12-30T23:59:60Z", std::nullopt},
      // Offsets.
      {"2024-05-01T12:00:00+02:00", utc(2024, 5, 1, 10)},
      {"2024-05-01T00:30:00-01:30", utc(2024, 5, 1, 2)},
      {"2024-01-01T00:00:00+05:45", utc(2023, 12, 31, 18, 15)},
      {"2024-05-01T10:00:00-00:00", utc(2024, 5, 1, 10)},
      {"2024-05-01T10:00:00+23:59", utc(2024, 4, 30, 10, 1)},
      {"2024-05-01T10:00:00+24:00", std::nullopt},
      {"2024-05-01T10:00:00+02:60", std::nullopt},
      {"2024-05-01T10:00:00+0200", std::nullopt},
      {"2024-05-01T10:00:00+02", std::nullopt},
      {"2024-05-01T10:00:00", std::nullopt},
      // Fractions: any number of digits, the first nine count.
      {"2024-05-01T10:00:00.5Z", utc(2024, 5, 1, 10, 0, 0, 500'000'000)},
      {"2024-05-01T10:00:00.000000001+00:00", utc(2024, 5, 1, 10, 0, 0, 1)},
      {"2024-05-01T10:00:00.1234567891Z", utc(2024, 5, 1, 10, 0, 0, 123'456'789)},
      {"2024-05-01T10:00:00.Z", std::nullopt},
      {"2024-05-01T10:00:00,5Z", std::nullopt},
      // Shapes.
      {"2024-05-01 10:00:00Z", std::nullopt},  // a space only where the caller allows it
      {"2024-05-01T10:00:00Z ", std::nullopt},
      {"2024-5-01T10:00:00Z", std::nullopt},
      {"+2024-05-01T10:00:00Z", std::nullopt},
      {"2024-05-01T10:00Z", std::nullopt},
      {"2024-05-01", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto t = read_rfc3339(c.text);
    // This has to stop the test on a mismatch, because the next line dereferences c.instant, which
    // is empty for a text that should be refused.
    ASSERT_EQ(t.has_value(), c.instant.has_value()) << c.text;
    if (t) EXPECT_EQ(t->instant(), *c.instant) << c.text;
  }
}

TEST(Rfc3339, KeepsTheFieldsAsWrittenAndASpaceWhereAllowed) {
  auto t = read_rfc3339("2024-05-01 23:59:58.250-07:30", {.space_separator = true});
  ASSERT_TRUE(t);
  EXPECT_EQ(t->year, 2024);
  EXPECT_EQ(t->month, 5u);
  EXPECT_EQ(t->day, 1u);
  EXPECT_EQ(t->hour, 23u);
  EXPECT_EQ(t->minute, 59u);
  EXPECT_EQ(t->second, 58u);
  EXPECT_EQ(t->nanos, 250'000'000u);
  // The sign covers hours and minutes together: -(7 * 60 + 30) = -450. The fields above stay in
  // local time, not shifted to UTC.
  EXPECT_EQ(t->offset_minutes, -450);
  // Allowing the space loosens the separator alone; the calendar check still refuses 30 February.
  EXPECT_FALSE(read_rfc3339("2024-02-30 00:00:00Z", {.space_separator = true}));

  // Every four-digit year has its seconds; the instant holds to what it can carry.
  auto last = read_rfc3339("9999-12-31T23:59:59.5Z");
  ASSERT_TRUE(last);
  EXPECT_EQ(last->utc_seconds(), sys_days(year(9999) / 12 / 31) + hours(23) + minutes(59) + seconds(59));
  // Nanoseconds in 64 bits do not reach the year 9999, so instant() stops at the maximum instead
  // of wrapping round, while utc_seconds() above stays exact.
  EXPECT_EQ(last->instant(), SysNanos::max());
  auto first = read_rfc3339("0000-01-01T00:30:00+01:00");
  ASSERT_TRUE(first);
  // Taking the hour of offset from 00:30 crosses into 31 December of year -1, so the UTC year may
  // lie outside the four digits that can be written.
  EXPECT_EQ(first->utc_seconds(), sys_days(year(-1) / 12 / 31) + hours(23) + minutes(30));
  EXPECT_EQ(first->instant(), SysNanos::min());

  // Zero gives no point at all; otherwise leading zeros are kept and trailing ones dropped.
  EXPECT_EQ(fraction_text(0), "");
  EXPECT_EQ(fraction_text(500'000'000), ".5");
  EXPECT_EQ(fraction_text(1), ".000000001");
  EXPECT_EQ(fraction_text(123'456'780), ".12345678");
}

}  // namespace
}  // namespace tessaryn
