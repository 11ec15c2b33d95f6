/*
 * Writes and reads SPDY/3 frames over plain strings, without doing any I/O. The append functions
 * build a frame at the end of a buffer, compressing header lists through a HeaderEncoder that
 * lives as long as the connection. On the way in, FrameReader cuts the byte stream into events; a
 * control event's body goes to parse_stream_frame or parse_words, and the block found there to
 * HeaderDecoder. Encoder and decoder carry zlib history from block to block, so blocks have to be
 * sent and decoded in the order they were made.
 */
#include "platform/net/spdy.hpp"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace tessaryn::net::spdy {

namespace {

// The dictionary SPDY/3 primes both header streams with: header names and
// common values, each with a 32-bit length in front, then a run of common
// texts without lengths.
const std::string& dictionary() {
  // Built once, on first use, and then shared by every encoder and decoder. Both ends of a
  // connection need exactly the same bytes, so neither the order nor the spelling of the entries
  // may change.
  static const std::string text = [] {
    static constexpr std::string_view words[] = {
        "options", "head", "post", "put", "delete", "trace", "accept", "accept-charset", "accept-encoding",
        "accept-language", "accept-ranges", "age", "allow", "authorization", "cache-control", "connection",
        "content-base", "content-encoding", "content-language", "content-length", "content-location", "content-md5",
        "content-range", "content-type", "date", "etag", "expect", "expires", "from", "host", "if-match",
        "if-modified-since", "if-none-match", "if-range", "if-unmodified-since", "last-modified", "location",
        "max-forwards", "pragma", "proxy-authenticate", "proxy-authorization", "range", "referer", "retry-after",
        "server", "te", "trailer", "transfer-encoding", "upgrade", "user-agent", "vary", "via", "warning",
        "www-authenticate", "method", "get", "status", "200 OK", "version", "HTTP/1.1", "url", "public",
        "set-cookie", "keep-alive", "origin"};
    static constexpr std::string_view rest[] = {
        "100101201202205206300302303304305306307402405406407408409410411412413414415416417502504505",
        "203 Non-Authoritative Information204 No Content301 Moved Permanently400 Bad Request401 Unauthorized",
        "403 Forbidden404 Not Found500 Internal Server Error501 Not Implemented503 Service Unavailable",
        "Jan Feb Mar Apr May Jun Jul Aug Sept Oct Nov Dec 00:00:00 Mon, Tue, Wed, Thu, Fri, Sat, Sun, GMT",
        "chunked,text/html,image/png,image/jpg,image/gif,application/xml,application/xhtml+xml,text/plain,",
        "text/javascript,publicprivatemax-age=gzip,deflate,sdchcharset=utf-8charset=iso-8859-1,utf-,*,enq=0."};
    std::string d;
    for (auto w : words) {
      auto n = static_cast<std::uint32_t>(w.size());
      // The length goes in big-endian: "options" is preceded by the bytes 0, 0, 0, 7. The braces
      // append four chars, zeros included, where a C string would end at the first zero.
      d += {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
      d += w;
    }
    for (auto r : rest) d += r;
    return d;
  }();
  return text;
}

const Bytef* dictionary_bytes() { return reinterpret_cast<const Bytef*>(dictionary().data()); }
uInt dictionary_size() { return static_cast<uInt>(dictionary().size()); }

void put32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}
std::uint32_t get32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
std::uint32_t get32(std::string_view s, std::size_t at) {
  return get32(reinterpret_cast<const unsigned char*>(s.data() + at));
}
void append32(std::string& out, std::uint32_t v) {
  unsigned char b[4];
  put32(b, v);
  out.append(reinterpret_cast<const char*>(b), 4);
}

// The first word has its top bit set to mark a control frame, then the version and the type:
// SYN_STREAM gives 0x80030001. The second holds the flags in its top byte and the length in the
// other 24 bits, so length must not exceed kMaxLength or it would run into the flags.
void append_control_header(std::string& out, Type type, std::uint8_t flags, std::size_t length) {
  append32(out, 0x80000000u | std::uint32_t{kVersion} << 16 | static_cast<std::uint16_t>(type));
  append32(out, std::uint32_t{flags} << 24 | static_cast<std::uint32_t>(length));
}

}  // namespace

// The first match wins and case counts. The view points into headers, so it lasts only as long as
// that list stays unchanged.
std::string_view header_value(const HeaderList& headers, std::string_view name) {
  for (const auto& [n, v] : headers)
    if (n == name) return v;
  return {};
}

// Kept on the heap at a fixed address, because zlib's internal state points back to its z_stream
// and would not survive a move.
struct HeaderEncoder::State {
  z_stream z{};
  ~State() { deflateEnd(&z); }
};

HeaderEncoder::HeaderEncoder() : state_(std::make_unique<State>()) {
  // Header blocks are small: a window of 2 KiB holds the whole dictionary
  // and keeps the compressor's memory to a few kilobytes.
  deflateInit2(&state_->z, Z_BEST_COMPRESSION, Z_DEFLATED, 11, 1, Z_DEFAULT_STRATEGY);
  // The dictionary has to be set before the first deflate call. zlib then records its checksum in
  // the stream header, which is what makes the other side's inflate ask for it.
  deflateSetDictionary(&state_->z, dictionary_bytes(), dictionary_size());
}
HeaderEncoder::~HeaderEncoder() = default;

void HeaderEncoder::encode(const HeaderList& headers, std::string& out) {
  std::string plain;
  append32(plain, static_cast<std::uint32_t>(headers.size()));
  for (const auto& [name, value] : headers) {
    append32(plain, static_cast<std::uint32_t>(name.size()));
    plain += name;
    append32(plain, static_cast<std::uint32_t>(value.size()));
    plain += value;
  }
  auto& z = state_->z;
  z.next_in = reinterpret_cast<Bytef*>(plain.data());
  z.avail_in = static_cast<uInt>(plain.size());
  // Z_SYNC_FLUSH pushes out everything given so far and ends on a byte boundary, so the peer can
  // inflate this block without waiting for the next, while the history is kept. A completely
  // filled chunk may mean more output is pending, hence another round.
  do {
    std::array<unsigned char, 1024> chunk;
    z.next_out = chunk.data();
    z.avail_out = static_cast<uInt>(chunk.size());
    deflate(&z, Z_SYNC_FLUSH);
    out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - z.avail_out);
  } while (z.avail_out == 0);
}

struct HeaderDecoder::State {
  z_stream z{};
  ~State() { inflateEnd(&z); }
};

HeaderDecoder::HeaderDecoder(std::size_t limit) : state_(std::make_unique<State>()), limit_(limit) {
  inflateInit(&state_->z);
}
HeaderDecoder::~HeaderDecoder() = default;

Expected<HeaderList, std::string> HeaderDecoder::decode(std::string_view block) {
  auto& z = state_->z;
  std::string plain;
  // The cast only satisfies zlib's pointer type; inflate does not write to its input.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
  z.avail_in = static_cast<uInt>(block.size());
  auto broken = [] { return unexpected(std::string("a header block that does not inflate")); };
  for (;;) {
    std::array<unsigned char, 4096> chunk;
    z.next_out = chunk.data();
    z.avail_out = static_cast<uInt>(chunk.size());
    int r = inflate(&z, Z_SYNC_FLUSH);
    // Comes up at the start of the stream, before any output, so the unused chunk can be dropped.
    // The dictionary is accepted only if its checksum matches the one the peer's stream names.
    if (r == Z_NEED_DICT) {
      if (inflateSetDictionary(&z, dictionary_bytes(), dictionary_size()) != Z_OK) return broken();
      continue;
    }
    // Z_BUF_ERROR only says that no progress was possible and ends the loop below. Z_STREAM_END
    // counts as broken here, since the stream is meant to run on across blocks.
    if (r != Z_OK && r != Z_BUF_ERROR) return broken();
    plain.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - z.avail_out);
    // Checked after each chunk, so a small block that expands enormously is stopped at most 4096
    // bytes past the limit. The inflater may then stand in the middle of the block, and later
    // blocks can no longer be decoded in step.
    if (plain.size() > limit_) return unexpected(fmt::format("a header block of more than {} bytes", limit_));
    // Done once the block is used up and nothing waits in the inflater.
    if (r == Z_BUF_ERROR || (z.avail_in == 0 && z.avail_out != 0)) break;
  }
  auto bad = [] { return unexpected(std::string("a header block that is not a header list")); };
  if (plain.size() < 4) return bad();
  std::uint32_t count = get32(plain, 0);
  std::size_t at = 4;
  // Every pair takes at least eight bytes: a count beyond that is a lie.
  if (count > (plain.size() - at) / 8) return bad();
  HeaderList out;
  out.reserve(count);
  // Reads one length-prefixed string and moves past it. at never exceeds plain.size(), so the
  // subtractions cannot wrap, and comparing the remainder with n avoids the overflow that at + n
  // could have.
  auto take = [&](std::string& into) {
    if (plain.size() - at < 4) return false;
    std::uint32_t n = get32(plain, at);
    at += 4;
    if (plain.size() - at < n) return false;
    into.assign(plain, at, n);
    at += n;
    return true;
  };
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string name, value;
    if (!take(name) || !take(value)) return bad();
    out.emplace_back(std::move(name), std::move(value));
  }
  return out;
}

// A clear top bit marks a data frame. Stream 5 with FIN and 10 bytes of payload gives 00 00 00 05
// 01 00 00 0A.
void put_data_header(unsigned char* out, std::uint32_t stream, std::uint8_t flags, std::size_t length) {
  put32(out, stream & 0x7fffffffu);
  put32(out + 4, std::uint32_t{flags} << 24 | static_cast<std::uint32_t>(length));
}

void append_data(std::string& out, std::uint32_t stream, std::uint8_t flags, std::string_view payload) {
  unsigned char head[kFrameHeader];
  put_data_header(head, stream, flags, payload.size());
  out.append(reinterpret_cast<const char*>(head), kFrameHeader);
  out += payload;
}

namespace {
void append_headers_frame(std::string& out, HeaderEncoder& encoder, Type type, std::uint32_t stream,
                          std::uint8_t flags, const HeaderList& headers) {
  std::string block;
  // The block is made first because the frame header needs its compressed length. Encoding
  // advances the connection's zlib stream, so a frame built here must really be sent, or the
  // peer's decoder loses step with all that follow.
  encoder.encode(headers, block);
  // SYN_STREAM adds the associated stream, a priority and a slot (all zero).
  std::size_t extra = type == Type::SynStream ? 10 : 4;
  append_control_header(out, type, flags, extra + block.size());
  append32(out, stream & 0x7fffffffu);
  if (type == Type::SynStream) {
    append32(out, 0);
    out += std::string(2, '\0');
  }
  out += block;
}
}  // namespace

void append_syn_stream(std::string& out, HeaderEncoder& encoder, std::uint32_t stream, std::uint8_t flags,
                       const HeaderList& headers) {
  append_headers_frame(out, encoder, Type::SynStream, stream, flags, headers);
}

void append_syn_reply(std::string& out, HeaderEncoder& encoder, std::uint32_t stream, std::uint8_t flags,
                      const HeaderList& headers) {
  append_headers_frame(out, encoder, Type::SynReply, stream, flags, headers);
}

void append_rst_stream(std::string& out, std::uint32_t stream, Status status) {
  append_control_header(out, Type::RstStream, 0, 8);
  append32(out, stream & 0x7fffffffu);
  append32(out, static_cast<std::uint32_t>(status));
}

void append_ping(std::string& out, std::uint32_t id) {
  append_control_header(out, Type::Ping, 0, 4);
  append32(out, id);
}

void append_goaway(std::string& out, std::uint32_t last_good_stream, std::uint32_t status) {
  append_control_header(out, Type::GoAway, 0, 8);
  append32(out, last_good_stream & 0x7fffffffu);
  append32(out, status);
}

// Keeps the first message only. next() calls this with an empty text to repeat the error, which
// leaves the original reason in place.
FrameReader::Event FrameReader::fail(std::string message) {
  if (error_.empty()) error_ = std::move(message);
  Event e;
  e.kind = Kind::Error;
  return e;
}

// Works as a state machine over three phases: collecting the 8 header bytes, passing on data, or
// collecting a control body. The phase is kept in members, so input may be split anywhere, even
// inside a header. Callers repeat the call until NeedMore, as one buffer can hold several frames.
FrameReader::Event FrameReader::next(std::string_view& in) {
  if (!error_.empty()) return fail({});
  for (;;) {
    if (in_data_) {
      std::size_t n = std::min(left_, in.size());
      if (n == 0 && left_ > 0) return {};
      Event e;
      e.kind = Kind::Data;
      e.stream = stream_;
      // Each piece carries the frame's flags, so a FIN ends the stream only with the piece that
      // has last set. A 10-byte payload arriving as 6 and 4 bytes gives two events, the second
      // with last.
      e.flags = flags_;
      e.bytes = in.substr(0, n);
      in.remove_prefix(n);
      left_ -= n;
      e.last = left_ == 0;
      if (e.last) in_data_ = false;
      return e;
    }
    if (in_control_) {
      std::size_t n = std::min(left_, in.size());
      control_.append(in.data(), n);
      in.remove_prefix(n);
      left_ -= n;
      if (left_ > 0) return {};
      in_control_ = false;
      Event e;
      e.kind = Kind::Control;
      e.type = type_;
      e.flags = flags_;
      // This view points into control_, which is emptied when the next control frame begins, so
      // the body must be used or copied before reading on.
      e.bytes = control_;
      return e;
    }
    std::size_t n = std::min(kFrameHeader - head_size_, in.size());
    std::memcpy(head_ + head_size_, in.data(), n);
    head_size_ += n;
    in.remove_prefix(n);
    if (head_size_ < kFrameHeader) return {};
    head_size_ = 0;
    std::uint32_t first = get32(head_), second = get32(head_ + 4);
    flags_ = static_cast<std::uint8_t>(second >> 24);
    left_ = second & kMaxLength;
    if (first & 0x80000000u) {
      // The version is not checked: peers of this protocol do not either.
      type_ = static_cast<Type>(first & 0xffff);
      // The announced length is checked before any of the body is stored, which bounds the memory
      // a peer can claim.
      if (left_ > control_limit_)
        return fail(fmt::format("a control frame of {} bytes, more than the {} taken", left_, control_limit_));
      control_.clear();
      in_control_ = true;
    } else {
      stream_ = first & 0x7fffffffu;
      if (stream_ == 0) return fail("a data frame on stream 0");
      in_data_ = true;
      if (left_ == 0) {
        // An empty frame (a bare FIN) comes out at once.
        in_data_ = false;
        Event e;
        e.kind = Kind::Data;
        e.stream = stream_;
        e.flags = flags_;
        e.last = true;
        return e;
      }
    }
  }
}

Expected<StreamFrame, std::string> parse_stream_frame(Type type, std::string_view body) {
  std::size_t fixed = type == Type::SynStream ? 10 : 4;
  if (body.size() < fixed) return unexpected(fmt::format("a control frame of type {} too short for its fields",
                                                         static_cast<unsigned>(type)));
  StreamFrame f;
  f.stream = get32(body, 0) & 0x7fffffffu;
  // The block is a view into body and lives no longer than it does. For SYN_STREAM the associated
  // stream, priority and slot are skipped unread.
  f.block = body.substr(fixed);
  return f;
}

Expected<std::pair<std::uint32_t, std::uint32_t>, std::string> parse_words(Type type, std::string_view body) {
  std::size_t need = type == Type::Ping ? 4 : 8;
  if (body.size() < need)
    return unexpected(
        fmt::format("a control frame of type {} too short for its fields", static_cast<unsigned>(type)));
  std::uint32_t first = get32(body, 0);
  // A ping id uses all 32 bits, while the top bit of a stream id is reserved and is cleared.
  if (type != Type::Ping) first &= 0x7fffffffu;
  return std::pair{first, need == 8 ? get32(body, 4) : 0u};
}

}  // namespace tessaryn::net::spdy
