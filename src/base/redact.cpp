#include "base/redact.hpp"

#include <re2/re2.h>

namespace tessaryn {

namespace {
constexpr std::string_view kCodeMask = "********";

std::string named(std::string_view quote, std::string_view value) {
  constexpr std::string_view names =
      R"((?i)((?:access_token|id_token|refresh_token|token|client[_-]secret|password|aws_secret_access_key|x-api-key)["']?\s*[=:]\s*)";
  return std::string(names) + std::string(quote) + ")" + std::string(value);
}

struct Patterns {
  RE2 key_begin{R"(-----BEGIN [A-Z ]*PRIVATE KEY-----)"};
  RE2 key_end{R"(-----END [A-Z ]*PRIVATE KEY-----)"};
  RE2 key_block{R"((?s)-----BEGIN [A-Z ]*PRIVATE KEY-----.*?-----END [A-Z ]*PRIVATE KEY-----)"};
  RE2 jwt{R"(eyJ[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]*)"};
  RE2 google_token{R"(ya29\.[A-Za-z0-9_-]+)"};
  RE2 bearer{R"((?i)(bearer\s+)[A-Za-z0-9._~+/=-]+)"};
  // A named secret: "name: value", "name=value", "\"name\": \"value\"". The
  // first group keeps the name, the separator and an opening quote; a quoted
  // value is masked up to its closing quote, blanks included.
  RE2 assignment_double{named("\"", R"((?:[^"\\\n]|\\.)+)")};
  RE2 assignment_single{named("'", R"([^'\n]+)")};
  RE2 assignment{named("", R"([^\s"'&,}]+)")};
  // Device codes of a browser sign-in, in a prompt or in a link. Log records
  // carry line breaks as the two characters "\n": they count as white space.
  RE2 device_code{
      R"((?i)((?:enter the code:?(?:\s|\\[nrt])+|enter the following code when asked in your browser:(?:\s|\\[nrt])*))[A-Za-z0-9-]+|(user_code=)[^\s&#"'\\]+)"};
};

const Patterns& patterns() {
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
  RE2::GlobalReplace(&out, p.bearer, "\\1***");
  RE2::GlobalReplace(&out, p.assignment_double, "\\1***");
  RE2::GlobalReplace(&out, p.assignment_single, "\\1***");
  RE2::GlobalReplace(&out, p.assignment, "\\1***");
  return out;
}

std::string mask_device_codes(std::string_view text) {
  std::string out(text);
  RE2::GlobalReplace(&out, patterns().device_code, "\\1\\2" + std::string(kCodeMask));
  return out;
}

std::string redact_for_record(std::string_view text) { return mask_device_codes(redact_secrets(text)); }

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
