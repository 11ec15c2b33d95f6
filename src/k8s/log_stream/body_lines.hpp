#pragma once
// The lines of a log response, each at most a fixed number of bytes. A longer
// line is delivered cut at the limit (on a character boundary) with a marker,
// and the rest of it is skipped, so one runaway line neither fails the stream
// nor holds more than the limit in memory.
#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.hpp"
#include "base/failure.hpp"

namespace tessaryn::log_stream {

inline constexpr std::size_t kMaxLogLine = 16 * 1024 * 1024;
inline constexpr std::string_view kTruncatedMarker = " … [line truncated]";

class BodyLines {
 public:
  using Chunk = Expected<std::optional<std::string>, FailurePtr>;
  // Yields the body's next bytes as they arrive; nullopt at its end.
  using ChunkReader = std::function<boost::asio::awaitable<Chunk>()>;

  explicit BodyLines(ChunkReader read, std::size_t max_line = kMaxLogLine);

  // The next line without its "\n"; nullopt after the last (a last line
  // without "\n" is delivered too). A read failure is passed on.
  boost::asio::awaitable<Chunk> next();

 private:
  std::string cut_line(std::size_t from) const;

  ChunkReader read_;
  std::size_t max_;
  std::string buf_;
  std::size_t start_ = 0;    // where the current line begins in buf_
  std::size_t scanned_ = 0;  // buf_ before this holds no "\n" of the current line
  bool skipping_ = false;    // inside the rest of a line that was cut
  bool ended_ = false;
};

}  // namespace tessaryn::log_stream
