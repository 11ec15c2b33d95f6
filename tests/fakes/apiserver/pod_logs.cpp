/*
 * Keeps one log per container in memory, fills it from control requests and serves it to reads.
 * Generated lines are not written by a timer: reads, control requests and open followers first
 * call catch_up, which appends what has fallen due by the clock. Each log has its own mutex for
 * its entries, while the map of logs has another that is held only for a lookup or a clear. Logs
 * are shared pointers, so a follower opened before a DELETE keeps its old log and does not see
 * lines posted to the new one.
 */
#include "fakes/apiserver/pod_logs.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "base/json_read.hpp"

namespace tessaryn::fakes {

namespace {
using namespace std::chrono;
using Entry = PodLogs::Entry;

std::string stamp(system_clock::time_point t, bool kubelet) {
  auto ns = time_point_cast<nanoseconds>(t);
  // Rounds down rather than towards zero, so the fraction stays non-negative for instants before
  // 1970 too.
  auto secs = floor<seconds>(ns);
  auto fraction = fmt::format("{:09}", (ns - secs).count());
  // The kubelet form drops trailing zeros: .120000000 becomes .12, and a whole second has no
  // fraction or point at all.
  if (kubelet) {
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (fraction.empty()) return fmt::format("{:%Y-%m-%dT%H:%M:%S}Z", secs);
  }
  return fmt::format("{:%Y-%m-%dT%H:%M:%S}.{}Z", secs, fraction);
}

// Generated line `k`: the level and format follow from the number alone, so a
// test can count what it asked for.
std::string generated_line(std::int64_t k) {
  static constexpr const char* levels[] = {"info", "debug", "info", "warn", "info", "error", "trace", "info", "fatal", "info"};
  static constexpr const char* messages[] = {"request served", "cache refreshed", "slow response from upstream",
                                             "connection reset by peer", "configuration reloaded"};
  std::string level = levels[k % 10];
  std::string message = fmt::format("{} #{}", messages[k % 5], k);
  auto upper = level;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  switch (k % 4) {
    case 0:
      return fmt::format(R"({{"level":"{}","msg":"{}","path":"/api/items/{}","ms":{}}})", level, message, k % 97, k % 500);
    case 1:
      return fmt::format(R"(level={} msg="{}" path=/api/items/{} ms={})", level, message, k % 97, k % 500);
    case 2:
      return fmt::format("{} {}", upper, message);
    default: {
      const char* colour = upper == "ERROR" || upper == "FATAL" ? "31" : upper == "WARN" ? "33" : "32";
      return fmt::format("\x1b[{}m{}\x1b[0m {}", colour, upper, message);
    }
  }
}

// "2026-01-02T03:04:05Z" (any fraction and offset Z only) to an instant.
std::optional<system_clock::time_point> parse_time(std::string_view s) {
  int y, mo, d, h, mi, sec;
  if (s.size() < 20 || std::sscanf(std::string(s).c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &y, &mo, &d, &h, &mi, &sec) != 6)
    return std::nullopt;
  long nanos = 0;
  // Index 19 is the first character after the seconds, where either the fraction or the Z must
  // stand.
  size_t i = 19;
  if (i < s.size() && s[i] == '.') {
    int n = 0;
    // Digits past the ninth are skipped but still counted, and short fractions are scaled up: ".5"
    // reads 5 and is padded to 500000000 nanoseconds.
    for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++n)
      if (n < 9) nanos = nanos * 10 + (s[i] - '0');
    for (; n < 9; ++n) nanos *= 10;
  }
  if (i + 1 != s.size() || s[i] != 'Z') return std::nullopt;
  sys_days day = year_month_day{year(y), month(static_cast<unsigned>(mo)), std::chrono::day(static_cast<unsigned>(d))};
  return time_point_cast<system_clock::duration>(day + hours(h) + minutes(mi) + seconds(sec) + nanoseconds(nanos));
}

// Builds the whole batch before the caller stores anything, so a bad time throws without part of
// the batch being appended. Lines without a time of their own get `now`.
std::vector<Entry> lines_from(const json::value& v, system_clock::time_point now) {
  std::vector<Entry> out;
  for (const auto& item : v.as_array()) {
    Entry e;
    e.time = now;
    if (item.is_string()) {
      e.text = item.as_string();
    } else {
      const auto& o = item.as_object();
      e.text = o.at("text").as_string();
      if (auto* t = o.if_contains("time")) {
        auto parsed = parse_time(t->as_string());
        if (!parsed) throw std::runtime_error("a line's time must be RFC 3339 in UTC");
        e.time = *parsed;
      }
      // The larger size wins, so padding never shortens a text. The invalid bytes are added
      // afterwards and make the line two bytes longer than "padTo".
      if (auto* n = o.if_contains("padTo"); n && n->is_int64() && n->as_int64() > 0)
        e.text.resize(std::max(e.text.size(), static_cast<std::size_t>(n->as_int64())), 'x');
      if (auto* bad = o.if_contains("invalidUtf8"); bad && bad->as_bool()) e.text += "\xff\xfe";
    }
    out.push_back(std::move(e));
  }
  return out;
}

struct Filter {
  std::optional<system_clock::time_point> since;
  bool timestamps = false;
  bool kubelet = false;

  bool admits(const Entry& e) const { return !since || e.time >= *since; }
  std::string render(const Entry& e) const { return (timestamps ? stamp(e.time, kubelet) + " " : "") + e.text; }
};

// The stream of a followed response: the lines kept so far first, then the
// lines appended, until an end or a drop mark.
struct Follow {
  std::shared_ptr<PodLogs::Log> log;
  Filter filter;
  std::vector<std::string> pending;
  // Index of the next entry to look at. An index stays good while the vector grows, which an
  // iterator would not, and it relies on entries only ever being appended.
  std::size_t pos;
  std::shared_ptr<std::optional<std::string>> cut;
  std::function<system_clock::time_point()> now;
  bool over = false;

  // Answers nullopt once the stream is finished; an empty vector means only that there is nothing
  // new yet. Lines found before a mark are returned first, and the call after that gives nullopt.
  std::optional<std::vector<std::string>> operator()(bool) {
    if (over) return std::nullopt;
    std::vector<std::string> out = std::move(pending);
    pending.clear();
    std::lock_guard lock(log->mutex);
    log->catch_up(now());
    for (; pos < log->entries.size(); ++pos) {
      const Entry& e = log->entries[pos];
      if (e.kind != Entry::Kind::Line) {
        // The fragment goes out through the pointer shared with the reply, not among the lines.
        if (e.kind == Entry::Kind::Drop) *cut = e.text;
        ++pos;
        over = true;
        break;
      }
      if (filter.admits(e)) out.push_back(filter.render(e));
    }
    if (over && out.empty()) return std::nullopt;
    return out;
  }
};
}  // namespace

void PodLogs::Log::catch_up(Clock::time_point now) {
  for (auto& g : generators) {
    auto elapsed = duration<double>(now - g.start).count();
    auto due = g.per_second == 0 ? g.total : std::min(g.total, static_cast<std::int64_t>(elapsed * g.per_second) + 1);
    for (; g.made < due; ++g.made) {
      // Computed from the line's number rather than by adding up intervals, so rounding does not
      // accumulate. Stamps thus show when a line fell due, not when it was written.
      auto offset = g.per_second == 0 ? nanoseconds(0) : nanoseconds(std::llround(static_cast<double>(g.made) * 1e9 / g.per_second));
      auto at = g.start + duration_cast<Clock::duration>(offset);
      // Only mixed lines use up numbers, and the counter belongs to the log, so a second generator
      // carries on where the first stopped.
      entries.push_back({Entry::Kind::Line, at,
                         g.texts.empty() ? generated_line(generated++) : g.texts[static_cast<std::size_t>(g.made) % g.texts.size()]});
    }
  }
  std::erase_if(generators, [](const Generator& g) { return g.made >= g.total; });
}

// Creates the log on first use, so reading a container that was never written to finds an empty
// log.
std::shared_ptr<PodLogs::Log> PodLogs::log_of(const std::string& ns, const std::string& pod, const std::string& container) {
  std::lock_guard lock(mutex_);
  auto& slot = logs_[ns + "/" + pod + "/" + container];
  if (!slot) slot = std::make_shared<Log>();
  return slot;
}

Reply PodLogs::read(const std::string& ns, const std::string& pod, const std::map<std::string, std::string>& query) {
  auto get = [&](const char* key) -> std::string {
    auto it = query.find(key);
    return it == query.end() ? std::string() : it->second;
  };
  auto container = get("container");
  Filter filter;
  filter.timestamps = get("timestamps") == "true";
  if (auto t = get("sinceTime"); !t.empty()) {
    auto parsed = parse_time(t);
    if (!parsed) return status_reply(400, fmt::format("invalid sinceTime \"{}\"", t));
    // Cut to the whole second: a sinceTime of 03:04:05.7 also admits a line stamped 03:04:05.0.
    // When both are given, sinceTime wins over sinceSeconds.
    filter.since = floor<seconds>(*parsed);
  } else if (auto s = get("sinceSeconds"); !s.empty()) {
    long long n = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc{} || n < 1) return status_reply(400, "sinceSeconds must be a positive integer");
    filter.since = clock_() - seconds(n);
  }
  auto log = log_of(ns, pod, container);
  Reply r;
  r.content_type = "text/plain";
  std::lock_guard lock(log->mutex);
  filter.kubelet = log->kubelet_stamps;
  log->catch_up(clock_());
  if (get("previous") == "true") {
    if (!log->previous)
      return status_reply(400, fmt::format("previous terminated container \"{}\" in pod \"{}\" not found", container, pod));
    for (const auto& e : *log->previous)
      if (filter.admits(e)) r.body += filter.render(e) + "\n";
    return r;
  }
  std::vector<std::string> lines;
  for (const auto& e : log->entries)
    if (e.kind == Entry::Kind::Line && filter.admits(e)) lines.push_back(filter.render(e));
  if (get("follow") == "true") {
    r.cut = std::make_shared<std::optional<std::string>>();
    r.stream_for = hours(24);
    // The lines so far and the starting position are taken under one lock, so no entry is lost or
    // sent twice in between. Starting at the current size also passes over marks already in the
    // log. The filter is a copy, so a later change of stamps does not reach this follower.
    r.stream = Follow{log, filter, std::move(lines), log->entries.size(), r.cut, clock_};
    return r;
  }
  for (const auto& l : lines) r.body += l + "\n";
  return r;
}

namespace {
Reply done() {
  Reply r;
  r.body = "{}";
  return r;
}
}  // namespace

Reply PodLogs::control(const std::string& method, const std::string& body) {
  if (method == "DELETE") {
    std::lock_guard lock(mutex_);
    logs_.clear();
    return done();
  }
  if (method != "POST") return status_reply(405, "POST or DELETE");
  auto v = read_json(body).as_object();
  auto text = [&](const char* k) {
    auto* m = v.if_contains(k);
    return m ? std::string(m->as_string()) : std::string();
  };
  auto log = log_of(text("namespace"), text("pod"), text("container"));
  auto now = clock_();
  std::lock_guard lock(log->mutex);
  // Lines already due are written first, so they stand before whatever this request appends.
  log->catch_up(now);
  if (auto stamps = text("stamps"); !stamps.empty()) {
    if (stamps != "kubelet" && stamps != "fixed") return status_reply(400, "stamps must be \"kubelet\" or \"fixed\"");
    log->kubelet_stamps = stamps == "kubelet";
  }
  if (auto* p = v.if_contains("previous")) log->previous = lines_from(*p, now);
  if (auto* l = v.if_contains("lines"))
    for (auto& e : lines_from(*l, now)) log->entries.push_back(std::move(e));
  if (auto* g = v.if_contains("generate")) {
    const auto& spec = g->as_object();
    auto number = [&](const char* k) {
      auto* m = spec.if_contains(k);
      return m ? m->to_number<double>() : 0.0;
    };
    PodLogs::Generator gen{now, 0, 0, 0, {}};  // a rate of 0: all due at once
    if (auto* t = spec.if_contains("texts"))
      for (const auto& text : t->as_array()) gen.texts.emplace_back(text.as_string());
    bool at_once = spec.contains("count");
    if (at_once) {
      gen.total = static_cast<std::int64_t>(number("count"));
    } else {
      gen.per_second = number("perSecond");
      gen.total = static_cast<std::int64_t>(gen.per_second * number("seconds"));
    }
    // A rate of 0 stands for all at once inside the generator, so a missing or zero "perSecond"
    // has to be told from a "count" by the flag.
    if (gen.total < 0 || gen.total > 10'000'000 || (!at_once && gen.per_second <= 0))
      return status_reply(400, "generate takes a count, or perSecond and seconds, up to 10,000,000 lines");
    log->generators.push_back(gen);
    // Run at once with the same `now`, so the counted lines, or the first line of a rate, come
    // before a drop or end mark from the same request.
    log->catch_up(now);
  }
  // Followers stop at the first mark they meet, so with both marks in one request the drop takes
  // effect.
  if (auto* d = v.if_contains("drop")) log->entries.push_back({Entry::Kind::Drop, {}, std::string(d->as_string())});
  if (auto* e = v.if_contains("end"); e && e->as_bool()) log->entries.push_back({Entry::Kind::End, {}, {}});
  return done();
}

}  // namespace tessaryn::fakes
