#pragma once
// The process log written to a file of the test's own while the object lives.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "base/logging.hpp"
#include "support/temp_dir.hpp"

namespace tessaryn::testing {

class CapturedLog {
 public:
  explicit CapturedLog(logging::Level level = logging::Level::Info) {
    logging::init({.level = level, .console = nullptr, .directory = dir_.path()});
  }
  ~CapturedLog() { logging::init({}); }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  std::string text() const {
    std::ifstream in(dir_ / "Tessaryn.log");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The bytes of every log file written, moved aside or not.
  std::uintmax_t bytes() const {
    std::uintmax_t n = 0;
    for (const auto& f : std::filesystem::directory_iterator(dir_.path())) n += std::filesystem::file_size(f.path());
    return n;
  }
  // How many records hold the needle.
  std::size_t count(std::string_view needle) const {
    std::size_t n = 0;
    std::string all = text();
    for (auto at = all.find(needle); at != std::string::npos; at = all.find(needle, at + needle.size())) ++n;
    return n;
  }

 private:
  TempDir dir_;
};

}  // namespace tessaryn::testing
