/*
 * Reads date and time text left to right through a cursor, checks the fields as a calendar date,
 * and turns the result into UTC time points. read_rfc3339 makes one pass without backtracking:
 * syntax comes first, then field ranges, then the leap second rule, which needs a date known to
 * exist. That rule and the conversions in DateTime share wall_seconds, which holds second 60 at
 * 59.
 */
#include "base/rfc3339.hpp"

namespace tessaryn {

namespace {

using namespace std::chrono;

class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}
  bool at_end() const { return i_ == s_.size(); }
  bool peek(char c) const { return i_ < s_.size() && s_[i_] == c; }
  bool take(char c) {
    if (!peek(c)) return false;
    ++i_;
    return true;
  }
  // Exactly n ASCII digits.
  bool digits(std::size_t n, unsigned& value) {
    // i_ never passes the end, so this subtraction cannot wrap.
    if (s_.size() - i_ < n) return false;
    value = 0;
    for (std::size_t k = 0; k < n; ++k) {
      char c = s_[i_ + k];
      if (c < '0' || c > '9') return false;
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    // The cursor moves only once all n digits have passed.
    i_ += n;
    return true;
  }
  // One or more digits as nanoseconds: the first nine count, the rest are dropped.
  bool fraction(std::uint32_t& nanos) {
    std::size_t n = 0;
    nanos = 0;
    for (; i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9'; ++i_, ++n)
      if (n < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(s_[i_] - '0');
    // Scales a short fraction up to nanoseconds: ".5" reads as 5 with n = 1, and eight more
    // factors of ten give 500000000.
    for (std::size_t k = n; k < 9; ++k) nanos *= 10;
    return n > 0;
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
};

sys_seconds wall_seconds(const DateTime& t) {
  auto date = sys_days(year(t.year) / month(t.month) / day(t.day));
  // The offset is east of UTC, hence subtracted: 01:00 at +02:00 is 23:00 UTC on the day before.
  // Second 60 counts as 59 to stay within its own day.
  return date + hours(t.hour) + minutes(t.minute) + seconds(t.second == 60 ? 59 : t.second) -
         minutes(t.offset_minutes);
}

// A leap second comes last in a UTC day that ends a month.
bool leap_second_allowed(const DateTime& t) {
  auto utc = wall_seconds(t);
  // floor rounds to the earlier day before 1970 too, where truncation would round towards the
  // epoch.
  auto date = floor<days>(utc);
  year_month_day ymd(date);
  return utc - date == hours(23) + minutes(59) + seconds(59) &&
         ymd.day() == year_month_day_last(ymd.year(), month_day_last(ymd.month())).day();
}

}  // namespace

sys_seconds DateTime::utc_seconds() const { return wall_seconds(*this) + seconds(second == 60 ? 1 : 0); }

SysNanos DateTime::instant() const {
  auto s = utc_seconds();
  // Bounds in whole seconds, set inside the range of SysNanos so that neither the conversion to
  // nanoseconds nor the added fraction can overflow.
  constexpr auto kMin = floor<seconds>(SysNanos::min()) + seconds(1);
  constexpr auto kMax = floor<seconds>(SysNanos::max()) - seconds(1);
  if (s < kMin) return SysNanos::min();
  if (s > kMax) return SysNanos::max();
  return s + nanoseconds(nanos);
}

std::optional<DateTime> read_rfc3339(std::string_view text, Rfc3339Syntax syntax) {
  Reader r(text);
  DateTime t;
  unsigned y = 0;
  if (!r.digits(4, y) || !r.take('-') || !r.digits(2, t.month) || !r.take('-') || !r.digits(2, t.day))
    return std::nullopt;
  if (!(r.take('T') || r.take('t') || (syntax.space_separator && r.take(' ')))) return std::nullopt;
  if (!r.digits(2, t.hour) || !r.take(':') || !r.digits(2, t.minute) || !r.take(':') || !r.digits(2, t.second))
    return std::nullopt;
  if (r.take('.') && !r.fraction(t.nanos)) return std::nullopt;
  if (!(r.take('Z') || r.take('z'))) {
    // The sign is peeked at before take consumes it; "-05:30" gives -(5 * 60 + 30) = -330.
    int sign = r.peek('-') ? -1 : 1;
    unsigned oh = 0, om = 0;
    if (!(r.take('+') || r.take('-')) || !r.digits(2, oh) || !r.take(':') || !r.digits(2, om) || oh > 23 || om > 59)
      return std::nullopt;
    t.offset_minutes = sign * static_cast<int>(oh * 60 + om);
  }
  if (!r.at_end()) return std::nullopt;
  t.year = static_cast<int>(y);
  if (!year_month_day(year(t.year), month(t.month), day(t.day)).ok() || t.hour > 23 || t.minute > 59 || t.second > 60)
    return std::nullopt;
  if (t.second == 60 && !leap_second_allowed(t)) return std::nullopt;
  return t;
}

std::string fraction_text(std::uint32_t nanos) {
  if (nanos == 0) return {};
  std::string out = ".000000000";
  // Writes digits from the right, leaving the "." at index 0; nanos must be below 1000000000 to
  // fit.
  for (std::size_t i = 9; i > 0; --i, nanos /= 10) out[i] = static_cast<char>('0' + nanos % 10);
  out.erase(out.find_last_not_of('0') + 1);
  return out;
}

}  // namespace tessaryn
