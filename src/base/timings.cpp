#include "base/timings.hpp"

#include <fmt/format.h>

#include <atomic>
#include <memory>

namespace tessaryn {

namespace {
// Every table ever set, newest first: readers may still hold a reference to an
// older one, so none is freed, and each stays reachable from the newest.
struct Table {
  Timings values;
  const Table* older = nullptr;
};

std::atomic<const Table*>& newest() {
  static std::atomic<const Table*> c{new Table()};
  return c;
}
}  // namespace

std::string seconds_text(Millis span) { return fmt::format("{:g} s", static_cast<double>(span.count()) / 1000); }

const Timings& timings() { return newest().load(std::memory_order_acquire)->values; }

void set_timings(const Timings& t) {
  const Table* older = newest().load(std::memory_order_acquire);
  auto* table = new Table{t, older};
  while (!newest().compare_exchange_weak(older, table, std::memory_order_acq_rel)) table->older = older;
}

}  // namespace tessaryn
