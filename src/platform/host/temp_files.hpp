#pragma once
// Temporary files that hold credentials or scripts: each in a fresh directory
// of the user's own (mode 0700), created exclusively, never through a link,
// with its final mode from the start.
#include <functional>
#include <string>
#include <string_view>

#include "base/expected.hpp"

namespace tessaryn::host {

// Where temporary files go: TMPDIR when it names an absolute path, else /tmp.
// A relative TMPDIR would move with the working directory of whoever reads it.
std::string temp_root();

struct PrivateFile {
  std::string dir;   // the private directory, which holds the file alone
  std::string path;  // dir + "/" + the file's name
};

struct PrivateFileFailure {
  enum class Step { Directory, Create, Write } step;
  std::string path;  // the directory's template, or the file
  int error = 0;     // errno
};

// The file's content once its directory is known.
using PrivateContent = std::function<std::string(const std::string& dir)>;

// Makes "{temp_root()}/{dir_prefix}XXXXXX" and in it the file `name` with
// that mode, and writes the content. On failure nothing is left behind.
Expected<PrivateFile, PrivateFileFailure> write_private_file(std::string_view dir_prefix, std::string_view name,
                                                             unsigned mode, const PrivateContent& content);
Expected<PrivateFile, PrivateFileFailure> write_private_file(std::string_view dir_prefix, std::string_view name,
                                                             unsigned mode, std::string_view content);

// Removes the file and its directory; failures are ignored.
void remove_private_file(const PrivateFile& file);

}  // namespace tessaryn::host
