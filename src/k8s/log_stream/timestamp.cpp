#include "k8s/log_stream/timestamp.hpp"

#include <fmt/format.h>

namespace tessaryn::log_stream {

namespace {

using namespace std::chrono;

struct Civil {
  int year;
  unsigned month, day, hour, minute, second;
};

std::optional<Civil> civil_of(sys_seconds t) {
  auto day = floor<days>(t);
  year_month_day ymd(day);
  hh_mm_ss hms(t - day);
  int y = static_cast<int>(ymd.year());
  if (y < 0 || y > 9999) return std::nullopt;
  return Civil{y, static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
               static_cast<unsigned>(hms.hours().count()), static_cast<unsigned>(hms.minutes().count()),
               static_cast<unsigned>(hms.seconds().count())};
}

void append_civil(std::string& out, const Civil& c) {
  fmt::format_to(std::back_inserter(out), "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", c.year, c.month, c.day, c.hour,
                 c.minute, c.second);
}

void append_fraction(std::string& out, long nanos) {
  if (nanos == 0) return;
  std::string digits = fmt::format("{:09}", nanos);
  while (digits.back() == '0') digits.pop_back();
  out += '.';
  out += digits;
}

// Reads exactly n ASCII digits at s[i].
bool digits(std::string_view s, size_t& i, size_t n, unsigned& value) {
  if (i + n > s.size()) return false;
  value = 0;
  for (size_t k = 0; k < n; ++k) {
    char c = s[i + k];
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  i += n;
  return true;
}

bool expect(std::string_view s, size_t& i, char c) {
  if (i >= s.size() || s[i] != c) return false;
  ++i;
  return true;
}

}  // namespace

std::string render_utc(SysNanos t) {
  auto secs = floor<seconds>(t);
  std::string out;
  if (auto c = civil_of(secs)) append_civil(out, *c);
  append_fraction(out, static_cast<long>((t - secs).count()));
  out += 'Z';
  return out;
}

std::string format_utc_seconds(SysNanos t) {
  std::string out;
  if (auto c = civil_of(floor<seconds>(t))) append_civil(out, *c);
  return out;
}

namespace {
struct ParsedStamp {
  sys_seconds local;  // the wall time with the offset still applied, :60 read as :59
  long nanos = 0;
  int offset_minutes = 0;
  bool leap = false;
};

std::optional<ParsedStamp> parse_stamp(std::string_view s) {
  size_t i = 0;
  unsigned y, mo, d, h, mi, sec;
  if (!digits(s, i, 4, y) || !expect(s, i, '-') || !digits(s, i, 2, mo) || !expect(s, i, '-') ||
      !digits(s, i, 2, d) || !(expect(s, i, 'T') || expect(s, i, 't')) || !digits(s, i, 2, h) ||
      !expect(s, i, ':') || !digits(s, i, 2, mi) || !expect(s, i, ':') || !digits(s, i, 2, sec))
    return std::nullopt;
  ParsedStamp p;
  if (i < s.size() && s[i] == '.') {
    ++i;
    size_t start = i, n = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      if (n < 9) p.nanos = p.nanos * 10 + (s[i] - '0');
      ++n;
      ++i;
    }
    if (i == start) return std::nullopt;
    for (; n < 9; ++n) p.nanos *= 10;
  }
  if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
    ++i;
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    int sign = s[i] == '-' ? -1 : 1;
    ++i;
    unsigned oh, om;
    if (!digits(s, i, 2, oh) || !expect(s, i, ':') || !digits(s, i, 2, om) || oh > 23 || om > 59)
      return std::nullopt;
    p.offset_minutes = sign * static_cast<int>(oh * 60 + om);
  } else {
    return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;

  year_month_day date{year(static_cast<int>(y)), month(mo), day(d)};
  if (!date.ok() || h > 23 || mi > 59 || sec > 60) return std::nullopt;
  p.leap = sec == 60;
  p.local = sys_days(date) + hours(h) + minutes(mi) + seconds(p.leap ? 59 : sec);
  return p;
}
}  // namespace

std::optional<SysNanos> parse_rfc3339(std::string_view s) {
  auto p = parse_stamp(s);
  if (!p) return std::nullopt;
  SysNanos t = p->local - minutes(p->offset_minutes) + nanoseconds(p->nanos);
  if (p->leap) t += seconds(1);
  return t;
}

std::optional<std::string> rfc3339_to_utc(std::string_view s) {
  auto p = parse_stamp(s);
  if (!p) return std::nullopt;
  auto c = civil_of(p->local - minutes(p->offset_minutes));
  if (!c) return std::nullopt;
  if (p->leap) c->second = 60;
  std::string out;
  append_civil(out, *c);
  append_fraction(out, p->nanos);
  out += 'Z';
  return out;
}

}  // namespace tessaryn::log_stream
