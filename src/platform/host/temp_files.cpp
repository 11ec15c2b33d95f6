/*
 * Creates a file with restricted access in a fresh directory under the temporary root, and takes
 * both away again. Creation goes through directory, file, mode, content and close in that order; a
 * failing step undoes the earlier ones and is reported with its errno. The overload for fixed text
 * wraps it in a callback and takes the same path.
 */
#include "platform/host/temp_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/process/environment.hpp"

namespace tessaryn::host {

namespace {
using Failure = PrivateFileFailure;

Unexpected<Failure> failed(Failure::Step step, std::string path, int error) {
  return unexpected(Failure{step, std::move(path), error});
}

// Writes all of data; errno of the failure, or 0.
int write_all(int fd, std::string_view data) {
  // One write may take only part of the data, so the loop drops what went out and goes on. A write
  // of 0 bytes counts as EIO, which keeps the loop from spinning.
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}
}  // namespace

std::string temp_root() {
  auto dir = process::environment_variable("TMPDIR");
  if (!dir || !dir->starts_with('/')) return "/tmp";
  while (dir->size() > 1 && dir->back() == '/') dir->pop_back();
  // By now "/var/tmp//" has become "/var/tmp", while a lone "/" is kept.
  return *dir;
}

Expected<PrivateFile, PrivateFileFailure> write_private_file(std::string_view dir_prefix, std::string_view name,
                                                             unsigned mode, const PrivateContent& content) {
  std::string dir = temp_root() + "/" + std::string(dir_prefix) + "XXXXXX";
  // mkdtemp replaces the X's in dir itself, so the template is kept for the failure.
  const std::string tmpl = dir;
  if (!::mkdtemp(dir.data())) return failed(Failure::Step::Directory, tmpl, errno);
  // mkdtemp makes it 0700 less the umask; the owner needs all of that.
  if (::chmod(dir.c_str(), 0700) != 0) {
    // Saved first, since rmdir may overwrite errno.
    int err = errno;
    ::rmdir(dir.c_str());
    return failed(Failure::Step::Directory, tmpl, err);
  }
  PrivateFile file{dir, dir + "/" + std::string(name)};
  int fd = ::open(file.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) {
    int err = errno;
    ::rmdir(dir.c_str());
    return failed(Failure::Step::Create, file.path, err);
  }
  // The mode as asked, whatever the process's umask takes away.
  int err = ::fchmod(fd, mode) == 0 ? write_all(fd, content(dir)) : errno;
  // An error of close is reported only when nothing failed before it.
  if (::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
  if (err != 0) {
    remove_private_file(file);
    return failed(Failure::Step::Write, file.path, err);
  }
  return file;
}

Expected<PrivateFile, PrivateFileFailure> write_private_file(std::string_view dir_prefix, std::string_view name,
                                                             unsigned mode, std::string_view content) {
  return write_private_file(dir_prefix, name, mode, [content](const std::string&) { return std::string(content); });
}

void remove_private_file(const PrivateFile& file) {
  if (!file.path.empty()) ::unlink(file.path.c_str());
  if (!file.dir.empty()) ::rmdir(file.dir.c_str());
}

}  // namespace tessaryn::host
