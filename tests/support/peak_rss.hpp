#pragma once
// The most memory the test process held while a hostile case ran: the peak is
// reset when the measure starts (the kernel's high-water mark of the resident
// set), and the growth over the resident set at that moment is what the case
// cost. Printed so that a run shows the figure.
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <string>

namespace tessaryn::testing {

class PeakRss {
 public:
  explicit PeakRss(std::string what) : what_(std::move(what)) {
    std::ofstream("/proc/self/clear_refs") << "5";
    start_kib_ = status_kib("VmRSS:");
  }
  // The whole peak since the start of the measure, in KiB.
  std::size_t peak_kib() const { return status_kib("VmHWM:"); }
  // KiB above the resident set at the start; prints the figures.
  std::size_t growth_kib() const {
    std::size_t peak = status_kib("VmHWM:");
    std::size_t growth = peak > start_kib_ ? peak - start_kib_ : 0;
    std::printf("peak RSS of %s: %zu MiB (%zu MiB above the start)\n", what_.c_str(), peak / 1024, growth / 1024);
    std::fflush(stdout);
    return growth;
  }

 private:
  static std::size_t status_kib(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind(field, 0) == 0) return std::stoul(line.substr(field.size()));
    return 0;
  }
  std::string what_;
  std::size_t start_kib_ = 0;
};

}  // namespace tessaryn::testing
