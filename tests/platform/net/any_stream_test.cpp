#include "platform/net/detail/any_stream.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tessaryn::net::detail {
namespace {

// A connected pair of plain streams on the loopback interface.
struct Pair {
  asio::io_context io;
  std::optional<AnyStream> a, b;
  Pair() {
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    tcp::socket client(io), server(io);
    client.connect(acceptor.local_endpoint());
    acceptor.accept(server);
    a.emplace(std::move(client));
    b.emplace(std::move(server));
  }
};

// One call takes the non-empty buffers in order, up to the cap.
TEST(NetAnyStream, OneCallTakesTheFirstNonEmptyBuffersUpToTheCap) {
  std::string text(64, 'x');
  std::vector<asio::const_buffer> in;
  for (std::size_t i = 0; i < 2 * max_io_buffers; ++i) in.push_back(asio::buffer(text.data() + i, i % 3 == 0 ? 0 : 1));
  auto list = BufferList<asio::const_buffer>::from(in);
  std::vector<const void*> taken;
  for (const auto& b : list) {
    EXPECT_EQ(b.size(), 1u);
    taken.push_back(b.data());
  }
  std::vector<const void*> expected;
  for (const auto& b : in)
    if (b.size() != 0 && expected.size() < max_io_buffers) expected.push_back(b.data());
  EXPECT_EQ(taken, expected);
}

// Sequences longer than one call passes on, with empty buffers among them:
// every byte arrives, in order, and the counts add up.
TEST(NetAnyStream, LongScatteredSequencesMoveEveryByteInOrder) {
  Pair p;
  std::vector<std::string> pieces;
  for (int i = 0; i < 3 * static_cast<int>(max_io_buffers); ++i) pieces.push_back(i % 5 == 0 ? "" : std::to_string(i) + ",");
  std::string expected;
  std::vector<asio::const_buffer> out;
  for (const auto& piece : pieces) {
    expected += piece;
    out.push_back(asio::buffer(piece));
  }

  std::string received(expected.size(), '\0');
  std::vector<asio::mutable_buffer> in;
  for (std::size_t at = 0; at < received.size(); at += 3)
    in.push_back(asio::buffer(received.data() + at, std::min<std::size_t>(3, received.size() - at)));
  ASSERT_GT(in.size(), max_io_buffers);

  error_code write_ec, read_ec;
  std::size_t written = 0, read = 0;
  asio::async_write(*p.a, out, [&](error_code ec, std::size_t n) { write_ec = ec, written = n; });
  asio::async_read(*p.b, in, [&](error_code ec, std::size_t n) { read_ec = ec, read = n; });
  p.io.run_for(std::chrono::seconds(10));  // a stream that stops moving ends the test

  EXPECT_FALSE(write_ec) << write_ec.message();
  EXPECT_FALSE(read_ec) << read_ec.message();
  EXPECT_EQ(written, expected.size());
  EXPECT_EQ(read, expected.size());
  EXPECT_EQ(received, expected);
}

}  // namespace
}  // namespace tessaryn::net::detail
