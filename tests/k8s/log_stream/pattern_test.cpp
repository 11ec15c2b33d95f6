/*
 * Checks the patterns of the log parsers against sample lines: whether a line matches, what its
 * groups hold, and which piece a search finds. Two tables pair a function that returns a pattern
 * with a text and the expected outcome, and a loop under each table calls the function and
 * compares. An absent group is kept apart from a group that matched empty text. The last test
 * calls translate_pattern directly and looks at the rewritten pattern text, or at the panic for
 * input it refuses.
 */
#include "k8s/log_stream/parser/pattern.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/panic.hpp"
#include "k8s/log_stream/line.hpp"
#include "k8s/log_stream/parser/glog.hpp"
#include "k8s/log_stream/parser/logback.hpp"
#include "k8s/log_stream/parser/plain.hpp"
#include "k8s/log_stream/parser/python.hpp"
#include "k8s/log_stream/parser/syslog.hpp"

namespace tessaryn::log_stream {
namespace {

using Groups = std::vector<std::optional<std::string>>;  // groups from 1; nullopt: absent
// Stands for a group that took no part in the match, unlike "". The case "rfc3164 empty message"
// expects both: no pid in group 5 and an empty text in group 6.
const std::optional<std::string> kAbsent;

// The pattern is named by the function that returns it, so the table can be built without touching
// a pattern; the loop makes the call. Groups beyond the end of the expected list are not compared.
struct MatchCase {
  const char* name;
  const Pattern& (*re)();
  std::string text;
  std::optional<Groups> groups;  // nullopt: no match
};

// Many matching samples stand beside a near miss that differs in one detail, such as a time stamp
// with nothing behind it, a fraction of seven digits or a level in lower case. When a pattern
// changes, keep such pairs together, since the miss shows where the match has to stop.
TEST(LogPatterns, MatchingWithGroups) {
  const MatchCase cases[] = {
      {"timestamp Z", line_timestamp_re, "2024-05-01T10:00:00Z x", Groups{"2024-05-01T10:00:00Z"}},
      {"timestamp offset", line_timestamp_re, "2024-05-01T10:00:00.5+02:00 x", Groups{"2024-05-01T10:00:00.5+02:00"}},
      {"timestamp blank for T", line_timestamp_re, "2024-05-01 10:00:00Z x", std::nullopt},
      {"timestamp no zone", line_timestamp_re, "2024-05-01T10:00:00 x", std::nullopt},
      {"timestamp nothing behind", line_timestamp_re, "2024-05-01T10:00:00Z", std::nullopt},
      // \d and \s are Unicode classes: other scripts' digits, any white space.
      {"timestamp other digits", line_timestamp_re, "\u0662\u0660\u0662\u0664-05-01T10:00:00Z x",
       Groups{"\u0662\u0660\u0662\u0664-05-01T10:00:00Z"}},
      {"timestamp no-break space", line_timestamp_re, "2024-05-01T10:00:00Z\u00a0x", Groups{"2024-05-01T10:00:00Z"}},

      {"plain bracketed", plain_level_re, "  [ warn ] - disk", Groups{"disk"}},
      {"plain angle", plain_level_re, "<INFO>: up", Groups{"up"}},
      {"plain bar", plain_level_re, "ERROR | boom", Groups{"boom"}},
      {"plain lower word", plain_level_re, "Error: boom", std::nullopt},
      {"plain no separator", plain_level_re, "INFO", std::nullopt},
      {"plain longest word first", plain_level_re, "WARNING: x", Groups{"x"}},
      {"plain one line only", plain_level_re, "ERROR: a\nb", std::nullopt},

      {"glog", glog_re, "I0501 10:00:00.123456    1 main.go:42] started",
       Groups{"I", "0501", "10:00:00.123456", "1", "main.go:42", " started"}},
      {"glog no file line", glog_re, "I0501 10:00:00.123456    1 main.go] started", std::nullopt},

      {"rfc3164", syslog_rfc3164_re, "Mar  1 10:00:00 host app[42]: text",
       Groups{kAbsent, "Mar  1 10:00:00", "host", "app", "42", "text"}},
      {"rfc3164 no pid", syslog_rfc3164_re, "Mar  1 10:00:00 host app: text",
       Groups{kAbsent, "Mar  1 10:00:00", "host", "app", kAbsent, "text"}},
      {"rfc3164 priority", syslog_rfc3164_re, "<13>Mar  1 10:00:00 host app[42]: text",
       Groups{"13", "Mar  1 10:00:00", "host", "app", "42", "text"}},
      {"rfc3164 empty message", syslog_rfc3164_re, "Mar  1 10:00:00 host app:", Groups{kAbsent, "Mar  1 10:00:00", "host", "app", kAbsent, ""}},
      {"rfc5424 nil data", syslog_rfc5424_re, "<34>1 2024-05-01T10:00:00Z host app 99 ID47 - text",
       Groups{"34", "2024-05-01T10:00:00Z", "host", "app", "99", "ID47", "text"}},
      {"rfc5424 structured data", syslog_rfc5424_re, "<34>1 2024-05-01T10:00:00Z host app 99 ID47 [a b=c] text",
       Groups{"34", "2024-05-01T10:00:00Z", "host", "app", "99", "ID47", "text"}},
      // \S stops at any Unicode white space, here an ideographic space.
      {"rfc5424 wide space", syslog_rfc5424_re, "<34>1 2024-05-01T10:00:00Z host\u3000x app 99 ID47 - text", std::nullopt},

      {"ruby", ruby_logger_re, "I, [2024-05-01T10:00:00.123 #7]  INFO -- app: hi", Groups{"7", "INFO", "app", "hi"}},
      {"ruby no progname", ruby_logger_re, "I, [2024-05-01T10:00:00.123 #7]  INFO -- : hi", Groups{"7", "INFO", "", "hi"}},
      {"python", python_re, "2024-05-01 10:00:00,123 - app.db - WARNING - slow query", Groups{"app.db", "WARNING", "slow query"}},
      {"python fraction too long", python_re, "2024-05-01 10:00:00,1234567 - app.db - INFO - x", std::nullopt},
      {"bracketed logger", bracketed_timestamp_level_re, "[2024-05-01 10:00:00] INFO in app: hello", Groups{"INFO", "app", "hello"}},
      {"bracketed no logger", bracketed_timestamp_level_re, "[2024-05-01T10:00:00Z] ERROR boom", Groups{"ERROR", kAbsent, "boom"}},
      // \w takes letters of any script, so a logger name with an accent is a logger.
      {"bracketed unicode logger", bracketed_timestamp_level_re, "[2024-05-01 10:00:00] INFO in caf\u00e9.views: hi",
       Groups{"INFO", "caf\u00e9.views", "hi"}},
      {"timestamp level longest word", timestamp_level_re, "2024-05-01T10:00:00Z WARNING careful", Groups{"WARNING", "careful"}},
      {"spring boot", spring_boot_re, "2024-05-01 10:00:00.123  INFO 1234 --- [           main] com.example.App   : Started",
       Groups{"INFO", "1234", "           main", "com.example.App", "Started"}},
      {"logback en dash", logback_re, "2024-05-01T10:00:00,123 WARN [worker-1] o.a.c.Foo \u2013 slow",
       Groups{"WARN", "worker-1", "o.a.c.Foo", "slow"}},
      {"logback lower level", logback_re, "2024-05-01 10:00:00.123 info [main] App - x", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = c.re().match(c.text);
    // Compares match against no match first. Past this line both sides agree, so a present m means
    // that c.groups can be dereferenced too.
    ASSERT_EQ(m.has_value(), c.groups.has_value());
    if (!m) continue;
    for (size_t i = 0; i < c.groups->size(); ++i) {
      // The list starts at group 1, so index 3 of the "glog" case is group 4, the "1" before the
      // file name.
      int g = static_cast<int>(i + 1);
      const auto& want = (*c.groups)[i];
      // Presence is compared on its own, and the text is read only for a group that should be
      // there.
      EXPECT_EQ(m->has(g), want.has_value()) << "group " << g;
      if (want) {
        EXPECT_EQ((*m)[g], *want) << "group " << g;
      }
    }
  }
}

// Here a pattern may hit anywhere in the text, and the result is the piece it covered. "[WaRnInG]"
// gives "WaRnInG", so case is ignored but the spelling is kept, and "<information>" gives only its
// first four letters.
TEST(LogPatterns, Finding) {
  const std::tuple<const Pattern& (*)(), std::string, std::optional<std::string>> cases[] = {
      {bracketed_level_re, "x ( Debug ) y", "( Debug )"},
      {bracketed_level_re, "a [NOTICE] b", "[NOTICE]"},
      {bracketed_level_re, "<info> x", std::nullopt},
      {level_word_re, "[WaRnInG]", "WaRnInG"},
      {level_word_re, "<information>", "info"},
      {level_word_re, "nothing here", std::nullopt},
  };
  for (const auto& [re, text, want] : cases) {
    auto got = re().find(text);
    // Copies the found piece into an optional string, so that finding nothing compares equal to an
    // expected nullopt.
    EXPECT_EQ(got ? std::optional<std::string>(std::string(*got)) : std::nullopt, want) << text;
  }
}

// A pattern that can't be carried over has to panic instead of coming back as text with another
// meaning.
TEST(LogPatterns, TranslationRefusesWhatItCannotKeep) {
  // A negated class that contains \S is refused.
  EXPECT_THROW(translate_pattern(R"([^\S\n])"), Panic);
  EXPECT_THROW(translate_pattern("[abc"), Panic);
  // A "]" first in a class is a member; verbose white space inside a class stays.
  EXPECT_EQ(translate_pattern("(?x) a [] ] b # note\n c"), "a[] ]bc");
}

}  // namespace
}  // namespace tessaryn::log_stream
