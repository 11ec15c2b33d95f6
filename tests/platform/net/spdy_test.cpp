#include "platform/net/spdy.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>

namespace tessaryn::net::spdy {
namespace {

// What a reader made of a byte stream: the payload of each stream, and the
// control frames in order as "type:flags:body size".
struct Seen {
  std::map<std::uint32_t, std::string> data;
  std::map<std::uint32_t, bool> fin;
  std::vector<std::string> control;
  std::string error;
  bool operator==(const Seen&) const = default;
};

Seen read_in_pieces(const std::string& bytes, std::size_t piece, std::size_t control_limit = 1024) {
  FrameReader reader(control_limit);
  Seen seen;
  for (std::size_t at = 0; at < bytes.size() && seen.error.empty(); at += piece) {
    std::string_view in(bytes.data() + at, std::min(piece, bytes.size() - at));
    for (;;) {
      auto e = reader.next(in);
      if (e.kind == FrameReader::Kind::NeedMore) break;
      if (e.kind == FrameReader::Kind::Error) {
        seen.error = reader.error();
        break;
      }
      if (e.kind == FrameReader::Kind::Data) {
        seen.data[e.stream] += e.bytes;
        if (e.last) seen.fin[e.stream] = (e.flags & kFlagFin) != 0;
      } else {
        seen.control.push_back(fmt::format("{}:{}:{}", static_cast<unsigned>(e.type), e.flags, e.bytes.size()));
      }
    }
  }
  return seen;
}

// Frames split anywhere, down to single bytes, come out the same as whole.
TEST(Spdy, FramesReadTheSameHoweverTheBytesArrive) {
  HeaderEncoder encoder;
  std::string bytes;
  append_syn_reply(bytes, encoder, 3, 0, {});
  append_data(bytes, 3, 0, std::string(1000, 'a'));
  append_ping(bytes, 2);
  append_data(bytes, 1, 0, "boom");
  append_data(bytes, 3, 0, "tail");
  append_data(bytes, 3, kFlagFin, {});
  append_data(bytes, 1, kFlagFin, {});
  append_rst_stream(bytes, 5, Status::Cancel);
  auto whole = read_in_pieces(bytes, bytes.size());
  EXPECT_EQ(whole.data[3], std::string(1000, 'a') + "tail");
  EXPECT_EQ(whole.data[1], "boom");
  EXPECT_TRUE(whole.fin[3] && whole.fin[1]);
  ASSERT_EQ(whole.control.size(), 3u);
  EXPECT_EQ(whole.control[1], "6:0:4");
  EXPECT_EQ(whole.control[2], "3:0:8");
  EXPECT_TRUE(whole.error.empty());
  for (std::size_t piece : {1, 3, 7, 8, 9, 100}) EXPECT_EQ(read_in_pieces(bytes, piece), whole) << piece;
}

TEST(Spdy, ReaderRefusesWhatItCannotTake) {
  std::string big;
  append_goaway(big, 0, 0);
  big[5] = 0x10;  // a length of a megabyte and more
  EXPECT_EQ(read_in_pieces(big, big.size()).error, "a control frame of 1048584 bytes, more than the 1024 taken");
  std::string zero;
  append_data(zero, 0, 0, "x");
  EXPECT_EQ(read_in_pieces(zero, 3).error, "a data frame on stream 0");
}

// One compression stream per direction: every block depends on the ones
// before it, so a decoder that keeps step reads them all back.
TEST(Spdy, HeaderBlocksKeepOneStreamPerDirection) {
  HeaderEncoder encoder;
  HeaderDecoder decoder(1024);
  HeaderList first{{"streamtype", "error"}, {"port", "8080"}, {"requestid", "0"}};
  HeaderList second{{"streamtype", "data"}, {"port", "8080"}, {"requestid", "0"}};
  for (const auto& headers : {first, second, HeaderList{}, second}) {
    std::string block;
    encoder.encode(headers, block);
    auto back = decoder.decode(block);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, headers);
  }
  EXPECT_EQ(header_value(second, "streamtype"), "data");
  EXPECT_EQ(header_value(second, "absent"), "");
}

TEST(Spdy, HeaderDecoderRefusesBadBlocks) {
  struct Case {
    const char* name;
    HeaderList headers;
    std::size_t limit;
    std::string garbage;  // replaces the block when given
    std::string error;
  } cases[] = {
      {"larger than the limit", {{"name", std::string(2000, 'v')}}, 1024, "", "a header block of more than 1024 bytes"},
      {"not zlib", {}, 1024, "not zlib", "a header block that does not inflate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeaderEncoder encoder;
    HeaderDecoder decoder(c.limit);
    std::string block = c.garbage;
    if (block.empty()) encoder.encode(c.headers, block);
    auto got = decoder.decode(block);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), c.error);
  }
}

}  // namespace
}  // namespace tessaryn::net::spdy
