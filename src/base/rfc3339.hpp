#pragma once
// RFC 3339 date and time texts: YYYY-MM-DDTHH:MM:SS, an optional fraction,
// then "Z" or an offset ±HH:MM. Only dates and times that exist are read: a
// day past its month's end, hour 24 and minute 60 are refused, and second 60
// only stands for a leap second (23:59:60 in UTC on a month's last day).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaryn {

using SysNanos = std::chrono::sys_time<std::chrono::nanoseconds>;

struct DateTime {
  int year = 0;
  unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0;  // second 60: a leap second
  std::uint32_t nanos = 0;  // the fraction's first nine digits; later ones are dropped
  int offset_minutes = 0;   // east of UTC; 0 for "Z"

  // The whole seconds in UTC; a leap second counts as the next second.
  std::chrono::sys_seconds utc_seconds() const;
  // The instant, held to the range of SysNanos (the years 1678 to 2261).
  SysNanos instant() const;
};

struct Rfc3339Syntax {
  // A space may stand for the "T" between date and time (RFC 3339 allows
  // readers to accept it); "t" and "z" are always read as "T" and "Z".
  bool space_separator = false;
};

// The whole text as an RFC 3339 date and time; nothing for any other text,
// trailing characters included.
std::optional<DateTime> read_rfc3339(std::string_view text, Rfc3339Syntax syntax = {});

// The fraction of a second as written in the shortest form: "." and the
// nanoseconds without their trailing zeros, or nothing for none (500000000
// gives ".5").
std::string fraction_text(std::uint32_t nanos);

}  // namespace tessaryn
