/*
 * Replaces credentials in text with *** by running RE2 patterns over it in a fixed order. Whole
 * texts go through redact_secrets. Streamed lines go through redact_line, which cuts out key
 * blocks that span lines and hands the remainder to redact_secrets.
 */
#include "k8s/signin/redact.hpp"

#include <re2/re2.h>

namespace tessaryn {

namespace {
struct Patterns {
  RE2 key_begin{R"(-----BEGIN [A-Z ]*PRIVATE KEY-----)"};
  RE2 key_end{R"(-----END [A-Z ]*PRIVATE KEY-----)"};
  RE2 key_block{R"((?s)-----BEGIN [A-Z ]*PRIVATE KEY-----.*?-----END [A-Z ]*PRIVATE KEY-----)"};
  RE2 jwt{R"(eyJ[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]*)"};
  RE2 google_token{R"(ya29\.[A-Za-z0-9_-]+)"};
  RE2 bearer{R"((?i)(bearer\s+)[A-Za-z0-9._~+/=-]+)"};
  RE2 assignment{R"((?i)((?:access_token|id_token|refresh_token|client_secret)["']?\s*[=:]\s*["']?)[^\s"'&,}]+)"};
};

const Patterns& patterns() {
  // Compiled once, on the first call; later calls share the same patterns.
  static const Patterns p;
  return p;
}
}  // namespace

std::string redact_secrets(std::string_view text) {
  const auto& p = patterns();
  std::string out(text);
  RE2::GlobalReplace(&out, p.key_block, "***");
  RE2::GlobalReplace(&out, p.jwt, "***");
  RE2::GlobalReplace(&out, p.google_token, "***");
  // The captured prefix is put back, so "Bearer abc" becomes "Bearer ***".
  RE2::GlobalReplace(&out, p.bearer, "\\1***");
  RE2::GlobalReplace(&out, p.assignment, "\\1***");
  return out;
}

// With in_key false, "a", a BEGIN marker and "b" yield "a***" and set in_key; a next line of "c",
// an END marker and "d" yields "d" and clears it.
std::string redact_line(bool& in_key, std::string_view line) {
  const auto& p = patterns();
  std::string out;
  re2::StringPiece rest(line.data(), line.size());
  for (;;) {
    re2::StringPiece marker;
    if (in_key) {
      if (!p.key_end.Match(rest, 0, rest.size(), RE2::UNANCHORED, &marker, 1)) break;
      in_key = false;
      rest.remove_prefix(static_cast<size_t>(marker.data() - rest.data()) + marker.size());
    } else {
      if (!p.key_begin.Match(rest, 0, rest.size(), RE2::UNANCHORED, &marker, 1)) {
        out.append(rest.data(), rest.size());
        break;
      }
      out.append(rest.data(), static_cast<size_t>(marker.data() - rest.data()));
      out += "***";
      in_key = true;
      rest.remove_prefix(static_cast<size_t>(marker.data() - rest.data()) + marker.size());
    }
  }
  return redact_secrets(out);
}

}  // namespace tessaryn
