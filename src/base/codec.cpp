/*
 * Converts bytes to and from base64 and gzip, each call working on a whole buffer in memory. The
 * two decoders report bad input through fail(), which fills the caller's error text when one is
 * wanted and yields nullopt, so no partial output is returned. base64 is handled in groups of four
 * symbols for three bytes, gzip through zlib in 64 KiB output pieces.
 */
#include "base/codec.hpp"

#include <fmt/format.h>
#include <zlib.h>

namespace tessaryn {

namespace {
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int value_of(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::optional<std::string> fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return std::nullopt;
}
}  // namespace

std::optional<std::string> base64_decode(std::string_view s, std::string* error) {
  // Empty text passes this test, skips the loop and decodes to an empty string.
  if (s.size() % 4 != 0) return fail(error, "Invalid input length");
  std::string out;
  out.reserve(s.size() / 4 * 3);
  for (size_t i = 0; i < s.size(); i += 4) {
    bool last = i + 4 == s.size();
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      char c = s[i + static_cast<size_t>(k)];
      // '=' counts as padding only in the last two places of the last group; elsewhere it falls
      // through to value_of() and is refused as an invalid symbol.
      if (c == '=' && last && k >= 2) {
        ++pad;
        v[k] = 0;
        continue;
      }
      // Once padding has begun, only '=' may follow: "QQ=A" fails here at offset 3.
      if (pad) return fail(error, fmt::format("Invalid padding at offset {}", i + static_cast<size_t>(k)));
      v[k] = value_of(c);
      if (v[k] < 0) return fail(error, fmt::format("Invalid symbol {}, offset {}.", static_cast<int>(static_cast<unsigned char>(c)), i + static_cast<size_t>(k)));
    }
    unsigned n = (static_cast<unsigned>(v[0]) << 18) | (static_cast<unsigned>(v[1]) << 12) |
                 (static_cast<unsigned>(v[2]) << 6) | static_cast<unsigned>(v[3]);
    // Bits that yield no output byte must be zero, so that each byte string has one accepted
    // spelling. "QQ==" gives n = 0x410000 and decodes to "A"; "QR==" gives 0x411000, whose low 16
    // bits are not zero, and is refused at offset 1.
    if ((pad == 1 && (n & 0xFF)) || (pad == 2 && (n & 0xFFFF)))
      return fail(error, fmt::format("Invalid last symbol {}, offset {}.", static_cast<int>(s[i + 3 - static_cast<size_t>(pad)]), i + 3 - static_cast<size_t>(pad)));
    out += static_cast<char>((n >> 16) & 0xFF);
    if (pad < 2) out += static_cast<char>((n >> 8) & 0xFF);
    if (pad < 1) out += static_cast<char>(n & 0xFF);
  }
  return out;
}

std::string base64_encode(std::string_view b) {
  std::string out;
  out.reserve((b.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < b.size(); i += 3) {
    unsigned n = (static_cast<unsigned char>(b[i]) << 16) | (static_cast<unsigned char>(b[i + 1]) << 8) |
                 static_cast<unsigned char>(b[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  // One or two bytes are left over. One byte gives two symbols and "==", as "A" becomes "QQ==";
  // two bytes give three symbols and one '='.
  if (i < b.size()) {
    unsigned n = static_cast<unsigned char>(b[i]) << 16;
    if (i + 1 < b.size()) n |= static_cast<unsigned char>(b[i + 1]) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < b.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string> gunzip(std::string_view data, std::string* error, std::size_t limit) {
  z_stream zs{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer, so raw deflate or
  // zlib data is refused.
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return fail(error, "could not start the decompressor");
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char buf[65536];
  int rc;
  do {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    // Z_BUF_ERROR means that inflate could make no progress: the input ran out before the end of
    // the stream, as it also does for empty data.
    if (rc != Z_OK && rc != Z_STREAM_END) {
      std::string msg = zs.msg ? zs.msg : (rc == Z_BUF_ERROR ? "unexpected end of file" : "invalid gzip data");
      inflateEnd(&zs);
      return fail(error, msg);
    }
    std::size_t produced = sizeof buf - zs.avail_out;
    // out never grows past limit, so the subtraction cannot wrap, whereas adding the sizes could
    // overflow with the default limit. With a limit of 100000, a first full piece of 65536 leaves
    // 34464, and a larger second piece is refused before it is appended.
    if (produced > limit - out.size()) {
      inflateEnd(&zs);
      return fail(error, fmt::format("decompressed data exceeds {} bytes", limit));
    }
    out.append(buf, produced);
  } while (rc != Z_STREAM_END);
  inflateEnd(&zs);
  return out;
}

std::string gzip(std::string_view data) {
  z_stream zs{};
  deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char buf[65536];
  int rc;
  do {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    // All input is supplied up front, so Z_FINISH is right from the first call; Z_OK then means
    // only that the output buffer filled up and more is to come.
    rc = deflate(&zs, Z_FINISH);
    out.append(buf, sizeof buf - zs.avail_out);
  } while (rc == Z_OK);
  deflateEnd(&zs);
  return out;
}

}  // namespace tessaryn
