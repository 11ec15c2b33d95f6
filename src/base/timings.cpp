#include "base/timings.hpp"

#include <fmt/format.h>

#include <atomic>
#include <memory>

namespace tessaryn {

namespace {
std::atomic<const Timings*>& cell() {
  static std::atomic<const Timings*> c{new Timings()};
  return c;
}
}  // namespace

std::string seconds_text(Millis span) { return fmt::format("{:g} s", static_cast<double>(span.count()) / 1000); }

const Timings& timings() { return *cell().load(std::memory_order_acquire); }

void set_timings(const Timings& t) {
  // Old tables are kept alive: readers may still hold a reference.
  cell().store(new Timings(t), std::memory_order_release);
}

}  // namespace tessaryn
