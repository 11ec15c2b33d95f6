#pragma once
// Masks tokens, keys and client secrets in the output of sign-in tools and
// credential plugins before it leaves the native side.
#include <string>
#include <string_view>

namespace tessaryn {

// Masks every secret of the text (private-key blocks, JSON Web Tokens, OAuth
// access tokens, bearer credentials, token and secret assignments).
std::string redact_secrets(std::string_view text);

// Masks one line of a stream; in_key carries an open private-key block from
// line to line (false at the start of the stream).
std::string redact_line(bool& in_key, std::string_view line);

}  // namespace tessaryn
