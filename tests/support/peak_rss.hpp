#pragma once
// The most memory the test process held while a hostile case ran: the peak is
// reset when the measure starts (the kernel's high-water mark of the resident
// set), and the growth over the resident set at that moment is what the case
// cost. Printed so that a run shows the figure.
//
// Under AddressSanitizer or ThreadSanitizer the resident set is mostly the
// sanitizer's own (freed blocks held back to catch late uses, guard zones,
// shadow memory), so there the measure is of the heap itself: the bytes
// allocated and not yet freed, counted by the allocator's hooks (peak_heap.cpp).
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESSARYN_HEAP_BY_HOOKS 1
#endif

namespace tessaryn::testing {

#if TESSARYN_HEAP_BY_HOOKS
// Live heap bytes now, and the most since the last reset (which sets it to now).
std::size_t heap_live_bytes();
std::size_t heap_peak_bytes();
void reset_heap_peak();
#endif

class PeakRss {
 public:
  explicit PeakRss(std::string what) : what_(std::move(what)) {
#if TESSARYN_HEAP_BY_HOOKS
    reset_heap_peak();
#else
    std::ofstream("/proc/self/clear_refs") << "5";
#endif
    start_kib_ = current_kib();
  }
  // The whole peak since the start of the measure, in KiB.
  std::size_t peak_kib() const { return high_kib(); }
  // KiB above the resident set at the start; prints the figures.
  std::size_t growth_kib() const {
    std::size_t peak = high_kib();
    std::size_t growth = peak > start_kib_ ? peak - start_kib_ : 0;
    std::printf("peak %s of %s: %zu MiB (%zu MiB above the start)\n", kMeasure, what_.c_str(), peak / 1024,
                growth / 1024);
    std::fflush(stdout);
    return growth;
  }

 private:
#if TESSARYN_HEAP_BY_HOOKS
  static constexpr const char* kMeasure = "heap";
  static std::size_t current_kib() { return heap_live_bytes() / 1024; }
  static std::size_t high_kib() { return heap_peak_bytes() / 1024; }
#else
  static constexpr const char* kMeasure = "RSS";
  static std::size_t current_kib() { return status_kib("VmRSS:"); }
  static std::size_t high_kib() { return status_kib("VmHWM:"); }
  static std::size_t status_kib(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind(field, 0) == 0) return std::stoul(line.substr(field.size()));
    return 0;
  }
#endif
  std::string what_;
  std::size_t start_kib_ = 0;
};

}  // namespace tessaryn::testing
