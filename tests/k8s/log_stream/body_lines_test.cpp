// Log bodies read as bounded lines: an over-long line comes out cut with the
// marker, the rest of it is skipped, and the lines after it are untouched.
#include "k8s/log_stream/body_lines.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <deque>

namespace tessaryn::log_stream {
namespace {

namespace asio = boost::asio;

// The lines of a body given in chunks ("!" stands for a read failure), read
// with a limit of 8 bytes; a failure shows as "<failed>".
std::vector<std::string> lines_of(std::vector<std::string> chunks) {
  auto left = std::make_shared<std::deque<std::string>>(chunks.begin(), chunks.end());
  BodyLines lines(
      [left]() -> asio::awaitable<BodyLines::Chunk> {
        if (left->empty()) co_return std::optional<std::string>();
        auto c = left->front();
        left->pop_front();
        if (c == "!") co_return unexpected(make_failure(FailureKind::Io, "connection reset"));
        co_return std::optional<std::string>(c);
      },
      8);
  std::vector<std::string> out;
  asio::io_context io;
  asio::co_spawn(io, [&]() -> asio::awaitable<void> {
    for (;;) {
      auto line = co_await lines.next();
      if (!line) {
        out.push_back("<failed>");
        co_return;
      }
      if (!*line) co_return;
      out.push_back(**line);
    }
  }, asio::detached);
  io.run();
  return out;
}

TEST(BodyLines, CutsOverLongLinesAndGoesOn) {
  const std::string cut = "12345678" + std::string(kTruncatedMarker);
  struct Case {
    const char* what;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
  } cases[] = {
      {"lines split across chunks", {"ab", "c\nde", "f\n", "last"}, {"abc", "def", "last"}},
      {"a line of exactly the limit", {"12345678\nx\n"}, {"12345678", "x"}},
      {"too long within one chunk", {"123456789\nnext\n"}, {cut, "next"}},
      {"too long across chunks", {"12345", "6789abc", "defgh", "ij\nnext\n"}, {cut, "next"}},
      {"too long at the end of the body", {"123456789abc"}, {cut}},
      {"too long, then a short last line", {"123456789abc", "\nz"}, {cut, "z"}},
      {"a character is not split", {"1234567\xC3\xA9\n"}, {"1234567" + std::string(kTruncatedMarker)}},
      {"a failure after a line", {"a\nb", "!"}, {"a", "<failed>"}},
      {"a failure inside a cut line", {"123456789", "!"}, {cut, "<failed>"}},
  };
  for (const auto& c : cases) EXPECT_EQ(lines_of(c.chunks), c.lines) << c.what;
}

}  // namespace
}  // namespace tessaryn::log_stream
