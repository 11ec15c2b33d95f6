#pragma once
// The delays a watch stream waits out between failed attempts.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>

namespace tessaryn {

// Delays between failed watch attempts: 500 ms doubling to 60 s, each
// lengthened by a random fraction of itself; starts over after any event
// item and when 30 s passed since the previous delay was computed.
class WatchBackoff {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit WatchBackoff(std::uint64_t seed, Clock clock = nullptr);
  std::chrono::milliseconds next();
  void reset();

 private:
  std::mt19937_64 rng_;
  Clock clock_;
  std::chrono::milliseconds base_;
  std::optional<std::chrono::steady_clock::time_point> last_;
};

}  // namespace tessaryn
