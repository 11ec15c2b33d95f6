#include "k8s/helm_values_file.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "command/command_error.hpp"
#include "platform/process/environment.hpp"

namespace tessaryn {

namespace {
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string os_error_text(int err) { return fmt::format("{} (os error {})", std::strerror(err), err); }

[[noreturn]] void fail(std::string_view what, const std::string& path, int err) {
  throw CommandFailure({0, fmt::format("failed to {} {}: {}", what, path, os_error_text(err)), true});
}

std::string temp_root() {
  auto dir = process::environment_variable("TMPDIR");
  if (!dir || dir->empty()) return "/tmp";
  while (dir->size() > 1 && dir->back() == '/') dir->pop_back();
  return *dir;
}
}  // namespace

std::string random_alphanumeric(std::size_t n) {
  std::string out;
  unsigned char buf[64];
  while (out.size() < n) {
    ssize_t got = ::getrandom(buf, sizeof buf, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw CommandFailure({0, "no secure random source: " + os_error_text(errno), true});
    }
    // 248 = 4 * 62: bytes above it are dropped so that every character is equally likely.
    for (ssize_t i = 0; i < got && out.size() < n; ++i)
      if (buf[i] < 248) out += kAlphabet[buf[i] % kAlphabet.size()];
  }
  return out;
}

ValuesFile ValuesFile::write(std::string_view values) {
  ValuesFile f;
  std::string tmpl = temp_root() + "/tessaryn-helm-XXXXXX";
  if (!::mkdtemp(tmpl.data())) fail("create", tmpl, errno);
  f.dir_ = tmpl;
  f.path_ = f.dir_ + "/helm-upgrade-" + random_alphanumeric(12) + ".yaml";
  int fd = ::open(f.path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) fail("create", f.path_, errno);
  while (!values.empty()) {
    ssize_t n = ::write(fd, values.data(), values.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int err = n < 0 ? errno : EIO;
      ::close(fd);
      fail("write to", f.path_, err);
    }
    values.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0 && errno != EINTR) fail("write to", f.path_, errno);
  return f;
}

ValuesFile::ValuesFile(ValuesFile&& o) noexcept : dir_(std::exchange(o.dir_, {})), path_(std::exchange(o.path_, {})) {}

ValuesFile::~ValuesFile() { remove(); }

void ValuesFile::remove() {
  // Failures to delete are ignored: there is nobody left to tell.
  if (!path_.empty()) ::unlink(path_.c_str());
  if (!dir_.empty()) ::rmdir(dir_.c_str());
}

}  // namespace tessaryn
