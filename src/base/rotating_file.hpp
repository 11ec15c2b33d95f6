#pragma once
// The log file: "{product}.log", moved aside as "{product}_{YYYY-MM-DD_HH-MM-SS}.log"
// (UTC) once it reaches its size limit; moved files are all kept. Two rotations
// within one second get a numeric suffix so that no kept file is overwritten.
//
// Several processes may append to the same file. Each write holds a shared
// lock on the file and first makes sure the open file is still the one under
// the name (another writer may have moved it aside); a rotation holds the
// exclusive lock while it renames. So no write lands in a file already moved
// aside, and the size that triggers a rotation is that of the shared file.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tessaryn::logging {

class RotatingFile {
 public:
  RotatingFile(std::filesystem::path directory, std::string product, std::uintmax_t limit,
               std::function<std::chrono::system_clock::time_point()> clock);
  ~RotatingFile();
  RotatingFile(const RotatingFile&) = delete;
  RotatingFile& operator=(const RotatingFile&) = delete;

  // Appends data (one whole record); not thread-safe, the logger serialises calls.
  void write(std::string_view data);
  const std::filesystem::path& path() const { return path_; }

 private:
  void open();
  void close();
  // True when the open file is the one under the name.
  bool current() const;
  void rotate();

  std::filesystem::path directory_;
  std::string product_;
  std::filesystem::path path_;
  std::uintmax_t limit_;
  std::function<std::chrono::system_clock::time_point()> clock_;
  int fd_ = -1;
};

}  // namespace tessaryn::logging
