#pragma once
// The records of one source (a watcher) that repeat: a record equal to the one
// written last is not written again within the minute after it, only counted;
// the count is written as a record of its own when a different record comes,
// when the minute is over (noticed at the source's next record or tick) and
// when the source ends.
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/logging.hpp"

namespace tessaryn::logging {

class RepeatedRecords {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit RepeatedRecords(Clock clock = nullptr);
  ~RepeatedRecords();
  RepeatedRecords(const RepeatedRecords&) = delete;
  RepeatedRecords& operator=(const RepeatedRecords&) = delete;

  template <class... A>
  void log(Level l, std::string_view target, fmt::format_string<A...> f, A&&... a) {
    if (enabled(l)) record(l, target, detail::format_args(f, detail::loggable(std::forward<A>(a))...));
  }
  void record(Level level, std::string_view target, std::string message);
  // Writes the count once the minute of the last record is over.
  void tick();

  static constexpr std::chrono::minutes kWindow{1};

 private:
  std::chrono::steady_clock::time_point now() const;
  void write_count();

  Clock clock_;
  bool held_ = false;  // a record was written and may repeat
  Level level_ = Level::Info;
  std::string target_, message_;
  std::chrono::steady_clock::time_point since_{};
  std::size_t repeats_ = 0;
};

}  // namespace tessaryn::logging
