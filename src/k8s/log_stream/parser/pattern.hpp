#pragma once
// The log format patterns are written in Perl syntax with Unicode-aware \d, \s,
// \S and \w and, for one of them, verbose mode. RE2 reads \d, \s and \w as ASCII
// classes and knows no verbose mode, so each text is translated before it is
// compiled: the classes become their Unicode sets and the insignificant white
// space of a verbose pattern is dropped. Matching keeps its meaning: leftmost-first
// alternation, ^ and $ at the ends of the whole text, "." short of a line feed.
//
// Most log lines are pure ASCII. On such a text the Unicode classes match exactly
// what their ASCII parts match, and so do case-insensitive letters, so each
// pattern is also compiled with ASCII classes and that program runs on ASCII
// texts: it extracts groups several times faster.
#include <re2/re2.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tessaryn::log_stream {

enum class ClassSet { Unicode, Ascii };

// The RE2 text for a Perl-style pattern, with \d, \s and \w as Unicode sets or
// as the ASCII part of those sets. A construct that has no RE2 equivalent here
// (a negated class escape inside brackets, an unclosed class) panics: the
// pattern texts are constants of the program.
std::string translate_pattern(std::string_view perl, ClassSet classes = ClassSet::Unicode);

bool is_ascii(std::string_view text);

// The groups of one match; group 0 is the whole match. A group that took no part
// in the match is absent, which differs from a group that matched empty text.
class Groups {
 public:
  static constexpr int kMax = 10;
  bool has(int i) const { return groups_[static_cast<size_t>(i)].data() != nullptr; }
  std::string_view operator[](int i) const {
    const auto& g = groups_[static_cast<size_t>(i)];
    return {g.data(), g.size()};
  }
  re2::StringPiece* data() { return groups_.data(); }

 private:
  std::array<re2::StringPiece, kMax> groups_{};
};

// One compiled pattern, built once and then shared read-only by every thread.
class Pattern {
 public:
  explicit Pattern(std::string_view perl);
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  // Matching with groups from the start of the text (the anchored patterns
  // begin with ^ themselves).
  std::optional<Groups> match(std::string_view text) const;
  // The first match anywhere in the text.
  std::optional<std::string_view> find(std::string_view text) const;

  // The program that runs on this text.
  const RE2& program_for(std::string_view text) const { return is_ascii(text) ? ascii_ : unicode_; }

 private:
  RE2 unicode_;
  RE2 ascii_;
  int groups_;
};

}  // namespace tessaryn::log_stream
