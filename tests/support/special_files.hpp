#pragma once
// Files that a setting may name but that must not be read like a small
// regular file: a device that never ends, a FIFO without a writer, a
// directory, and a sparse file just past a size bound.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace tessaryn::testing {

struct SpecialFile {
  std::string label;
  std::filesystem::path path;
  std::string reason;  // what the failure says after the file's name
};

inline std::vector<SpecialFile> special_files(const TempDir& dir, std::size_t limit, const std::string& limit_text) {
  auto fifo = dir / "fifo";
  if (::mkfifo(fifo.c_str(), 0600) != 0 && errno != EEXIST) throw std::runtime_error("mkfifo failed");
  auto folder = dir / "folder";
  std::filesystem::create_directories(folder);
  auto sparse = dir / "sparse";
  int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(limit) + 1) != 0) throw std::runtime_error("sparse file failed");
  ::close(fd);
  return {
      {"endless device", "/dev/zero", "not a regular file"},
      {"FIFO without a writer", fifo, "not a regular file"},
      {"directory", folder, "Is a directory (os error 21)"},
      {"sparse file past the bound", sparse, "larger than " + limit_text},
  };
}

}  // namespace tessaryn::testing
