/*
 * Translates Perl-style patterns for RE2 and runs them on log lines. The Pattern constructor
 * translates and compiles each text twice, with Unicode and with ASCII classes, and panics if
 * either fails. match and find then let program_for choose the program by scanning the text with
 * is_ascii. Their results are views into the searched text, so that text must outlive them.
 */
#include "k8s/log_stream/parser/pattern.hpp"

#include <cstdint>
#include <cstring>

#include "base/panic.hpp"

namespace tessaryn::log_stream {

namespace {

// Unicode White_Space.
constexpr std::string_view kSpaceSet =
    R"(\x{9}-\x{D}\x{20}\x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000})";
// Unicode word characters: Alphabetic (letters, letter numbers and the
// alphabetic symbols outside the letter categories), marks, decimal digits,
// connector punctuation and the join controls.
constexpr std::string_view kWordSet =
    R"(\p{L}\p{Nl}\p{M}\p{Nd}\p{Pc}\x{200C}\x{200D}\x{24B6}-\x{24E9}\x{1F130}-\x{1F149}\x{1F150}-\x{1F169}\x{1F170}-\x{1F189})";
constexpr std::string_view kDigitSet = R"(\p{Nd})";
// The ASCII members of those three sets.
constexpr std::string_view kAsciiSpaceSet = R"(\x{9}-\x{D}\x{20})";
constexpr std::string_view kAsciiWordSet = R"(0-9A-Za-z_)";
constexpr std::string_view kAsciiDigitSet = R"(0-9)";

// UTF-8 makes "." and negated classes take whole characters, not bytes. RE2's own error log is off
// because the Pattern constructor reports failures itself.
RE2::Options pattern_options() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingUTF8);
  o.set_longest_match(false);
  o.set_log_errors(false);
  return o;
}

bool is_verbose_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

bool is_ascii(std::string_view text) {
  const char* p = text.data();
  size_t n = text.size();
  std::uint64_t bits = 0;
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t word;
    // The text may start at any address, and memcpy reads eight bytes without needing alignment.
    std::memcpy(&word, p, 8);
    bits |= word;
  }
  for (; n > 0; ++p, --n) bits |= static_cast<unsigned char>(*p);
  // Every byte of a non-ASCII UTF-8 character has its top bit set, and the mask tests that bit in
  // all eight positions, so byte order does not matter. Empty text leaves the bits at zero and
  // counts as ASCII.
  return (bits & 0x8080808080808080ULL) == 0;
}

std::string translate_pattern(std::string_view perl, ClassSet classes) {
  bool ascii = classes == ClassSet::Ascii;
  const std::string_view digit = ascii ? kAsciiDigitSet : kDigitSet;
  const std::string_view space = ascii ? kAsciiSpaceSet : kSpaceSet;
  const std::string_view word = ascii ? kAsciiWordSet : kWordSet;
  bool verbose = false;
  // The flag counts only at the very start and is removed, since RE2 would reject it.
  if (perl.substr(0, 4) == "(?x)") {
    verbose = true;
    perl.remove_prefix(4);
  }
  std::string out;
  out.reserve(perl.size() * 2);
  bool in_class = false;
  for (size_t i = 0; i < perl.size(); ++i) {
    char c = perl[i];
    if (c == '\\') {
      if (i + 1 >= perl.size()) panic("log pattern ends in a backslash");
      char e = perl[++i];
      std::string_view set;
      bool negated = false;
      switch (e) {
        case 'd': set = digit; break;
        case 's': set = space; break;
        case 'w': set = word; break;
        case 'D': set = digit; negated = true; break;
        case 'S': set = space; negated = true; break;
        case 'W': set = word; negated = true; break;
        // Other escapes are copied together with their character, so "\[" opens no class and an
        // escaped blank survives verbose mode.
        default:
          out += '\\';
          out += e;
          continue;
      }
      // The sets carry no brackets of their own, so they can join an open class: with ASCII sets
      // "[\w.]" becomes "[0-9A-Za-z_.]", while a lone "\d" becomes "[0-9]".
      if (in_class) {
        // A complement cannot be written by adding ranges to the open class.
        if (negated) panic("log pattern has a negated class escape inside brackets");
        out += set;
      } else {
        out += negated ? "[^" : "[";
        out += set;
        out += ']';
      }
      continue;
    }
    // This comes before the verbose checks because blanks and "#" inside brackets are members even
    // in verbose mode.
    if (in_class) {
      out += c;
      if (c == ']') in_class = false;
      continue;
    }
    if (c == '[') {
      in_class = true;
      out += c;
      // A "]" right after "[" or "[^" is a member, not the end.
      if (i + 1 < perl.size() && perl[i + 1] == '^') out += perl[++i];
      if (i + 1 < perl.size() && perl[i + 1] == ']') out += perl[++i];
      continue;
    }
    if (verbose && is_verbose_space(c)) continue;
    // Stops in front of the line feed, which the next round drops as white space.
    if (verbose && c == '#') {
      while (i + 1 < perl.size() && perl[i + 1] != '\n') ++i;
      continue;
    }
    out += c;
  }
  if (in_class) panic("log pattern has an unclosed class");
  return out;
}

Pattern::Pattern(std::string_view perl)
    : unicode_(translate_pattern(perl, ClassSet::Unicode), pattern_options()),
      ascii_(translate_pattern(perl, ClassSet::Ascii), pattern_options()) {
  if (!unicode_.ok()) panic("log pattern does not compile: " + unicode_.error());
  if (!ascii_.ok()) panic("log pattern does not compile: " + ascii_.error());
  // RE2 does not count the whole match, hence the added one. Both programs have the same groups,
  // as the translation changes only classes and white space, so one count serves both.
  groups_ = unicode_.NumberOfCapturingGroups() + 1;
  // match lets RE2 fill this many entries of the Groups array, so a larger count would write past
  // its end. At most nine capturing groups fit.
  if (groups_ > Groups::kMax) panic("log pattern has too many groups");
}

namespace {
// Never a null pointer, so that an empty group of an empty text is not taken for an absent one.
re2::StringPiece piece(std::string_view text) { return {text.empty() ? "" : text.data(), text.size()}; }
}  // namespace

std::optional<Groups> Pattern::match(std::string_view text) const {
  Groups g;
  // RE2 gives a group that took no part a null pointer, which is what Groups::has tests.
  if (!program_for(text).Match(piece(text), 0, text.size(), RE2::ANCHOR_START, g.data(), groups_))
    return std::nullopt;
  return g;
}

std::optional<std::string_view> Pattern::find(std::string_view text) const {
  re2::StringPiece m;
  // Only the whole match is requested, which spares RE2 the work of finding the inner groups.
  if (!program_for(text).Match(piece(text), 0, text.size(), RE2::UNANCHORED, &m, 1))
    return std::nullopt;
  return std::string_view(m.data(), m.size());
}

}  // namespace tessaryn::log_stream
