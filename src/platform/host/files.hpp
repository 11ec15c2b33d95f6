#pragma once
// Whole-file reads and atomic replacement of small files.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tessaryn::host {

struct FileRead {
  std::string data;
  int error = 0;  // errno of the failure, 0 when the file was read
  bool ok() const { return error == 0; }
};

// Reads a regular file of at most limit bytes without blocking on special
// files: a directory fails with EISDIR, anything else that is not a regular
// file with ENOTSUP, a larger file with EFBIG.
FileRead read_regular_file(const std::filesystem::path& path, std::size_t limit);

// Why read_regular_file with that limit failed, worded to follow the file's
// name in a message: "not a regular file", "larger than 16 MiB", else the
// system's text of the error.
std::string read_failure_text(int error, std::size_t limit);

// Creates the directory and its missing parents with mode 0700. Returns errno or 0.
int create_private_dirs(const std::filesystem::path& dir);

// Replaces the file whole: the data goes to a fresh temporary file beside it,
// which is synced and renamed over the path, so a reader sees either the old
// or the new content. The file gets the given mode; a missing directory is
// created (0700). Returns errno of the failing step, or 0.
int write_file_atomically(const std::filesystem::path& path, std::string_view data, unsigned mode = 0600);

}  // namespace tessaryn::host
