#include "fakes/apiserver/pod_logs.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <charconv>
#include <stdexcept>

#include "fakes/apiserver/body_source.hpp"

namespace tessaryn::fakes {

namespace {
using namespace std::chrono;
using Entry = PodLogs::Entry;

std::string stamp(system_clock::time_point t) {
  auto ns = time_point_cast<nanoseconds>(t);
  auto secs = floor<seconds>(ns);
  return fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:09}Z", secs, (ns - secs).count());
}

// "2026-01-02T03:04:05Z" (any fraction and offset Z only) to an instant.
std::optional<system_clock::time_point> parse_time(std::string_view s) {
  int y, mo, d, h, mi, sec;
  if (s.size() < 20 || std::sscanf(std::string(s).c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &y, &mo, &d, &h, &mi, &sec) != 6)
    return std::nullopt;
  long nanos = 0;
  size_t i = 19;
  if (i < s.size() && s[i] == '.') {
    int n = 0;
    for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++n)
      if (n < 9) nanos = nanos * 10 + (s[i] - '0');
    for (; n < 9; ++n) nanos *= 10;
  }
  if (i + 1 != s.size() || s[i] != 'Z') return std::nullopt;
  sys_days day = year_month_day{year(y), month(static_cast<unsigned>(mo)), std::chrono::day(static_cast<unsigned>(d))};
  return time_point_cast<system_clock::duration>(day + hours(h) + minutes(mi) + seconds(sec) + nanoseconds(nanos));
}

std::vector<Entry> lines_from(const json::value& v) {
  std::vector<Entry> out;
  for (const auto& item : v.as_array()) {
    Entry e;
    e.time = system_clock::now();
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
      if (auto* bad = o.if_contains("invalidUtf8"); bad && bad->as_bool()) e.text += "\xff\xfe";
    }
    out.push_back(std::move(e));
  }
  return out;
}

struct Filter {
  std::optional<system_clock::time_point> since;
  bool timestamps = false;

  bool admits(const Entry& e) const { return !since || e.time >= *since; }
  std::string render(const Entry& e) const { return (timestamps ? stamp(e.time) + " " : "") + e.text + "\n"; }
};

class FollowSource : public BodySource {
 public:
  FollowSource(std::shared_ptr<PodLogs::Log> log, Filter filter, std::string first, std::size_t pos)
      : log_(std::move(log)), filter_(std::move(filter)), pending_(std::move(first)), pos_(pos) {}

  Piece next() override {
    Piece p;
    p.data = std::move(pending_);
    pending_.clear();
    std::lock_guard lock(log_->mutex);
    for (; pos_ < log_->entries.size(); ++pos_) {
      const Entry& e = log_->entries[pos_];
      if (e.kind == Entry::Kind::End) {
        ++pos_;
        p.state = Piece::State::End;
        return p;
      }
      if (e.kind == Entry::Kind::Drop) {
        ++pos_;
        p.data += e.text;
        p.state = Piece::State::Drop;
        return p;
      }
      if (filter_.admits(e)) p.data += filter_.render(e);
    }
    p.state = p.data.empty() ? Piece::State::Wait : Piece::State::Data;
    return p;
  }

 private:
  std::shared_ptr<PodLogs::Log> log_;
  Filter filter_;
  std::string pending_;
  std::size_t pos_;
};
}  // namespace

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
    filter.since = floor<seconds>(*parsed);
  } else if (auto s = get("sinceSeconds"); !s.empty()) {
    long long n = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc{} || n < 1) return status_reply(400, "sinceSeconds must be a positive integer");
    filter.since = system_clock::now() - seconds(n);
  }
  auto log = log_of(ns, pod, container);
  Reply r;
  r.content_type = "text/plain";
  std::lock_guard lock(log->mutex);
  if (get("previous") == "true") {
    if (!log->previous)
      return status_reply(400, fmt::format("previous terminated container \"{}\" in pod \"{}\" not found", container, pod));
    for (const auto& e : *log->previous)
      if (filter.admits(e)) r.body += filter.render(e);
    return r;
  }
  std::string body;
  for (const auto& e : log->entries)
    if (e.kind == Entry::Kind::Line && filter.admits(e)) body += filter.render(e);
  if (get("follow") == "true") {
    r.source = std::make_shared<FollowSource>(log, filter, std::move(body), log->entries.size());
    return r;
  }
  r.body = std::move(body);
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
  auto v = json::parse(body).as_object();
  auto text = [&](const char* k) {
    auto* m = v.if_contains(k);
    return m ? std::string(m->as_string()) : std::string();
  };
  auto log = log_of(text("namespace"), text("pod"), text("container"));
  std::lock_guard lock(log->mutex);
  if (auto* p = v.if_contains("previous")) log->previous = lines_from(*p);
  if (auto* l = v.if_contains("lines"))
    for (auto& e : lines_from(*l)) log->entries.push_back(std::move(e));
  if (auto* d = v.if_contains("drop")) log->entries.push_back({Entry::Kind::Drop, {}, std::string(d->as_string())});
  if (auto* e = v.if_contains("end"); e && e->as_bool()) log->entries.push_back({Entry::Kind::End, {}, {}});
  return done();
}

}  // namespace tessaryn::fakes
