/*
 * Tests names against two DNS grammars built on one label check, and turns a mismatch into a
 * thrown CommandFailure, so a caller goes on only with a value that passed.
 */
#include "k8s/cli_names.hpp"

#include <fmt/format.h>

#include "command/command_error.hpp"

namespace tessaryn {

namespace {
bool lower_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// One label: [a-z0-9]([-a-z0-9]*[a-z0-9])?
bool is_label(std::string_view s) {
  if (s.empty() || !lower_alnum(s.front()) || !lower_alnum(s.back())) return false;
  for (char c : s)
    if (!lower_alnum(c) && c != '-') return false;
  return true;
}

[[noreturn]] void refuse(std::string_view field, std::string_view value) {
  throw CommandFailure({400, fmt::format("Invalid {} '{}'", field, value), false});
}
}  // namespace

bool is_dns1123_subdomain(std::string_view s) {
  if (s.empty() || s.size() > 253) return false;
  for (size_t start = 0;;) {
    auto dot = s.find('.', start);
    // "a..b" and "a." each yield an empty label, which is_label refuses, so stray dots need no
    // test of their own.
    if (!is_label(s.substr(start, dot == std::string_view::npos ? dot : dot - start))) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

bool is_dns1035_label(std::string_view s) {
  // is_label must run before front(), which is undefined on an empty string; it refuses that case
  // first.
  return s.size() <= 63 && is_label(s) && s.front() >= 'a' && s.front() <= 'z';
}

void require_dns1123_subdomain(std::string_view field, std::string_view value) {
  if (!is_dns1123_subdomain(value)) refuse(field, value);
}

void require_dns1035_label(std::string_view field, std::string_view value) {
  if (!is_dns1035_label(value)) refuse(field, value);
}

}  // namespace tessaryn
