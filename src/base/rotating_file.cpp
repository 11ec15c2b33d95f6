#include "base/rotating_file.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <system_error>

namespace tessaryn::logging {

namespace fs = std::filesystem;

RotatingFile::RotatingFile(fs::path directory, std::string product, std::uintmax_t limit,
                           std::function<std::chrono::system_clock::time_point()> clock)
    : directory_(std::move(directory)), product_(std::move(product)), limit_(limit), clock_(std::move(clock)) {
  path_ = directory_ / (product_ + ".log");
  open();
}

RotatingFile::~RotatingFile() {
  if (file_) std::fclose(file_);
}

void RotatingFile::open() {
  std::error_code ec;
  fs::create_directories(directory_, ec);
  ::chmod(directory_.c_str(), 0700);
  file_ = std::fopen(path_.c_str(), "ab");
  size_ = 0;
  if (file_) {
    auto s = fs::file_size(path_, ec);
    if (!ec) size_ = s;
  }
}

void RotatingFile::rotate() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  std::time_t t = std::chrono::system_clock::to_time_t(clock_ ? clock_() : std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&t, &tm);
  std::string stamp = fmt::format("{:%Y-%m-%d_%H-%M-%S}", tm);
  fs::path target = directory_ / fmt::format("{}_{}.log", product_, stamp);
  std::error_code ec;
  for (int n = 1; fs::exists(target, ec); ++n)
    target = directory_ / fmt::format("{}_{}_{}.log", product_, stamp, n);
  fs::rename(path_, target, ec);
  open();
}

void RotatingFile::write(std::string_view data) {
  if (!file_) open();
  if (!file_) return;
  std::fwrite(data.data(), 1, data.size(), file_);
  std::fflush(file_);
  size_ += data.size();
  if (size_ >= limit_) rotate();
}

}  // namespace tessaryn::logging
