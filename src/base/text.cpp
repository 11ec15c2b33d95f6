/*
 * Checks, repairs, trims and cuts UTF-8 text, and has small helpers for sizes and ASCII
 * comparison. utf8_lossy and is_valid_utf8 both step through valid_sequence and so agree on what
 * is valid. trim_unicode and utf8_first_chars take lengths from lead bytes without checking them,
 * and therefore need valid text. The functions that return a string_view point into the caller's
 * bytes, which must outlive the result.
 */
#include "base/text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace tessaryn {

namespace {
// The length of the sequence a lead byte starts and the range of its second
// byte; false for a byte that starts no sequence of two or more bytes.
bool lead_byte(unsigned char c, size_t& len, unsigned char& lo, unsigned char& hi) {
  // The usual range of a continuation byte. The narrower bounds below shut out overlong forms (E0,
  // F0), surrogates (ED) and values above U+10FFFF (F4); C0 and C1 could only start overlong
  // forms.
  lo = 0x80;
  hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) len = 2;
  else if (c == 0xE0) { len = 3; lo = 0xA0; }
  else if (c == 0xED) { len = 3; hi = 0x9F; }
  else if (c >= 0xE1 && c <= 0xEF) len = 3;
  else if (c == 0xF0) { len = 4; lo = 0x90; }
  else if (c >= 0xF1 && c <= 0xF3) len = 4;
  else if (c == 0xF4) { len = 4; hi = 0x8F; }
  else return false;
  return true;
}

// Length of the valid sequence at s[i], or 0 and the number of bytes to replace.
size_t valid_sequence(std::string_view s, size_t i, size_t& bad) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t len;
  unsigned char lo, hi;
  if (!lead_byte(c, len, lo, hi)) { bad = 1; return 0; }
  size_t j = i + 1;
  // Only the lead byte is given up; the byte after it is tried again as the start of a sequence.
  if (j >= s.size() || b(j) < lo || b(j) > hi) { bad = 1; return 0; }
  ++j;
  while (j < i + len) {
    // For E2 82 41 the third byte does not fit, so bad is 2: one replacement covers E2 82, and 41
    // is then read as "A".
    if (j >= s.size() || (b(j) & 0xC0) != 0x80) { bad = j - i; return 0; }
    ++j;
  }
  return len;
}
}  // namespace

std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    size_t bad = 0;
    size_t len = valid_sequence(s, i, bad);
    if (len) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      i += bad;
    }
  }
  return out;
}

size_t utf8_incomplete_tail(std::string_view s) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  size_t n = s.size();
  // Steps back over at most three continuation bytes to find the lead byte. For "a" E2 82 the lead
  // is E2, which announces three bytes; two are there, so the result is 2.
  size_t start = n;
  while (start > 0 && n - start < 3 && (b(start - 1) & 0xC0) == 0x80) --start;
  if (start == 0) return 0;
  --start;
  size_t len;
  unsigned char lo, hi;
  if (!lead_byte(b(start), len, lo, hi) || n - start >= len) return 0;
  // A second byte out of range, as in E0 80, can never become valid, so there is nothing to wait
  // for.
  if (n - start >= 2 && (b(start + 1) < lo || b(start + 1) > hi)) return 0;
  return n - start;
}

bool is_valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    size_t bad = 0;
    size_t len = valid_sequence(s, i, bad);
    if (!len) return false;
    i += len;
  }
  return true;
}

std::string_view trim_ascii(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  size_t b = 0, e = s.size();
  while (b < e && ws(s[b])) ++b;
  while (e > b && ws(s[e - 1])) --e;
  return s.substr(b, e - b);
}

namespace {
bool unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  return 2;
}

// The character that starts at s[i] and its length (valid UTF-8 assumed).
char32_t decode_at(std::string_view s, size_t i, size_t& len) {
  auto lead = static_cast<unsigned char>(s[i]);
  // Held to the bytes left, so that a short tail is not read past its end.
  len = std::min(sequence_length(lead), s.size() - i);
  if (len == 1) return lead;
  // Keeps the lead byte's payload bits; each further byte adds six. E3 80 80 gives 3, then 0xC0,
  // then 0x3000, a space in the table above.
  char32_t c = lead & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return c;
}
}  // namespace

std::string_view trim_unicode(std::string_view s) {
  size_t b = 0;
  while (b < s.size()) {
    size_t len;
    if (!unicode_space(decode_at(s, b, len))) break;
    b += len;
  }
  size_t e = s.size();
  while (e > b) {
    // Moves back from the last byte to the lead byte of its character, but not before b.
    size_t start = e - 1;
    while (start > b && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    size_t len;
    if (!unicode_space(decode_at(s, start, len))) break;
    e = start;
  }
  return s.substr(b, e - b);
}

std::string_view utf8_first_chars(std::string_view s, size_t n) {
  size_t i = 0;
  for (size_t count = 0; count < n && i < s.size(); ++count) i += std::min(sequence_length(static_cast<unsigned char>(s[i])), s.size() - i);
  return s.substr(0, i);
}

std::string_view utf8_prefix(std::string_view s, size_t max) {
  if (s.size() <= max) return s;
  // s[cut] is the first byte left out; if it is a continuation byte, the cut would split a
  // character. With "aé" and max 2 it is A9, so the cut moves back to 1 and "a" remains.
  size_t cut = max;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  return s.substr(0, cut);
}

std::string byte_size_text(std::size_t bytes) {
  constexpr std::pair<std::size_t, std::string_view> units[] = {{std::size_t{1} << 30, "GiB"},
                                                                {std::size_t{1} << 20, "MiB"},
                                                                {std::size_t{1} << 10, "KiB"}};
  // The largest unit comes first, so 1073741824 gives "1 GiB" and not "1024 MiB"; 1536 divides by
  // none and stays "1536 bytes". The size comparison keeps 0 from becoming "0 GiB".
  for (auto [size, name] : units)
    if (bytes >= size && bytes % size == 0) return fmt::format("{} {}", bytes / size, name);
  return fmt::format("{} bytes", bytes);
}

bool iequals_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Folded by hand to be independent of the locale; bytes outside A to Z must match exactly.
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace tessaryn
