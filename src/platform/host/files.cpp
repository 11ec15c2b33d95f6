/*
 * Reads regular files up to a size limit and replaces files through a temporary one. Failures come
 * back as errno values, with 0 for success, and read_failure_text words those of a read.
 * Descriptors are held by Fd, so the early returns close them.
 */
#include "platform/host/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/failure.hpp"
#include "base/text.hpp"

namespace tessaryn::host {

namespace fs = std::filesystem;

namespace {
// Owns its descriptor and is passed by reference, since a copy would close the same number twice.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

FileRead read_open_file(Fd& f, std::size_t limit) {
  FileRead r;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(f.fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      r.error = errno;
      r.data.clear();
      return r;
    }
    if (n == 0) break;
    // Checked again while reading, because the file can grow after fstat. Exactly limit bytes are
    // still accepted.
    if (r.data.size() + static_cast<std::size_t>(n) > limit) {
      r.error = EFBIG;
      r.data.clear();
      return r;
    }
    r.data.append(buf, static_cast<std::size_t>(n));
  }
  return r;
}
}  // namespace

FileRead read_regular_file(const fs::path& path, std::size_t limit) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the type is
  // checked only afterwards.
  Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  if (f.fd < 0) return {{}, errno};
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) return {{}, errno};
  if (S_ISDIR(st.st_mode)) return {{}, EISDIR};
  if (!S_ISREG(st.st_mode)) return {{}, ENOTSUP};
  if (static_cast<std::uintmax_t>(st.st_size) > limit) return {{}, EFBIG};
  return read_open_file(f, limit);
}

std::string read_failure_text(int error, std::size_t limit) {
  if (error == ENOTSUP) return "not a regular file";
  if (error == EFBIG) return "larger than " + byte_size_text(limit);
  return make_os_failure(error)->message;
}

int create_private_dirs(const fs::path& dir) {
  // A bare file name has an empty parent, meaning the current directory.
  if (dir.empty()) return 0;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  if (errno != ENOENT) return errno;
  if (dir.has_parent_path() && dir.parent_path() != dir)
    if (int err = create_private_dirs(dir.parent_path())) return err;
  // EEXIST is accepted because another process may have created the directory since the stat
  // above.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  return 0;
}

int write_file_atomically(const fs::path& path, std::string_view data, unsigned mode) {
  const fs::path dir = path.parent_path();
  if (int err = create_private_dirs(dir)) return err;
  // The temporary file lies beside the target, as rename cannot cross file systems. mkostemp fills
  // in the X characters in place.
  std::string tmp = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
  Fd f{::mkostemp(tmp.data(), O_CLOEXEC)};
  if (f.fd < 0) return errno;
  // The errno value is passed in before unlink can change it.
  auto fail = [&](int err) {
    ::unlink(tmp.c_str());
    return err;
  };
  // Sets the exact mode, which the umask does not affect.
  if (::fchmod(f.fd, mode) != 0) return fail(errno);
  for (std::size_t done = 0; done < data.size();) {
    ssize_t n = ::write(f.fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the final name on
  // incomplete content.
  if (::fsync(f.fd) != 0) return fail(errno);
  // Ownership is given up first, so the destructor does not close the descriptor again.
  int fd = std::exchange(f.fd, -1);
  if (::close(fd) != 0) return fail(errno);
  if (::rename(tmp.c_str(), path.c_str()) != 0) return fail(errno);
  Fd d{::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  // Makes the rename itself durable; a failure here is ignored, as the new file is already in
  // place.
  if (d.fd >= 0) ::fsync(d.fd);
  return 0;
}

}  // namespace tessaryn::host
