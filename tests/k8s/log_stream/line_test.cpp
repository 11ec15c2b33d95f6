/*
 * Follows a raw log line through the steps that turn it into a LogLine: terminal control
 * characters are played out, the leading timestamp is split off, a format and level are found, and
 * a coloured and a plain body are produced. The terminal, escape-stripping and body-rendering
 * steps are also tested alone, where an expected value is easier to read. A format hint passed by
 * reference carries state from one line to the next, so the last test depends on the order of its
 * calls.
 */
#include "k8s/log_stream/line.hpp"

#include <gtest/gtest.h>

#include "k8s/log_stream/timestamp.hpp"

namespace tessaryn::log_stream {
namespace {

using namespace std::chrono;
using L = LogLevel;

// Used as the time of lines that have no stamp of their own. Its 120 ns show that trailing zeros
// are dropped: the fraction prints as .00000012.
const SysNanos kNow = sys_days(year(2024) / 6 / 2) + hours(3) + minutes(4) + seconds(5) + nanoseconds(120);

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The hint is taken by reference, so a test can see what a line did to it and pass it on to the
// next line.
LogLine parse(std::string_view text, FormatHint& hint) { return parse_log_line("pod", "ctr", text, hint, kNow); }
// Starts from an empty hint each time, so table cases cannot influence one another.
LogLine parse(std::string_view text) {
  FormatHint hint;
  return parse(text, hint);
}

TEST(TerminalLine, CursorAndErase) {
  // A carriage return or backspace only moves the cursor; text goes away when something is written
  // over it or erased. So "done\\r" stays whole, and "abc\\rX" becomes "Xbc". Erasing towards the
  // start leaves no blanks behind: "abc", the erase, then "xy" gives just "xy". Of several
  // parameters the first decides, so 2;5 acts as 2.
  const std::pair<std::string, std::string> cases[] = {
      {"plain text", "plain text"},
      {"progress 10%\rprogress 100%", "progress 100%"},
      {"abc\rX", "Xbc"},
      {"abc\b\bX", "aXc"},
      {"\b\bab", "ab"},
      {"done\r", "done"},
      {"abcdef\r\x1b[K", ""},
      {"abc\x1b[1Kxy", "xy"},
      {"abcdef\b\b\b\x1b[1KX", "Xef"},
      {"abc\x1b[1K", ""},
      {"\x1b[1Kab", "ab"},
      {"abc\x1b[2Kd", "d"},
      {"abc\x1b[2;5Jd", "d"},
      {"abcdef\b\b\x1b[0K", "abcd"},
      {"abcdef\b\b\x1b[256K", "abcd"},  // above 255 counts as 0
      {"abcdef\b\b\x1b[;2K", "abcd"},   // empty first piece counts as 0
      // Colour and other sequences, and unfinished ones, are ordinary characters.
      {"\x1b[31mred\x1b[0m", "\x1b[31mred\x1b[0m"},
      {"ab\x1b[", "ab\x1b["},
      {"ab\x1b[12", "ab\x1b[12"},
      {"ab\x1b]0;t\x07", "ab\x1b]0;t\x07"},
      // Escaped ESC in the line's text is a real ESC.
      {"\\u001b[32mok\\u001b[0m", "\x1b[32mok\x1b[0m"},
      {"abc\\u001b[2Kd", "d"},
      {"\\u001B[32m", "\\u001B[32m"},
      // Characters, not bytes, are overwritten.
      {"\u00e9\u00e9\u00e9\rx", "x\u00e9\u00e9"},
      {"a\u4e2d\bb", "ab"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(render_terminal_line(in), want) << in;
}

TEST(TerminalLine, StripAnsi) {
  // An OSC runs to BEL or to ESC with a backslash, and an unended one takes the rest of the line
  // with it. Some literals are split after \\x07 because a hex escape takes every hex digit that
  // follows, and the letter b is one.
  const std::pair<std::string, std::string> cases[] = {
      {"\x1b[31mERROR\x1b[0m: x", "ERROR: x"},
      {"a\x1b[1;91;48;5;200mb", "ab"},
      {"a\x1b[12", "a"},                       // unfinished control sequence
      {"a\x1b]0;title\x07" "b", "ab"},            // OSC ended by BEL
      {"a\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\b", "alinkb"},
      {"a\x1b]0;t\x1bxq\x07" "b", "ab"},          // ESC x does not end an OSC
      {"a\x1b]0;unended", "a"},
      {"a\x1b", "a"},
      {"a\x1b(Bb", "aBb"},                     // ESC and one character
      {"a\x1b\u00e9b", "ab"},                  // that character may be multi-byte
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(strip_ansi(in), want) << in;

  std::string buffer;
  std::string_view text = "no escapes here";
  // Comparing addresses shows that text without escapes comes back as a view of the input itself,
  // not of the buffer, so such a result lives only as long as the input does.
  EXPECT_EQ(strip_ansi(text, buffer).data(), text.data());
}

TEST(LineTimestamp, PrefixAndUtcForm) {
  // A stamp with an offset is moved to UTC, trailing zeros are trimmed and digits past the ninth
  // are cut: 00:30 at -01:30 becomes 02:00. A stamp with an impossible date, time or offset is
  // still split off but kept as written. Exactly one white-space character is removed after the
  // stamp, and a stamp with nothing after it counts as ordinary text, so the line gets the
  // fallback time.
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"2024-05-01T10:00:00.123456789Z hello", "2024-05-01T10:00:00.123456789Z", "hello"},
      {"2024-05-01T10:00:00.000Z x", "2024-05-01T10:00:00.000Z", "x"},  // ends in Z: kept as written
      {"2024-05-01T12:00:00.500+02:00 x", "2024-05-01T10:00:00.5Z", "x"},
      {"2024-05-01T12:00:00+02:00 x", "2024-05-01T10:00:00Z", "x"},
      {"2024-05-01T00:30:00.1234567891-01:30 x", "2024-05-01T02:00:00.123456789Z", "x"},
      {"2024-01-01T00:00:00+01:00 x", "2023-12-31T23:00:00Z", "x"},
      {"2024-02-29T23:00:00-01:00 x", "2024-03-01T00:00:00Z", "x"},
      {"2016-12-31T23:59:60+00:00 leap", "2016-12-31T23:59:60Z", "leap"},
      {"2024-13-01T00:00:00+02:00 x", "2024-13-01T00:00:00+02:00", "x"},
      {"2024-04-31T00:00:00+02:00 x", "2024-04-31T00:00:00+02:00", "x"},
      {"2023-02-29T00:00:00+02:00 x", "2023-02-29T00:00:00+02:00", "x"},
      {"2024-05-01T25:00:00+02:00 x", "2024-05-01T25:00:00+02:00", "x"},
      {"2024-05-01T10:00:00+24:00 x", "2024-05-01T10:00:00+24:00", "x"},
      {"0000-01-01T00:30:00+01:00 x", "0000-01-01T00:30:00+01:00", "x"},  // before year 0 in UTC
      {"2024-05-01T10:00:00Z  two", "2024-05-01T10:00:00Z", " two"},
      {"2024-05-01T10:00:00Z\tx", "2024-05-01T10:00:00Z", "x"},
      {"2024-05-01T10:00:00Z", "2024-06-02T03:04:05.00000012Z", "2024-05-01T10:00:00Z"},
      {"no stamp", "2024-06-02T03:04:05.00000012Z", "no stamp"},
  };
  for (const auto& [in, stamp, raw] : cases) {
    auto l = parse(in);
    EXPECT_EQ(l.timestamp, stamp) << in;
    EXPECT_EQ(l.raw, raw) << in;
  }
  // A whole second is written without any fraction.
  EXPECT_EQ(render_utc(sys_days(year(2024) / 6 / 2)), "2024-06-02T00:00:00Z");
}

TEST(LineParse, LevelsMessagesAndBodies) {
  struct Case {
    std::string line;
    L level;
    std::string body_plain;
  };
  // A level word at the start is cut from the message when brackets or punctuation mark it, so
  // "[warn] low memory" leaves "low memory", while a bare "Warn" is not taken as a level. A
  // bracketed level further in sets the level but stays in the text. Fields follow the arrow; the
  // JSON case leaves out level, message and time there, and 91.50 prints as 91.5.
  const Case cases[] = {
      {"2024-05-01T10:00:00.123456789Z hello", L::Unrecognized, "[---] hello"},
      {"2024-05-01T10:00:00Z ", L::Unrecognized, "[---]"},
      {"2024-05-01T10:00:00Z  \t ", L::Unrecognized, "[---]  \t "},
      {"2024-05-01T10:00:00Z \x1b[31mERROR\x1b[0m: disk full", L::Error, "[ERR] disk full"},
      {"2024-05-01T10:00:00Z \\u001b[32mok\\u001b[0m", L::Unrecognized, "[---] ok"},
      {"WARN: low memory", L::Warn, "[WRN] low memory"},
      {"[warn] low memory", L::Warn, "[WRN] low memory"},
      {"Warn low memory", L::Unrecognized, "[---] Warn low memory"},
      {"  ( critical ) | down", L::Fatal, "[FTL] down"},
      {"NOTICE - maintenance", L::Info, "[INF] maintenance"},
      {"12:00:01 [Error] failed", L::Error, "[ERR] 12:00:01 [Error] failed"},
      {std::string(50, '.') + " [Error] failed", L::Error, "[ERR] " + std::string(50, '.') + " [Error] failed"},
      {std::string(60, '.') + "[Error] failed", L::Unrecognized, "[---] " + std::string(60, '.') + "[Error] failed"},
      // The window counts characters, not bytes: 50 two-byte letters put the bracket
      // behind byte 60 but before character 60.
      {repeat("\u00e9", 50) + " [info] x", L::Info, "[INF] " + repeat("\u00e9", 50) + " [info] x"},
      {R"({"level":"warn","msg":"disk low","ts":"2024-05-01T10:00:00Z","disk":"sda","pct":91.50})", L::Warn,
       "[WRN] disk low \u203a disk=sda pct=91.5"},
      {"level=info msg=started port=8080 mode=fast", L::Info, "[INF] started \u203a port=8080 mode=fast"},
      {"2024-05-01 10:00:00.123  INFO 1234 --- [           main] com.example.App   : Started App in 2.3 seconds",
       L::Info, "[INF] Started App in 2.3 seconds \u203a logger=com.example.App thread=main pid=1234"},
      {"a=1 b=2 c=3", L::Unrecognized, "[---] \u203a a=1 b=2 c=3"},
      // A JSON string may carry escape sequences of its own; the plain body has none.
      {R"({"level":"error","msg":"\u001B[1mbold\u001B[0m"})", L::Error, "[ERR] bold"},
  };
  for (const auto& c : cases) {
    auto l = parse(c.line);
    EXPECT_EQ(l.level, c.level) << c.line;
    EXPECT_EQ(l.body_plain, c.body_plain) << c.line;
    EXPECT_EQ(l.pod, "pod");
    EXPECT_EQ(l.container, "ctr");
  }
}

TEST(LineParse, BodyColours) {
  // The message takes the colour of its level for warn and fatal, but stays uncoloured for info,
  // where only the tag is coloured.
  ParsedLine warn{"careful", {{"k", "v"}}, L::Warn};
  EXPECT_EQ(render_log_body(warn),
            "\x1b[90m[\x1b[33mWRN\x1b[90m]\x1b[0m \x1b[33mcareful\x1b[0m \x1b[90m\u203a\x1b[0m "
            "\x1b[90mk\x1b[90m=\x1b[0m\x1b[37mv\x1b[0m");
  ParsedLine fatal{"down", {}, L::Fatal};
  EXPECT_EQ(render_log_body(fatal), "\x1b[90m[\x1b[1;91mFTL\x1b[90m]\x1b[0m \x1b[1;91mdown\x1b[0m");
  ParsedLine info{"up", {}, L::Info};
  EXPECT_EQ(render_log_body(info), "\x1b[90m[\x1b[36mINF\x1b[90m]\x1b[0m up");
  // With no message and no fields, the tag must not be followed by a space.
  ParsedLine empty{"", {}, L::Unrecognized};
  EXPECT_EQ(strip_ansi(render_log_body(empty)), "[---]");
  // A field with an empty value keeps its key and equals sign, and the arrow appears even without
  // a message.
  ParsedLine debug{"", {{"a", ""}}, L::Debug};
  EXPECT_EQ(strip_ansi(render_log_body(debug)), "[DBG] \u203a a=");
}

TEST(LineParse, FormatHintFollowsTheStream) {
  // One hint is shared by the calls below, so each expectation builds on the lines parsed before
  // it.
  FormatHint hint;
  auto json = R"(2024-05-01T10:00:00Z {"level":"info","msg":"a"})";
  auto glog = "2024-05-01T10:00:00Z I0501 10:00:00.123456    1 main.go:42] started";

  parse("2024-05-01T10:00:00Z nothing structured", hint);
  EXPECT_EQ(hint, std::nullopt);
  parse(json, hint);
  EXPECT_EQ(hint, LogFormat::Json);
  // The hint is a first guess, not a filter: JSON cannot take this line, so another format does
  // and replaces the hint.
  EXPECT_EQ(parse(glog, hint).level, L::Info);
  EXPECT_EQ(hint, LogFormat::Glog);
  // An empty line and a line no format takes leave the hint alone.
  parse("2024-05-01T10:00:00Z   ", hint);
  parse("2024-05-01T10:00:00Z WARN: plain", hint);
  EXPECT_EQ(hint, LogFormat::Glog);
  EXPECT_EQ(parse(json, hint).body_plain, "[INF] a");
  EXPECT_EQ(hint, LogFormat::Json);

  // A hinted Python format still leaves logback lines to the logback format.
  hint = LogFormat::Python;
  auto l = parse("2024-05-01 10:00:00.123 INFO [main] com.example.App - Started", hint);
  EXPECT_EQ(l.body_plain, "[INF] Started \u203a logger=com.example.App thread=main");
  EXPECT_EQ(hint, LogFormat::Logback);

  // The hinted format wins over one earlier in the order when both take a line.
  auto both = R"(2024-05-01T10:00:00Z {"msg":"a=1 b=2 c=3"})";
  hint = LogFormat::Logfmt;
  // Read as logfmt, the text splits at its spaces into three pairs, the first with key {"msg":"a
  // and value 1. Joined again they look like the input, but they stand after the arrow as fields,
  // with no message.
  EXPECT_EQ(parse(both, hint).body_plain, "[---] \u203a {\"msg\":\"a=1 b=2 c=3\"}");
  EXPECT_EQ(hint, LogFormat::Logfmt);
  // Without this reset logfmt would win again; with no hint JSON takes the line, and the same text
  // becomes the message.
  hint.reset();
  EXPECT_EQ(parse(both, hint).body_plain, "[---] a=1 b=2 c=3");
  EXPECT_EQ(hint, LogFormat::Json);
}

}  // namespace
}  // namespace tessaryn::log_stream
