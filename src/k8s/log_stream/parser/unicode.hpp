#pragma once
// Unicode helpers of the log parsers: texts are UTF-8, and white space is the
// Unicode White_Space property, not only ASCII blanks.
#include <string>
#include <string_view>

namespace tessaryn::log_stream {

bool is_unicode_space(char32_t c);

// Decodes the character at s[i] and moves i behind it. A byte that starts no
// valid sequence decodes as U+FFFD and counts as one byte.
char32_t next_char(std::string_view s, size_t& i);

void append_utf8(std::string& out, char32_t c);

std::string_view trim_unicode(std::string_view s);
std::string_view trim_end_unicode(std::string_view s);

// The first `count` characters of s (all of s when it is shorter).
std::string_view first_chars(std::string_view s, size_t count);

}  // namespace tessaryn::log_stream
