/*
 * Runs single log lines through parse_structured and checks whether the named format takes the
 * line and, if so, which level, message and fields come out. Each test builds a table of cases and
 * hands them one by one to a shared check function, which compares an optional result with an
 * optional expectation. The case names its format, so the tables pin what a parser takes or
 * declines by itself, not how a format is picked. The cases share no state, so their order within
 * a table is free.
 */
#include "k8s/log_stream/parser/structured.hpp"

#include <gtest/gtest.h>

#include "k8s/log_stream/parser/json.hpp"

namespace tessaryn::log_stream {
namespace {

using L = LogLevel;
using Fields = std::vector<LogField>;

// What an accepted line must yield. Fields are compared as a vector, so their order counts: sorted
// by key for Json, in line order for Logfmt, and fixed by the layout otherwise, as with source
// before thread for Glog although the line has the thread first.
struct Want {
  L level;
  std::string message;
  Fields fields;
};

struct FormatCase {
  LogFormat format;
  std::string text;
  std::optional<Want> want;  // nullopt: the format declines the line
};

// An ASSERT here leaves this function alone, so after a failed case the loop in the test still
// goes on to the next one.
void check(const FormatCase& c) {
  SCOPED_TRACE(std::string(format_name(c.format)) + ": " + c.text);
  auto got = parse_structured(c.format, c.text);
  // Both sides must agree on acceptance before either is dereferenced. Past this line want holds a
  // value exactly when got does, so the one return below guards both.
  ASSERT_EQ(got.has_value(), c.want.has_value());
  if (!got) return;
  EXPECT_EQ(got->level, c.want->level);
  EXPECT_EQ(got->message, c.want->message);
  EXPECT_EQ(got->fields, c.want->fields);
}

// A line needs a message key and nothing but blanks around one object. The level key is used up
// even when its value names no level, as with true or 30.5, while a whole 30 reads as Info. Values
// that are not strings become text: null gives "null" and 91.50 gives "91.5". A number too large
// for a double, 1e400, makes the format decline the whole line.
TEST(StructuredFormats, Json) {
  const LogFormat J = LogFormat::Json;
  const FormatCase cases[] = {
      {J, R"({"level":"warn","msg":"disk low","ts":"2024-05-01T10:00:00Z","disk":"sda","pct":91.50})",
       Want{L::Warn, "disk low", {{"disk", "sda"}, {"pct", "91.5"}}}},
      // Keys are looked up in sorted order: "level" comes before "severity".
      {J, R"({"severity":"ERROR","message":"x","level":"info"})", Want{L::Info, "x", {{"severity", "ERROR"}}}},
      {J, R"({"lvl":30,"msg":"hi"})", Want{L::Info, "hi", {}}},
      {J, R"({"lvl":30.5,"msg":"hi"})", Want{L::Unrecognized, "hi", {}}},
      {J, R"({"level":true,"msg":"x"})", Want{L::Unrecognized, "x", {}}},
      {J, R"({"msg":null})", Want{L::Unrecognized, "null", {}}},
      {J, R"({"msg":"a","ctx":{"k":[1,2]}})", Want{L::Unrecognized, "a", {{"ctx", R"({"k":[1,2]})"}}}},
      {J, R"(  {"msg":"a"}  )", Want{L::Unrecognized, "a", {}}},
      {J, R"({"a":1})", std::nullopt},
      {J, "{}", std::nullopt},
      {J, R"({"msg":"a"} x)", std::nullopt},
      {J, R"({"msg":"a"}{"msg":"b"})", std::nullopt},
      {J, R"({"msg":"a",})", std::nullopt},
      {J, R"(["msg"])", std::nullopt},
      // Case of the key does not matter; the first matching key in sorted order wins and
      // other matching keys stay fields, as do time stamps under other names.
      {J, R"({"MSG":"upper","msg":"lower","Level":"error","when":"now","@timestamp":"t"})",
       Want{L::Error, "upper", {{"msg", "lower"}, {"when", "now"}}}},
      // Nested objects are written with sorted members, numbers in shortest form.
      {J, R"({"message":{"b":1.0,"a":"x"},"n":1e21,"m":-0.000001,"big":12345678901234567890})",
       Want{L::Unrecognized, R"({"a":"x","b":1.0})", {{"big", "12345678901234567890"}, {"m", "-1e-6"}, {"n", "1e21"}}}},
      // A number of 17 digits reads as the nearest double (not a neighbour of it).
      {J, R"({"msg":"x","v":0.88842031245570918})", Want{L::Unrecognized, "x", {{"v", "0.8884203124557092"}}}},
      // A repeated key keeps its last value.
      {J, R"({"msg":"first","msg":"second"})", Want{L::Unrecognized, "second", {}}},
      {J, R"({"msg":"x","v":1e400})", std::nullopt},
      {J, R"({"msg":"caf\u00e9 \"q\""})", Want{L::Unrecognized, "caf\u00e9 \"q\"", {}}},
  };
  for (const auto& c : cases) check(c);
}

// Three pairs without any known key are enough, two are not, but a single msg pair is. A bare
// word, an empty key or an open quote declines the whole line. Unlike Json, the first of a
// repeated key wins and the later one stays a field, so level=info level=warn gives Info plus a
// level field.
TEST(StructuredFormats, Logfmt) {
  const LogFormat F = LogFormat::Logfmt;
  const FormatCase cases[] = {
      {F, R"(level=info msg="hello world" user=bob)", Want{L::Info, "hello world", {{"user", "bob"}}}},
      {F, "a=1 b=2 c=3", Want{L::Unrecognized, "", {{"a", "1"}, {"b", "2"}, {"c", "3"}}}},
      {F, "a=1 b=2", std::nullopt},
      {F, "time=12:00 level=debug msg=hi", Want{L::Debug, "hi", {}}},
      {F, R"(level=info msg="unterminated)", std::nullopt},
      {F, "level=info hello", std::nullopt},
      {F, "=x level=info", std::nullopt},
      {F, R"(msg="say \"hi\"\tnow")", Want{L::Unrecognized, "say \"hi\"\tnow", {}}},
      {F, "level=info level=warn msg=a", Want{L::Info, "a", {{"level", "warn"}}}},
      {F, "msg=a msg=b", Want{L::Unrecognized, "a", {{"msg", "b"}}}},
      // An empty value, "=" and quotes inside an unquoted value, a quoted value run
      // straight into the next key, a tab inside a value.
      {F, R"(LEVEL=warn url=/a?b=c q=x"y msg="m"next=1 end=)",
       Want{L::Warn, "m", {{"url", "/a?b=c"}, {"q", "x\"y"}, {"next", "1"}, {"end", ""}}}},
      {F, "msg=a\tb c=d", Want{L::Unrecognized, "a\tb", {{"c", "d"}}}},
      {F, "severity=bogus text=x", Want{L::Unrecognized, "x", {}}},
      {F, "   ", std::nullopt},
  };
  for (const auto& c : cases) check(c);
}

// The syslog level comes from the priority modulo 8: 34 leaves 2 (Fatal), 13 leaves 5 (Info), 11
// leaves 3 (Error) and 999 leaves 7 (Debug). Header parts given as "-" add no field, and an empty
// progname is left out too. The Python format also takes the "I, [time #pid]" layout, where ANY
// names no level.
TEST(StructuredFormats, LayoutFormats) {
  const FormatCase cases[] = {
      {LogFormat::Glog, "I0501 10:00:00.123456    1 main.go:42] started  ",
       Want{L::Info, "started", {{"source", "main.go:42"}, {"thread", "1"}}}},
      {LogFormat::Glog, "E0501 10:00:00 77 pkg/x.go:9] boom", Want{L::Error, "boom", {{"source", "pkg/x.go:9"}, {"thread", "77"}}}},
      {LogFormat::Glog, "X0501 10:00:00 77 x.go:9] boom", std::nullopt},

      {LogFormat::Syslog, "<34>1 2024-05-01T10:00:00Z host app - ID47 - text",
       Want{L::Fatal, "text", {{"host", "host"}, {"app", "app"}}}},
      {LogFormat::Syslog, "<13>Mar  1 10:00:00 myhost sshd[42]: accepted",
       Want{L::Info, "accepted", {{"host", "myhost"}, {"app", "sshd"}, {"pid", "42"}}}},
      {LogFormat::Syslog, "Mar  1 10:00:00 myhost sshd[42]: accepted",
       Want{L::Unrecognized, "accepted", {{"host", "myhost"}, {"app", "sshd"}, {"pid", "42"}}}},
      // Only the severity bits count, also above 191; other digits are no priority.
      {LogFormat::Syslog, "<999>Mar  1 10:00:00 h a: x", Want{L::Debug, "x", {{"host", "h"}, {"app", "a"}}}},
      {LogFormat::Syslog, "<\u0661\u0663>Mar  1 10:00:00 h a: x", Want{L::Unrecognized, "x", {{"host", "h"}, {"app", "a"}}}},
      {LogFormat::Syslog, "<11>1 - - - - - - x", Want{L::Error, "x", {}}},

      {LogFormat::Python, "2024-05-01 10:00:00,123 - app.db - WARNING - slow query",
       Want{L::Warn, "slow query", {{"logger", "app.db"}}}},
      {LogFormat::Python, "2024-05-01 10:00:00,123 - app - CRITICAL - down", Want{L::Fatal, "down", {{"logger", "app"}}}},
      {LogFormat::Python, "[2024-05-01 10:00:00] INFO in app: hello", Want{L::Info, "hello", {{"logger", "app"}}}},
      {LogFormat::Python, "[2024-05-01T10:00:00Z] ERROR boom", Want{L::Error, "boom", {}}},
      {LogFormat::Python, "I, [2024-05-01T10:00:00.123 #7]  INFO -- app: hi",
       Want{L::Info, "hi", {{"pid", "7"}, {"progname", "app"}}}},
      {LogFormat::Python, "I, [2024-05-01T10:00:00.123 #7]  INFO -- : hi", Want{L::Info, "hi", {{"pid", "7"}}}},
      {LogFormat::Python, "A, [2024-05-01T10:00:00.123 #7]   ANY -- app: hi",
       Want{L::Unrecognized, "hi", {{"pid", "7"}, {"progname", "app"}}}},
      {LogFormat::Python, "2024-05-01T10:00:00Z WARNING careful", Want{L::Warn, "careful", {}}},
      {LogFormat::Python, "2024-05-01 10:00:00 INFO [main] App - x", Want{L::Info, "[main] App - x", {}}},
      {LogFormat::Python, "2024-05-01T10:00:00.123+02:00  INFO 1 --- [main] App : x", Want{L::Info, "1 --- [main] App : x", {}}},
      // A logback line is left to the logback format, even when Python is asked first.
      {LogFormat::Python, "2024-05-01 10:00:00.123 INFO [main] com.example.App - Started", std::nullopt},
      {LogFormat::Python, "just words", std::nullopt},
  };
  for (const auto& c : cases) check(c);
}

// Two declined lines here, one without a fraction of a second and one with a zone offset, are the
// same texts that the Python table accepts. A change to either parser has to keep both tables in
// step, or a line could be claimed twice or by neither. An empty thread in brackets stays a field
// with empty text.
TEST(StructuredFormats, Logback) {
  const LogFormat B = LogFormat::Logback;
  const FormatCase cases[] = {
      {B, "2024-05-01 10:00:00.123  INFO 1234 --- [           main] com.example.App   : Started App in 2.3 seconds",
       Want{L::Info, "Started App in 2.3 seconds", {{"logger", "com.example.App"}, {"thread", "main"}, {"pid", "1234"}}}},
      {B, "2024-05-01T10:00:00,123 WARN [worker-1] o.a.c.Foo - slow",
       Want{L::Warn, "slow", {{"logger", "o.a.c.Foo"}, {"thread", "worker-1"}}}},
      {B, "2024-05-01T10:00:00,123 WARN [worker-1] o.a.c.Foo \u2013 slow",
       Want{L::Warn, "slow", {{"logger", "o.a.c.Foo"}, {"thread", "worker-1"}}}},
      {B, "2024-05-01 10:00:00.123 ERROR [] App - failed", Want{L::Error, "failed", {{"logger", "App"}, {"thread", ""}}}},
      {B, "2024-05-01 10:00:00 INFO [main] App - x", std::nullopt},
      {B, "2024-05-01 10:00:00.123 info [main] App - x", std::nullopt},
      {B, "2024-05-01T10:00:00.123+02:00  INFO 1 --- [main] App : x", std::nullopt},
  };
  for (const auto& c : cases) check(c);
}

}  // namespace
}  // namespace tessaryn::log_stream
