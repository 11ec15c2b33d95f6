#pragma once
// Masks tokens, keys and client secrets in the output of sign-in tools and
// credential plugins before it leaves the native side.
#include <string>
#include <string_view>

namespace tessaryn {

// Masks every secret of the text (private-key blocks, JSON Web Tokens, OAuth
// access tokens, bearer credentials, token and secret assignments). The device
// code of a browser sign-in stays: the user reads it to finish the sign-in.
std::string redact_secrets(std::string_view text);

// Masks device codes (a prompt's "enter the code ...", a link's "user_code=...")
// in text that leaves the screen: log records and error reports.
std::string mask_device_codes(std::string_view text);

// redact_secrets and mask_device_codes: for text that leaves the screen.
std::string redact_for_record(std::string_view text);

// Masks one line of a stream; in_key carries an open private-key block from
// line to line (false at the start of the stream).
std::string redact_line(bool& in_key, std::string_view line);

}  // namespace tessaryn
