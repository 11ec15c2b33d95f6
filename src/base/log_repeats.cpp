/*
 * Holds the last written record and compares each new one with it: an equal one is counted,
 * another flushes the count and takes its place.
 */
#include "base/log_repeats.hpp"

namespace tessaryn::logging {

RepeatedRecords::RepeatedRecords(Clock clock) : clock_(std::move(clock)) {}

RepeatedRecords::~RepeatedRecords() { write_count(); }

std::chrono::steady_clock::time_point RepeatedRecords::now() const {
  return clock_ ? clock_() : std::chrono::steady_clock::now();
}

void RepeatedRecords::record(Level level, std::string_view target, std::string message) {
  auto t = now();
  // since_ stays at the written record, so an endless repeat is still written again once 60 s have
  // passed.
  if (held_ && level == level_ && target == target_ && message == message_ && t - since_ < kWindow) {
    ++repeats_;
    return;
  }
  // Must come before the fields below are overwritten, since the count is written with the held
  // level, target and message.
  write_count();
  write(level, target, message);
  held_ = true;
  level_ = level;
  target_ = target;
  message_ = std::move(message);
  since_ = t;
}

void RepeatedRecords::tick() {
  if (held_ && repeats_ > 0 && now() - since_ >= kWindow) {
    write_count();
    held_ = false;
  }
}

void RepeatedRecords::write_count() {
  if (!held_ || repeats_ == 0) return;
  auto span = std::chrono::duration_cast<std::chrono::seconds>(now() - since_).count();
  write(level_, target_,
        fmt::format("{} (repeated {} more {} in {} s)", message_, repeats_, repeats_ == 1 ? "time" : "times", span));
  repeats_ = 0;
}

}  // namespace tessaryn::logging
