#pragma once
// The release feed: 204 when there is nothing to offer, or 200 with
// {"version", "notes"?, "pub_date"?, "platforms": {"linux-x86_64": {"url", "signature"}}}.
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.hpp"
#include "updater/semver.hpp"

namespace tessaryn::updater {

inline constexpr std::string_view kPlatform = "linux-x86_64";

struct FeedUpdate {
  std::string version;
  std::optional<std::string> date;   // RFC 3339 as the update offers it
  std::optional<std::string> notes;  // plain text
  std::string url;
  std::string signature;  // base64 of the minisign signature file
};

// None when the feed offers nothing above the running version.
Expected<std::optional<FeedUpdate>, std::string> read_feed(unsigned status, std::string_view body,
                                                           const Version& running);

// An RFC 3339 date and time in its shortest form: fractional seconds only when
// not zero (trailing zeros dropped, at most nine digits), "Z" for a zero offset.
std::optional<std::string> normalise_rfc3339(std::string_view text);

}  // namespace tessaryn::updater
