#pragma once
// File writing for pages: only to a path that the same window's save dialog
// returned, once. The granted path is compared in its canonical form, so
// another spelling of the same file is the same grant and a link swapped in
// after the dialog does not redirect the write.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "base/json.hpp"

namespace tessaryn::facilities {

// The directory canonicalised, the file name kept; none when the directory does not exist.
std::optional<std::filesystem::path> canonical_target(const std::filesystem::path& path);

class FileAccess {
 public:
  void grant(std::string_view label, const std::filesystem::path& path);
  // Runs one file command of a window; throws std::runtime_error with the refusal.
  json::value run(std::string_view label, std::string_view command, const json::object& args);

 private:
  bool take(std::string_view label, const std::filesystem::path& path);

  struct Handle {
    std::string label;
    std::filesystem::path path;
    bool append = false;
  };
  std::mutex m_;
  std::set<std::pair<std::string, std::filesystem::path>> grants_;
  std::uint64_t next_rid_ = 1;
  std::map<std::uint64_t, Handle> handles_;
};

}  // namespace tessaryn::facilities
