/*
 * Fetches an update into a new file beside the target, checks it there and renames it over the
 * target. download_and_install drives the path: transfer_target turns the address into connection
 * settings, PartialFile owns the descriptor and the name on disk, and verify_minisign_file reads
 * the finished file back from disk. Every early co_return relies on the destructor of PartialFile
 * for cleanup, so keep() belongs after the rename. The signature check must come after the file is
 * closed and before chmod and rename.
 */
#include "updater/install.hpp"

#include <boost/asio/this_coro.hpp>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <random>

#include "base/timings.hpp"
#include "platform/net/error.hpp"
#include "updater/transfer.hpp"

namespace tessaryn::updater {

namespace {
// Reads errno at the moment of the call, so use it straight after the failing system call, before
// another call can overwrite it.
std::string errno_text() { return std::strerror(errno); }

// The new file: removed unless it was put in place.
class PartialFile {
 public:
  explicit PartialFile(std::filesystem::path path) : path_(std::move(path)) {
    // O_EXCL makes the open fail when the name already exists, even as a symbolic link, so the
    // bytes go into a file created here.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  }
  ~PartialFile() {
    close();
    if (!kept_) ::unlink(path_.c_str());
  }
  // Two copies would close the same descriptor and unlink the same path.
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;
  bool opened() const { return fd_ >= 0; }
  const std::filesystem::path& path() const { return path_; }
  // One ::write may take fewer bytes than asked, so the loop drops what was taken and goes on: of
  // 10000 bytes with 4096 accepted, 5904 remain. An interrupted call is retried; a result of zero
  // counts as failure, which keeps the loop from spinning.
  bool write(std::string_view data) {
    while (!data.empty()) {
      ssize_t n = ::write(fd_, data.data(), data.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  bool sync_and_close() {
    bool ok = ::fsync(fd_) == 0;
    // The close stands left of "&& ok" so that it runs even when fsync failed. Setting fd_ to -1
    // afterwards keeps the destructor from closing a number the system may have reused.
    ok = ::close(fd_) == 0 && ok;
    fd_ = -1;
    return ok;
  }
  void keep() { kept_ = true; }

 private:
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  std::filesystem::path path_;
  int fd_ = -1;
  bool kept_ = false;
};

// One 32-bit value padded to eight hex digits: 255 becomes "000000ff".
std::string random_suffix() {
  std::random_device rd;
  return fmt::format("{:08x}", rd());
}

// Gives none for a missing header, for a number too large for 64 bits and for trailing text: "12a"
// stops the parse at "a", short of the end. The caller then treats the length as unknown and skips
// its exact-length check.
std::optional<std::uint64_t> content_length(const net::ResponseStream& resp) {
  auto v = resp.header("Content-Length");
  if (!v) return std::nullopt;
  std::uint64_t n = 0;
  auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
  if (ec != std::errc() || p != v->data() + v->size()) return std::nullopt;
  return n;
}
}  // namespace

// Compares whole words, so a comment holding "version=1.2.30" does not name version 1.2.3.
bool names_version(std::string_view comment, std::string_view version) {
  std::string word = fmt::format("version={}", version);
  std::size_t at = 0;
  while (at < comment.size()) {
    std::size_t start = comment.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    std::size_t end = comment.find_first_of(" \t", start);
    if (comment.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start) == word) return true;
    // After the last word this is npos, the largest size, which ends the loop.
    at = end;
  }
  return false;
}

// The request is taken by value so that the coroutine frame owns it across every suspension.
boost::asio::awaitable<Expected<bool, std::string>> download_and_install(InstallRequest request) {
  const std::size_t limit = timings().update_size_limit;
  auto target = transfer_target(request.url, request.proxy);
  if (!target) co_return unexpected(target.error());
  // The directory must take a new file before anything is fetched.
  std::filesystem::path dir = request.target.parent_path();
  // For a target named "app" the name looks like ".app.update-000000ff". Staying in the target's
  // directory keeps the later rename within one filesystem, where it replaces the target in a
  // single step.
  PartialFile file(dir / fmt::format(".{}.update-{}", request.target.filename().string(), random_suffix()));
  if (!file.opened()) co_return unexpected(fmt::format("could not create a file in {}: {}", dir.string(), errno_text()));
  std::uint64_t received = 0;
  std::optional<std::uint64_t> total;
  try {
    net::HttpClient client(co_await boost::asio::this_coro::executor, target->settings);
    net::Request req;
    req.target = (target->url.path.empty() ? std::string("/") : target->url.path) +
                 (target->url.query.empty() ? std::string() : "?" + target->url.query);
    req.headers = request.headers;
    auto resp = co_await client.open(std::move(req));
    if (resp.status() != 200) co_return unexpected(fmt::format("the download answered with status {}", resp.status()));
    total = content_length(resp);
    // Refuses an announced oversize before reading any of the body. The count in the loop is still
    // needed, because the reply may name no length.
    if (total && *total > limit) co_return unexpected(fmt::format("the update is larger than {} bytes", limit));
    resp.set_idle_limit(timings().update_stall_limit);
    while (auto piece = co_await resp.read_chunk()) {
      received += piece->size();
      // Checked before the write, so no more than limit bytes reach the disk.
      if (received > limit) co_return unexpected(fmt::format("the update is larger than {} bytes", limit));
      if (!file.write(*piece)) co_return unexpected(fmt::format("could not write {}: {}", file.path().string(), errno_text()));
      if (request.on_piece) request.on_piece(piece->size(), total);
    }
  } catch (const net::NetError& e) {
    co_return unexpected(std::string(e.what()));
  }
  if (total && received != *total)
    co_return unexpected(fmt::format("the download ended after {} of {} bytes", received, *total));
  if (!file.sync_and_close()) co_return unexpected(fmt::format("could not write {}: {}", file.path().string(), errno_text()));
  auto verified = verify_minisign_file(request.key, request.signature, file.path(), limit);
  if (!verified) co_return unexpected(verified.error());
  // The comment can be relied on here because the call above has checked its signature too. This
  // stops a correctly signed file of another release: if the feed offers 2.0.0 and the comment
  // says version=1.9.0, the install ends.
  if (!names_version(request.signature.trusted_comment, request.version))
    co_return unexpected(fmt::format("the signature's trusted comment does not name version {}", request.version));
  // The file keeps mode 0600 until both checks have passed.
  if (::chmod(file.path().c_str(), 0755) != 0)
    co_return unexpected(fmt::format("could not make {} executable: {}", file.path().string(), errno_text()));
  if (::rename(file.path().c_str(), request.target.c_str()) != 0)
    co_return unexpected(fmt::format("could not replace {}: {}", request.target.string(), errno_text()));
  file.keep();
  // Syncing the directory makes the rename itself durable. A failure here is ignored, since the
  // new executable is already in place.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  co_return true;
}

}  // namespace tessaryn::updater
