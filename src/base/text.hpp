#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace tessaryn {

// Decodes bytes as UTF-8, replacing each invalid sequence by U+FFFD.
std::string utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);
// The number of bytes (0 to 3) at the end that begin a valid sequence the
// bytes stop short of: a character whose rest has not arrived yet.
size_t utf8_incomplete_tail(std::string_view bytes);

// White space removed at both ends (ASCII white space).
std::string_view trim_ascii(std::string_view s);

// White space removed at both ends: every character with the Unicode
// White_Space property. The text must be valid UTF-8.
std::string_view trim_unicode(std::string_view s);

// Equal when ASCII letters are compared without regard to case.
bool iequals_ascii(std::string_view a, std::string_view b);

// 0-9 only, whatever the locale.
constexpr bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The first n characters (Unicode scalar values) of valid UTF-8 text.
std::string_view utf8_first_chars(std::string_view s, size_t n);

// The longest prefix of s of at most max bytes that ends on a character boundary.
std::string_view utf8_prefix(std::string_view s, size_t max);

// Follows a text that was cut short.
inline constexpr std::string_view kCutMarker = "… (cut)";

// A size as messages give it: "1 GiB", "64 MiB", "16 KiB" when it is a whole
// number of those, else "1000 bytes".
std::string byte_size_text(std::size_t bytes);

}  // namespace tessaryn
