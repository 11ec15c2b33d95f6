/*
 * Puts text into a private, randomly named file and ties the file's removal to the lifetime of a
 * ValuesFile. write() draws the name, has the host layer create the file, and turns a failure into
 * a CommandFailure; on success the handle moves into the object whose destructor removes it.
 */
#include "k8s/helm_values_file.hpp"

#include <sys/random.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "command/command_error.hpp"
#include "platform/host/temp_files.hpp"

namespace tessaryn {

namespace {
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string os_error_text(int err) { return fmt::format("{} (os error {})", std::strerror(err), err); }

[[noreturn]] void fail(std::string_view what, const std::string& path, int err) {
  throw CommandFailure({0, fmt::format("failed to {} {}: {}", what, path, os_error_text(err)), true});
}
}  // namespace

std::string random_alphanumeric(std::size_t n) {
  std::string out;
  unsigned char buf[64];
  // Repeats because getrandom may return fewer bytes than asked for, or be interrupted, and
  // because bytes are dropped. Byte 61 gives '9', 62 wraps to 'A', and 247 gives '9' again.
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
  auto file = host::write_private_file("tessaryn-helm-", "helm-upgrade-" + random_alphanumeric(12) + ".yaml", 0600,
                                       values);
  if (!file) {
    const auto& f = file.error();
    fail(f.step == host::PrivateFileFailure::Step::Write ? "write to" : "create", f.path, f.error);
  }
  ValuesFile v;
  v.file_ = std::move(*file);
  return v;
}

// Empties the source, so that its destructor doesn't remove the file the new object now owns.
ValuesFile::ValuesFile(ValuesFile&& o) noexcept : file_(std::exchange(o.file_, {})) {}

// Failures to delete are ignored: there is nobody left to tell.
ValuesFile::~ValuesFile() { host::remove_private_file(file_); }

}  // namespace tessaryn
