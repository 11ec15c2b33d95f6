#pragma once
// The messages of a log stream's channel, and the parsed line they carry. Every
// record is written with its members in declared order.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "command/invoke.hpp"
#include "k8s/log_stream/parser/level.hpp"
#include "k8s/log_stream/timestamp.hpp"

namespace tessaryn::log_stream {

struct LogLine {
  std::string pod;
  std::string container;
  std::string timestamp;  // RFC 3339
  std::string raw;        // the line behind its time stamp as a terminal shows it
  LogLevel level = LogLevel::Unrecognized;
  std::string body;        // level tag, message and fields, coloured
  std::string body_plain;  // body without escape sequences
};

struct LogRetry {
  std::string pod;
  std::string container;
  std::uint32_t attempt = 0;  // 1 for the first failure of a phase
  std::uint64_t delay_ms = 0;
  std::string message;
};

struct LogEnd {
  std::string pod;
  std::string container;
  std::string timestamp;
  std::string message;
};

struct LogStreamEvent {
  struct Initial {
    std::vector<LogLine> lines;
  };
  struct Logs {
    std::vector<LogLine> lines;  // never empty
  };
  struct Retrying {
    LogRetry retry;
  };
  struct Error {
    LogLine line;
  };
  struct Ended {
    LogEnd end;
  };
  std::variant<Initial, Logs, Retrying, Error, Ended> value;
};

json::object serialize_log_line(const LogLine& line);
json::array serialize_log_lines(const std::vector<LogLine>& lines);
// {"event": ..., "data": ...}
json::object serialize_log_event(const LogStreamEvent& event);

// Sends the event as one message; false when the channel did not take it.
bool send_log_event(Channel& channel, const LogStreamEvent& event);

// Where one stream's messages go: the names it reports and the page's channel.
struct LogStreamTarget {
  std::string pod;
  std::string container;
  ChannelPtr channel;
};

// Sends the batch's lines as one "logs" message and leaves the batch empty; an
// empty batch sends nothing. A channel that fails is not the stream's concern.
void flush_log_batch(const LogStreamTarget& stream, std::vector<LogLine>& batch);

// Whole milliseconds of a delay, the remainder dropped.
std::uint64_t delay_millis(std::chrono::nanoseconds delay);

void send_log_retrying(const LogStreamTarget& stream, std::uint32_t attempt, std::chrono::nanoseconds delay,
                       std::string_view message);

// With an instant: that second in UTC followed by ".999000000Z", whatever its
// fraction. Without one: `now` in UTC with nine fraction digits.
LogEnd build_log_end(std::string_view pod, std::string_view container, std::string_view message,
                     std::optional<SysNanos> time,
                     SysNanos now = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()));

}  // namespace tessaryn::log_stream
