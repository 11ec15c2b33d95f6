/*
 * Turns log stream records into JSON messages and puts them on the page's channel. Each event
 * becomes an object with a name and a payload built by the serializer of its record. The flush and
 * retry helpers build an event from a stream's target, send it if there is a channel, and ignore
 * whether it was taken.
 */
#include "k8s/log_stream/events.hpp"

#include <fmt/format.h>

namespace tessaryn::log_stream {

namespace {

json::object retry_json(const LogRetry& r) {
  json::object o;
  // The reserved size matches the number of members below. JSON objects keep insertion order, so
  // the order of the emplace calls is the order in the message.
  o.reserve(5);
  o.emplace("pod", r.pod);
  o.emplace("container", r.container);
  o.emplace("attempt", r.attempt);
  o.emplace("delayMs", r.delay_ms);
  o.emplace("message", r.message);
  return o;
}

json::object end_json(const LogEnd& e) {
  json::object o;
  o.reserve(4);
  o.emplace("pod", e.pod);
  o.emplace("container", e.container);
  o.emplace("timestamp", e.timestamp);
  o.emplace("message", e.message);
  return o;
}

json::object event_json(std::string_view name, json::value data) {
  json::object o;
  o.reserve(2);
  o.emplace("event", name);
  o.emplace("data", std::move(data));
  return o;
}

}  // namespace

json::object serialize_log_line(const LogLine& line) {
  json::object o;
  o.reserve(7);
  o.emplace("pod", line.pod);
  o.emplace("container", line.container);
  o.emplace("timestamp", line.timestamp);
  o.emplace("raw", line.raw);
  o.emplace("level", level_name(line.level));
  o.emplace("body", line.body);
  o.emplace("bodyPlain", line.body_plain);
  return o;
}

json::array serialize_log_lines(const std::vector<LogLine>& lines) {
  json::array a;
  a.reserve(lines.size());
  for (const auto& l : lines) a.emplace_back(serialize_log_line(l));
  return a;
}

json::object serialize_log_event(const LogStreamEvent& event) {
  struct Visitor {
    json::object operator()(const LogStreamEvent::Initial& e) const { return event_json("initial", serialize_log_lines(e.lines)); }
    json::object operator()(const LogStreamEvent::Logs& e) const { return event_json("logs", serialize_log_lines(e.lines)); }
    json::object operator()(const LogStreamEvent::Retrying& e) const { return event_json("retrying", retry_json(e.retry)); }
    json::object operator()(const LogStreamEvent::Error& e) const { return event_json("error", serialize_log_line(e.line)); }
    json::object operator()(const LogStreamEvent::Ended& e) const { return event_json("ended", end_json(e.end)); }
  };
  // The visitor has one overload per alternative and no catch-all, so a new event type doesn't
  // compile until it is given a name and a payload here.
  return std::visit(Visitor{}, event.value);
}

bool send_log_event(Channel& channel, const LogStreamEvent& event) {
  return channel.send(serialize_log_event(event));
}

void flush_log_batch(const LogStreamTarget& stream, std::vector<LogLine>& batch) {
  if (batch.empty()) return;
  // Moving hands the lines over without copying them. A moved-from vector has unspecified
  // contents, so the clear() is what guarantees an empty batch for refilling. The lines are gone
  // from the batch even when there is no channel or the send fails.
  LogStreamEvent event{LogStreamEvent::Logs{std::move(batch)}};
  batch.clear();
  if (stream.channel) send_log_event(*stream.channel, event);
}

std::uint64_t delay_millis(std::chrono::nanoseconds delay) {
  // A negative count cast to unsigned would become a huge delay, so it is cut to 0 first. A delay
  // of 1,999,999 ns gives 1.
  if (delay.count() <= 0) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(delay).count());
}

void send_log_retrying(const LogStreamTarget& stream, std::uint32_t attempt, std::chrono::nanoseconds delay,
                       std::string_view message) {
  LogStreamEvent event{LogStreamEvent::Retrying{
      LogRetry{stream.pod, stream.container, attempt, delay_millis(delay), std::string(message)}}};
  if (stream.channel) send_log_event(*stream.channel, event);
}

LogEnd build_log_end(std::string_view pod, std::string_view container, std::string_view message,
                     std::optional<SysNanos> time, SysNanos now) {
  std::string stamp;
  if (time) {
    stamp = format_utc_seconds(*time) + ".999000000Z";
  } else {
    // Rounds down rather than toward zero, so the remainder stays between 0 and 999,999,999 even
    // for an instant before 1970. A remainder of 42 is padded to ".000000042Z".
    auto secs = std::chrono::floor<std::chrono::seconds>(now);
    stamp = fmt::format("{}.{:09}Z", format_utc_seconds(now), (now - secs).count());
  }
  return LogEnd{std::string(pod), std::string(container), std::move(stamp), std::string(message)};
}

}  // namespace tessaryn::log_stream
