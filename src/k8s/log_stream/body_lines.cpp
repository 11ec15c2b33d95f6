#include "k8s/log_stream/body_lines.hpp"

namespace tessaryn::log_stream {

namespace asio = boost::asio;

BodyLines::BodyLines(ChunkReader read, std::size_t max_line) : read_(std::move(read)), max_(max_line) {}

std::string BodyLines::cut_line(std::size_t from) const {
  std::size_t end = from + max_;
  // Back off to the first byte of a character that the limit would split.
  for (int i = 0; i < 3 && end > from && (static_cast<unsigned char>(buf_[end]) & 0xC0) == 0x80; ++i) --end;
  std::string line = buf_.substr(from, end - from);
  line += kTruncatedMarker;
  return line;
}

asio::awaitable<BodyLines::Chunk> BodyLines::next() {
  for (;;) {
    std::size_t nl = buf_.find('\n', scanned_);
    if (nl != std::string::npos) {
      std::size_t from = start_;
      bool skipped = skipping_;
      start_ = scanned_ = nl + 1;
      skipping_ = false;
      if (skipped) continue;  // the end of a line that was delivered cut
      if (nl - from > max_) co_return std::optional<std::string>(cut_line(from));
      co_return std::optional<std::string>(buf_.substr(from, nl - from));
    }
    std::optional<std::string> cut;
    if (!skipping_ && buf_.size() - start_ > max_) {
      cut = cut_line(start_);
      skipping_ = true;
    }
    // Keep only the unfinished line, and nothing of one being skipped.
    if (skipping_) buf_.clear();
    else buf_.erase(0, start_);
    start_ = 0;
    scanned_ = buf_.size();
    if (cut) co_return cut;
    if (ended_) co_return std::optional<std::string>();

    auto chunk = co_await read_();
    if (!chunk) co_return chunk;
    if (!*chunk) {
      ended_ = true;
      skipping_ = false;
      if (buf_.empty()) co_return std::optional<std::string>();
      std::string last = std::move(buf_);
      buf_.clear();
      scanned_ = 0;
      co_return std::optional<std::string>(std::move(last));
    }
    buf_ += **chunk;
  }
}

}  // namespace tessaryn::log_stream
