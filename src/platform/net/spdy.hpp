#pragma once
// SPDY/3 framing: frames written whole, frames read from a byte stream in
// pieces as the bytes arrive, and the compressed header blocks (one zlib
// stream per direction of a connection, primed with the protocol's
// dictionary). Flow control is not kept: peers that carry SPDY inside
// another stream rely on that stream's back-pressure.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/expected.hpp"

namespace tessaryn::net::spdy {

inline constexpr std::uint16_t kVersion = 3;
inline constexpr std::size_t kFrameHeader = 8;
inline constexpr std::uint32_t kMaxLength = 0xffffff;
inline constexpr std::uint8_t kFlagFin = 0x01;

enum class Type : std::uint16_t {
  SynStream = 1,
  SynReply = 2,
  RstStream = 3,
  Settings = 4,
  Ping = 6,
  GoAway = 7,
  Headers = 8,
  WindowUpdate = 9,
};

enum class Status : std::uint32_t {
  ProtocolError = 1,
  InvalidStream = 2,
  RefusedStream = 3,
  Cancel = 5,
  InternalError = 6,
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;
// The value of the named header ("" when absent).
std::string_view header_value(const HeaderList& headers, std::string_view name);

// The compressing side of one direction's header blocks.
class HeaderEncoder {
 public:
  HeaderEncoder();
  ~HeaderEncoder();
  HeaderEncoder(const HeaderEncoder&) = delete;
  HeaderEncoder& operator=(const HeaderEncoder&) = delete;
  // The block for these headers, appended to out (names are sent as given,
  // which the protocol wants in lower case).
  void encode(const HeaderList& headers, std::string& out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The inflating side; every block the peer sends must pass through it, in
// order, for the stream to stay in step.
class HeaderDecoder {
 public:
  explicit HeaderDecoder(std::size_t limit);
  ~HeaderDecoder();
  HeaderDecoder(const HeaderDecoder&) = delete;
  HeaderDecoder& operator=(const HeaderDecoder&) = delete;
  // The headers of one block; an error text for a block that does not
  // inflate, inflates past the limit or is not a header list.
  Expected<HeaderList, std::string> decode(std::string_view block);

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::size_t limit_;
};

// The eight bytes in front of a data frame's payload.
void put_data_header(unsigned char* out, std::uint32_t stream, std::uint8_t flags, std::size_t length);

// Whole frames, appended to out.
void append_data(std::string& out, std::uint32_t stream, std::uint8_t flags, std::string_view payload);
void append_syn_stream(std::string& out, HeaderEncoder& encoder, std::uint32_t stream, std::uint8_t flags,
                       const HeaderList& headers);
void append_syn_reply(std::string& out, HeaderEncoder& encoder, std::uint32_t stream, std::uint8_t flags,
                      const HeaderList& headers);
void append_rst_stream(std::string& out, std::uint32_t stream, Status status);
void append_ping(std::string& out, std::uint32_t id);
void append_goaway(std::string& out, std::uint32_t last_good_stream, std::uint32_t status);

// Frames out of a byte stream. Data frames come out in pieces as their
// payload arrives, pointing into the bytes given (nothing is copied);
// control frames come out whole once their body arrived.
class FrameReader {
 public:
  enum class Kind { NeedMore, Data, Control, Error };
  struct Event {
    Kind kind = Kind::NeedMore;
    std::uint32_t stream = 0;    // Data: the frame's stream
    std::uint8_t flags = 0;      // the frame's flags
    Type type{};                 // Control: the frame's type
    std::string_view bytes;      // Data: a piece of the payload; Control: the body
    bool last = false;           // Data: the frame's last piece
  };
  // Control frames longer than control_limit are an error.
  explicit FrameReader(std::size_t control_limit) : control_limit_(control_limit) {}
  // The next event, taking what it used from the front of in. NeedMore once
  // in is used up; after an Error, error() says what was wrong and every
  // later call answers Error.
  Event next(std::string_view& in);
  const std::string& error() const { return error_; }

 private:
  Event fail(std::string message);
  std::size_t control_limit_;
  unsigned char head_[kFrameHeader]{};
  std::size_t head_size_ = 0;
  bool in_data_ = false, in_control_ = false;
  std::uint32_t stream_ = 0;
  std::uint8_t flags_ = 0;
  Type type_{};
  std::size_t left_ = 0;  // payload bytes still to come
  std::string control_;
  std::string error_;
};

// The fields of the control frames a port-forward peer reads.
struct StreamFrame {  // SYN_STREAM, SYN_REPLY, HEADERS: the stream and the compressed block
  std::uint32_t stream = 0;
  std::string_view block;
};
Expected<StreamFrame, std::string> parse_stream_frame(Type type, std::string_view body);
// RST_STREAM: stream and status; PING: the id in first; GOAWAY: the last good stream and status.
Expected<std::pair<std::uint32_t, std::uint32_t>, std::string> parse_words(Type type, std::string_view body);

}  // namespace tessaryn::net::spdy
