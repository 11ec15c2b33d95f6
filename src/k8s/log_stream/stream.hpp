#pragma once
// The log stream of one container: the log written so far, then the lines as
// they come, through failed requests, broken connections and restarts, until
// the container will not run again, its pod is gone or the token is cancelled.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <string>

#include "base/cancellation.hpp"
#include "base/json.hpp"
#include "command/invoke.hpp"
#include "k8s/log_stream/events.hpp"
#include "platform/kube/api_client.hpp"

namespace tessaryn::log_stream {

// Requests under /api/v1/namespaces/{namespace}/pods.
struct PodsApi {
  kube::ApiClient client;
  std::string ns;
};

struct LogStreamSpec {
  PodsApi pods;
  std::string pod;
  std::string container;
  std::optional<std::int64_t> since_seconds;
  std::optional<SysNanos> since_time;
  ChannelPtr channel;
  CancellationToken token;
};

// 250 ms doubling to 30 s, each delay lengthened by a random fraction of itself.
class LogBackoff {
 public:
  explicit LogBackoff(std::uint64_t seed);
  std::chrono::nanoseconds next();
  void reset();

 private:
  std::mt19937_64 rng_;
  std::chrono::nanoseconds base_;
};

// "312.5ms", "1.25s": the largest unit in which the delay is at least 1.
std::string delay_text(std::chrono::nanoseconds delay);

// Which lines of a stream are new. A line at the instant of the newest kept
// line is new only when this stream kept lines at that instant and none of
// them had the same text; lines at the starting instant are never new.
class SeenLines {
 public:
  explicit SeenLines(std::optional<SysNanos> start) : last_(start) {}
  // True when the line is to be kept; a kept line with a time stamp moves the mark.
  bool keep(std::optional<SysNanos> stamp, const std::string& raw);
  std::optional<SysNanos> last() const { return last_; }

 private:
  std::optional<SysNanos> last_;
  std::set<std::string> at_last_;
};

// Whether the container will run again, read from its pod.
struct LogEndDecision {
  std::string message;
  std::optional<SysNanos> time;
};
std::optional<LogEndDecision> decide_log_end(const json::value& pod, const std::string& container);

// "sinceTime" as the API server reads it: UTC, "Z", no fraction on a whole second.
std::string since_time_text(SysNanos t);

boost::asio::awaitable<void> run_log_stream(LogStreamSpec spec);

// The log of the container's previous instance, sent once as "initial", or
// "initial" [] and one "error" line when it cannot be fetched.
boost::asio::awaitable<void> fetch_previous_log(PodsApi pods, std::string pod, std::string container,
                                                ChannelPtr channel);

boost::asio::awaitable<void> cmd_start_log_stream(Invoke inv);

}  // namespace tessaryn::log_stream
