/*
 * Appends records to a log file and moves it aside when it is full. write appends and measures
 * under one lock, then calls rotate after releasing it; rotate takes its own lock and checks
 * again, because the state may have changed in between. fd_ is owned by the object and is -1 while
 * no file is open.
 */
#include "base/rotating_file.hpp"

#include <fcntl.h>
#include <fmt/chrono.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tessaryn::logging {

namespace fs = std::filesystem;

namespace {
// Holds a lock on the open log file for one scope.
class FileLock {
 public:
  FileLock(int fd, int how) : fd_(fd) {
    // A signal can interrupt the wait for the lock, so EINTR tries again.
    while (::flock(fd_, how) != 0 && errno == EINTR) {
    }
  }
  ~FileLock() { ::flock(fd_, LOCK_UN); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_;
};

void write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // write may take only part of the data; the loop goes on with the rest.
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data.remove_prefix(static_cast<size_t>(n));
  }
}
}  // namespace

RotatingFile::RotatingFile(fs::path directory, std::string product, std::uintmax_t limit,
                           std::function<std::chrono::system_clock::time_point()> clock)
    : directory_(std::move(directory)), product_(std::move(product)), limit_(limit), clock_(std::move(clock)) {
  path_ = directory_ / (product_ + ".log");
  open();
}

RotatingFile::~RotatingFile() { close(); }

void RotatingFile::open() {
  std::error_code ec;
  fs::create_directories(directory_, ec);
  ::chmod(directory_.c_str(), 0700);
  // O_APPEND places each write at the file's current end, which matters because shared locks let
  // several processes append at once.
  fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

void RotatingFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool RotatingFile::current() const {
  struct stat named{}, open{};
  // A rename keeps the inode, so after one the descriptor still refers to the moved file while the
  // name leads to another or to none. A failed stat counts as not current.
  return ::stat(path_.c_str(), &named) == 0 && ::fstat(fd_, &open) == 0 && named.st_dev == open.st_dev &&
         named.st_ino == open.st_ino;
}

void RotatingFile::rotate() {
  {
    // The inner scope releases this lock before close() below, since the unlock needs the
    // descriptor still open.
    FileLock lock(fd_, LOCK_EX);
    struct stat st{};
    // Another writer may have rotated between our write and this lock.
    if (current() && ::fstat(fd_, &st) == 0 && static_cast<std::uintmax_t>(st.st_size) >= limit_) {
      std::time_t t = std::chrono::system_clock::to_time_t(clock_ ? clock_() : std::chrono::system_clock::now());
      std::tm tm{};
      gmtime_r(&t, &tm);
      std::string stamp = fmt::format("{:%Y-%m-%d_%H-%M-%S}", tm);
      fs::path target = directory_ / fmt::format("{}_{}.log", product_, stamp);
      std::error_code ec;
      for (int n = 1; fs::exists(target, ec); ++n)
        target = directory_ / fmt::format("{}_{}_{}.log", product_, stamp, n);
      fs::rename(path_, target, ec);
    }
  }
  // Reopens even if nothing was renamed here, which lets go of a file that another writer moved.
  close();
  open();
}

void RotatingFile::write(std::string_view data) {
  // Twice at most: the second open finds the file that replaced a moved one.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (fd_ < 0) open();
    // With no file to write to, the record is dropped; the next call tries to open again.
    if (fd_ < 0) return;
    // Both flags carry the outcome out of the lock's scope, as close() and rotate() must not run
    // while the lock still has to use fd_.
    bool moved = false, full = false;
    {
      FileLock lock(fd_, LOCK_SH);
      moved = !current();
      if (!moved) {
        write_all(fd_, data);
        struct stat st{};
        full = ::fstat(fd_, &st) == 0 && static_cast<std::uintmax_t>(st.st_size) >= limit_;
      }
    }
    if (moved) {
      close();
      continue;
    }
    if (full) rotate();
    return;
  }
}

}  // namespace tessaryn::logging
