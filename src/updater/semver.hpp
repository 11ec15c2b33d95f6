#pragma once
// Versions under Semantic Versioning 2.0.0 and their order.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

namespace tessaryn::updater {

struct Version {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;    // pre-release identifiers
  std::vector<std::string> build;  // build metadata identifiers
};

// Major, minor and patch are required; none for any other text.
std::optional<Version> parse_version(std::string_view text);
// Negative, zero or positive: numbers, then pre-release (none is higher), then build metadata.
int compare(const Version& a, const Version& b);

// How many entries of a published-versions list ([{"version": ...}, ...])
// are above the running version; a leading "v" is dropped and an entry that
// is no version is skipped. None when the list is no such array.
std::optional<unsigned> count_newer(const json::value& list, const Version& running);

}  // namespace tessaryn::updater
