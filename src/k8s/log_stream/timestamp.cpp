/*
 * Converts RFC 3339 texts to instants and renders times in UTC. Reading goes through read_rfc3339;
 * writing splits a time into calendar fields with civil_of and prints them with append_civil,
 * after which the fraction and "Z" follow where wanted.
 */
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
  // The format has four digits for the year, and an offset can push a date past them, as
  // 9999-12-31T23:30:00-01:00 does.
  if (y < 0 || y > 9999) return std::nullopt;
  return Civil{y, static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
               static_cast<unsigned>(hms.hours().count()), static_cast<unsigned>(hms.minutes().count()),
               static_cast<unsigned>(hms.seconds().count())};
}

void append_civil(std::string& out, const Civil& c) {
  fmt::format_to(std::back_inserter(out), "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", c.year, c.month, c.day, c.hour,
                 c.minute, c.second);
}

}  // namespace

std::string render_utc(SysNanos t) {
  // floor keeps the fraction from going negative before 1970: -0.5 s becomes second -1 plus
  // 500000000 ns.
  auto secs = floor<seconds>(t);
  std::string out;
  if (auto c = civil_of(secs)) append_civil(out, *c);
  out += fraction_text(static_cast<std::uint32_t>((t - secs).count()));
  out += 'Z';
  return out;
}

std::string format_utc_seconds(SysNanos t) {
  std::string out;
  if (auto c = civil_of(floor<seconds>(t))) append_civil(out, *c);
  return out;
}

std::optional<SysNanos> parse_rfc3339(std::string_view s) {
  auto t = read_rfc3339(s);
  if (!t) return std::nullopt;
  return t->instant();
}

std::optional<std::string> rfc3339_to_utc(std::string_view s) {
  auto t = read_rfc3339(s);
  if (!t) return std::nullopt;
  // 23:59:60 counts as 00:00:00 of the next day, so one second is taken off to reach 23:59:59 and
  // the 60 is put back afterwards.
  bool leap = t->second == 60;
  auto c = civil_of(t->utc_seconds() - seconds(leap ? 1 : 0));
  if (!c) return std::nullopt;
  if (leap) c->second = 60;
  std::string out;
  append_civil(out, *c);
  out += fraction_text(t->nanos);
  out += 'Z';
  return out;
}

}  // namespace tessaryn::log_stream
