/*
 * Turns one raw log line into the record the UI shows. parse_log_line splits off the leading time
 * stamp, replays cursor movements and erasures on the rest, strips the escapes, and tries the
 * structured formats before the plain parser. The coloured body is then rendered from the parsed
 * result, not from the raw text. The only state kept between lines is the caller's FormatHint, so
 * each stream needs its own.
 */
#include "k8s/log_stream/line.hpp"

#include <cstring>
#include <vector>

#include "k8s/log_stream/parser/plain.hpp"
#include "k8s/log_stream/parser/structured.hpp"
#include "k8s/log_stream/parser/unicode.hpp"

namespace tessaryn::log_stream {

// Compiled once, on first use. Group 1 is the time stamp alone; the whole match also takes exactly
// one whitespace character, so further indentation stays part of the line.
const Pattern& line_timestamp_re() {
  static const Pattern p(R"(^(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(?:\.\d+)?(?:Z|[-+]\d{2}:\d{2}))\s)");
  return p;
}

namespace {

constexpr char kEsc = '\x1b';
constexpr std::string_view kEscapedEsc = "\\u001b";

// Needs non-empty text, which the pattern's group 1 ensures. A stamp with an offset is converted
// to UTC; if that yields nothing, it is kept as written.
std::string line_timestamp(std::string_view text) {
  if (text.back() == 'Z') return std::string(text);
  if (auto utc = rfc3339_to_utc(text)) return std::move(*utc);
  return std::string(text);
}

// Nothing in the text would move the cursor, erase or be read as an ESC.
bool renders_as_is(std::string_view s) {
  for (char c : s)
    if (c == '\b' || c == '\r' || c == kEsc) return false;
  return s.find(kEscapedEsc) == std::string_view::npos;
}

// `at` never exceeds buf.size(): put() overwrites or appends, and the other moves only go back.
// The resize in erase() can therefore only shrink the line.
struct Cursor {
  std::vector<char32_t> buf;
  size_t at = 0;

  void put(char32_t c) {
    if (at < buf.size()) buf[at] = c;
    else buf.push_back(c);
    ++at;
  }
  void erase(unsigned mode) {
    if (mode == 2) {
      buf.clear();
      at = 0;
    } else if (mode == 1) {
      if (at == 0) return;
      // Drops the characters before the cursor and shifts the rest left instead of leaving blanks:
      // "XYcdef" with the cursor at 2 becomes "cdef" with the cursor at 0.
      buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(std::min(at, buf.size())));
      at = 0;
    } else {
      buf.resize(at);
    }
  }
};

// The first ";"-separated number of an erase sequence; empty or above 255 is 0.
unsigned erase_mode(const std::vector<char32_t>& chars, size_t from, size_t to) {
  // The caller passes only digits and semicolons. "1;5" gives 1 and "256" gives 0; leaving at the
  // first value above 255 also keeps a long run of digits from overflowing.
  unsigned value = 0;
  for (size_t k = from; k < to && chars[k] != ';'; ++k) {
    value = value * 10 + static_cast<unsigned>(chars[k] - '0');
    if (value > 255) return 0;
  }
  return value;
}

}  // namespace

std::string render_terminal_line(std::string_view text) {
  if (renders_as_is(text)) return std::string(text);

  // Works on decoded characters so that one backspace moves over a whole character and not one of
  // its bytes.
  std::vector<char32_t> chars;
  chars.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, kEscapedEsc.size(), kEscapedEsc) == 0) {
      chars.push_back(U'\x1b');
      i += kEscapedEsc.size();
    } else {
      chars.push_back(next_char(text, i));
    }
  }

  Cursor line;
  line.buf.reserve(chars.size());
  for (size_t i = 0; i < chars.size(); ++i) {
    char32_t c = chars[i];
    // A backspace only moves the cursor; the next character overwrites, so "ab\bc" becomes "ac".
    // At the start of the line it does nothing.
    if (c == U'\b') {
      if (line.at > 0) --line.at;
      continue;
    }
    if (c == U'\r') {
      line.at = 0;
      continue;
    }
    // Only sequences ending in K or J are acted on, both in the same way. For a colour sequence
    // such as ESC[31m the scan stops at 'm', and its characters are written one by one, each
    // taking a cursor position.
    if (c == U'\x1b' && i + 1 < chars.size() && chars[i + 1] == U'[') {
      size_t j = i + 2;
      while (j < chars.size() && ((chars[j] >= U'0' && chars[j] <= U'9') || chars[j] == U';')) ++j;
      if (j < chars.size() && (chars[j] == U'K' || chars[j] == U'J')) {
        line.erase(erase_mode(chars, i + 2, j));
        // Stops on the final letter, which the loop's own increment then steps over.
        i = j;
        continue;
      }
    }
    line.put(c);
  }

  std::string out;
  out.reserve(text.size());
  for (char32_t c : line.buf) append_utf8(out, c);
  return out;
}

// The result views either `s` or `buffer`, so both must outlive it, and `s` must not itself point
// into `buffer`, which is cleared.
std::string_view strip_ansi(std::string_view s, std::string& buffer) {
  size_t first = s.find(kEsc);
  if (first == std::string_view::npos) return s;
  buffer.clear();
  buffer.reserve(s.size());
  buffer.append(s.substr(0, first));
  size_t i = first;
  while (i < s.size()) {
    char c = s[i];
    if (c != kEsc) {
      buffer += c;
      ++i;
      continue;
    }
    if (i + 1 == s.size()) break;
    char next = s[i + 1];
    // Skips through the first byte from 0x40 to 0x7E: "ESC[31mERR" leaves "ERR". A sequence that
    // is never finished takes the rest of the text with it.
    if (next == '[') {
      size_t j = i + 2;
      while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7E)) ++j;
      i = j + 1;  // past the final character, or past the end
    } else if (next == ']') {
      // This kind runs to a BEL or to ESC and a backslash, both removed as well; without either,
      // everything to the end goes.
      size_t j = i + 2;
      while (j < s.size()) {
        if (s[j] == '\x07') {
          ++j;
          break;
        }
        if (s[j] == kEsc && j + 1 < s.size() && s[j + 1] == '\\') {
          j += 2;
          break;
        }
        ++j;
      }
      i = j;
    } else {
      i += 1;
      next_char(s, i);  // the character after the ESC, whatever its length
    }
  }
  return buffer;
}

std::string strip_ansi(std::string_view text) {
  std::string buffer;
  std::string_view out = strip_ansi(text, buffer);
  // Equal data pointers mean the text was built in `buffer` and can be moved out; otherwise the
  // view is of the caller's text and must be copied.
  return out.data() == buffer.data() ? std::move(buffer) : std::string(out);
}

namespace {

struct LevelStyle {
  std::string_view tag;
  std::string_view tag_colour;
  std::string_view message_colour;  // empty: no colour
};

LevelStyle style_of(LogLevel level) {
  switch (level) {
    case LogLevel::Trace: return {"TRC", "90", ""};
    case LogLevel::Debug: return {"DBG", "90", ""};
    case LogLevel::Info: return {"INF", "36", ""};
    case LogLevel::Warn: return {"WRN", "33", "33"};
    case LogLevel::Error: return {"ERR", "31", "31"};
    case LogLevel::Fatal: return {"FTL", "1;91", "1;91"};
    case LogLevel::Unrecognized: break;
  }
  return {"---", "90", ""};
}

void sgr(std::string& out, std::string_view parameter) {
  out += kEsc;
  out += '[';
  out += parameter;
  out += 'm';
}

}  // namespace

// Each coloured part ends in a reset, so no colour leaks into what follows. Without its escapes,
// an Info line "up" with the field a=1 reads "[INF] up › a=1".
std::string render_log_body(const ParsedLine& line) {
  LevelStyle style = style_of(line.level);
  std::string out;
  out.reserve(32 + line.message.size() + line.fields.size() * 32);
  sgr(out, "90");
  out += '[';
  sgr(out, style.tag_colour);
  out += style.tag;
  sgr(out, "90");
  out += ']';
  sgr(out, "0");
  if (!line.message.empty()) {
    out += ' ';
    if (!style.message_colour.empty()) {
      sgr(out, style.message_colour);
      out += line.message;
      sgr(out, "0");
    } else {
      out += line.message;
    }
  }
  if (!line.fields.empty()) {
    out += ' ';
    sgr(out, "90");
    out += "\u203a";
    sgr(out, "0");
    for (const auto& [key, value] : line.fields) {
      out += ' ';
      sgr(out, "90");
      out += key;
      sgr(out, "90");
      out += '=';
      sgr(out, "0");
      sgr(out, "37");
      out += value;
      sgr(out, "0");
    }
  }
  return out;
}

namespace {

ParsedLine parse_plain_text(std::string_view plain, FormatHint& hint) {
  // Blank lines return before any format is tried and leave the hint alone.
  if (trim_unicode(plain).empty()) return {std::string(plain), {}, LogLevel::Unrecognized};
  if (hint) {
    if (auto parsed = parse_structured(*hint, plain)) return std::move(*parsed);
  }
  // Tried when there is no hint or the hinted format refused the line. The hint changes only on a
  // match, so a stray plain line between JSON lines doesn't lose it.
  for (LogFormat format : kLogFormats) {
    if (hint == format) continue;
    if (auto parsed = parse_structured(format, plain)) {
      hint = format;
      return std::move(*parsed);
    }
  }
  return parse_plain(plain);
}

}  // namespace

LogLine parse_log_line(std::string_view pod, std::string_view container, std::string_view text, FormatHint& hint,
                       SysNanos now) {
  LogLine out;
  out.pod = std::string(pod);
  out.container = std::string(container);
  if (auto m = line_timestamp_re().match(text)) {
    out.timestamp = line_timestamp((*m)[1]);
    std::string_view whole = (*m)[0];
    out.raw = render_terminal_line(text.substr(whole.size()));
  } else {
    out.timestamp = render_utc(now);
    out.raw = render_terminal_line(text);
  }

  std::string plain_buffer;
  // `plain` may be a view of out.raw itself, so raw must stay unchanged until parsing is done.
  std::string_view plain = strip_ansi(out.raw, plain_buffer);
  ParsedLine parsed = parse_plain_text(plain, hint);

  out.level = parsed.level;
  out.body = render_log_body(parsed);
  out.body_plain = strip_ansi(out.body);
  return out;
}

LogLine parse_log_line(std::string_view pod, std::string_view container, std::string_view text, FormatHint& hint) {
  return parse_log_line(pod, container, text, hint,
                        std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()));
}

}  // namespace tessaryn::log_stream
