#pragma once
// Checks of the names a command places as positional words on a kubectl or
// helm command line. A word there that starts with "-" is read as an option:
// a node named "--server=https://elsewhere" would send the context's
// credentials to another server. Object names and kinds have a fixed grammar,
// so a word outside it is refused before anything runs.
#include <string_view>

namespace tessaryn {

// Dot-separated labels of lower-case letters, digits and '-', each starting and
// ending with a letter or digit; at most 253 bytes in all (the names of most
// objects: nodes, pods, workloads, releases).
bool is_dns1123_subdomain(std::string_view s);

// Lower-case letters, digits and '-', starting with a letter and ending with a
// letter or digit; at most 63 bytes (a resource kind, lower-cased).
bool is_dns1035_label(std::string_view s);

// Throw CommandFailure {400, "Invalid {field} '{value}'", log false} when the
// value is not of the grammar. field is e.g. "name", "node name", "kind".
void require_dns1123_subdomain(std::string_view field, std::string_view value);
void require_dns1035_label(std::string_view field, std::string_view value);

}  // namespace tessaryn
