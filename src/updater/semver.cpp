/*
 * Parses version text, orders two versions and counts the list entries above the running one.
 * parse_version peels the text from the back: build metadata after "+", then the pre-release after
 * "-", then three numbers. The helpers refuse malformed parts, and the ordering leans on that:
 * pre-release numbers arrive without leading zeros, so they can be compared as digit strings.
 */
#include "updater/semver.hpp"

#include <charconv>

namespace tessaryn::updater {

namespace {
bool numeric(std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos; }

// Accepts "0" but not "01", and gives none when the value does not fit the type.
std::optional<unsigned long long> number(std::string_view s) {
  if (!numeric(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  unsigned long long n = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return n;
}

// An empty part is refused, so "1.2.3-" and "1.2.3-a..b" are no versions. With pre set, leading
// zeros are refused too: "1.0.0-01" fails while "1.0.0+01" passes.
std::optional<std::vector<std::string>> identifiers(std::string_view s, bool pre) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (;;) {
    std::size_t dot = s.find('.', at);
    std::string_view id = s.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at);
    if (id.empty() || id.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") !=
                          std::string_view::npos)
      return std::nullopt;
    if (pre && numeric(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
    out.emplace_back(id);
    if (dot == std::string_view::npos) return out;
    at = dot + 1;
  }
}

int compare_ids(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    bool an = numeric(a[i]), bn = numeric(b[i]);
    if (an && bn) {
      // A longer digit string without leading zeros is the larger number, so "9" comes before
      // "10". Comparing text this way also works for numbers too big for any integer type.
      if (a[i].size() != b[i].size()) return a[i].size() < b[i].size() ? -1 : 1;
      if (int c = a[i].compare(b[i])) return c < 0 ? -1 : 1;
    } else if (an != bn) {
      // A numeric identifier ranks below one with letters: 1.0.0-1 comes before 1.0.0-alpha.
      return an ? -1 : 1;
    } else if (int c = a[i].compare(b[i])) {
      return c < 0 ? -1 : 1;
    }
  }
  // With all shared identifiers equal, the shorter list is lower: alpha comes before alpha.1.
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  Version v;
  // The "+" must be cut off first, because build metadata may hold hyphens: in "1.0.0+a-b" the
  // hyphen starts no pre-release.
  std::size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    auto build = identifiers(text.substr(plus + 1), false);
    if (!build) return std::nullopt;
    v.build = std::move(*build);
    text = text.substr(0, plus);
  }
  std::size_t dash = text.find('-');
  if (dash != std::string_view::npos) {
    auto pre = identifiers(text.substr(dash + 1), true);
    if (!pre) return std::nullopt;
    v.pre = std::move(*pre);
    text = text.substr(0, dash);
  }
  std::size_t d1 = text.find('.'), d2 = d1 == std::string_view::npos ? d1 : text.find('.', d1 + 1);
  if (d2 == std::string_view::npos) return std::nullopt;
  auto ma = number(text.substr(0, d1)), mi = number(text.substr(d1 + 1, d2 - d1 - 1)), pa = number(text.substr(d2 + 1));
  if (!ma || !mi || !pa) return std::nullopt;
  v.major = *ma;
  v.minor = *mi;
  v.patch = *pa;
  return v;
}

int compare(const Version& a, const Version& b) {
  for (auto [x, y] : {std::pair{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}})
    if (x != y) return x < y ? -1 : 1;
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? 1 : -1;
  if (int c = compare_ids(a.pre, b.pre)) return c;
  // Semantic Versioning leaves build metadata out of precedence; here it breaks the tie, so
  // 1.0.0+1 is above 1.0.0.
  return compare_ids(a.build, b.build);
}

std::optional<unsigned> count_newer(const json::value& list, const Version& running) {
  const json::array* entries = list.if_array();
  if (!entries) return std::nullopt;
  unsigned count = 0;
  for (const auto& e : *entries) {
    const json::object* o = e.if_object();
    const json::value* v = o ? o->if_contains("version") : nullptr;
    // An entry without a "version" string voids the whole list, whereas a string that does not
    // parse is passed over below.
    if (!v || !v->is_string()) return std::nullopt;
    std::string_view text = v->get_string();
    while (text.starts_with('v')) text.remove_prefix(1);
    if (auto parsed = parse_version(text); parsed && compare(*parsed, running) > 0) ++count;
  }
  return count;
}

}  // namespace tessaryn::updater
