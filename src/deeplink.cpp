/*
 * Takes a link from raw text to a window: split_link cuts it into parts, decide_deep_link turns
 * the parts into an action with a text, and handle_deep_link logs or opens accordingly. Deciding
 * has no side effects; the log and the window belong to the last step. A second launch filters its
 * arguments down to links and then takes the same path.
 */
#include "deeplink.hpp"

#include <fmt/format.h>

#include "base/log_target.hpp"
#include "base/logging.hpp"
#include "base/text.hpp"
#include "platform/net/encode.hpp"
#include "window.hpp"
#include "window_path.hpp"

namespace tessaryn {

namespace {
constexpr std::string_view kScheme = "tessaryn";

bool is_scheme_char(char c, bool first) {
  bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return alpha;
  return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Leading slashes go, but later empty segments stay: "/explore/c//v1" gives "explore", "c", "" and
// "v1". An empty path gives one empty segment. The views point into the caller's text, which must
// outlive them.
std::vector<std::string_view> split_segments(std::string_view path) {
  while (path.starts_with('/')) path.remove_prefix(1);
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    std::size_t slash = path.find('/', start);
    out.push_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}
}  // namespace

std::optional<LinkParts> split_link(std::string_view url) {
  std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  for (std::size_t i = 0; i < colon; ++i)
    if (!is_scheme_char(url[i], i == 0)) return std::nullopt;
  LinkParts parts;
  parts.scheme = std::string(url.substr(0, colon));
  std::string_view rest = url.substr(colon + 1);
  // The fragment goes first, so that a "/" or "?" behind the "#" is not taken for the start of a
  // path or query.
  if (std::size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    // The host may end at a query without a path: "//new_window?a=1" gives the host "new_window",
    // an empty path and the query "a=1".
    std::size_t end = rest.find_first_of("/?");
    parts.host = std::string(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  }
  std::size_t question = rest.find('?');
  parts.path = std::string(rest.substr(0, question));
  if (question != std::string_view::npos) parts.query = std::string(rest.substr(question + 1));
  return parts;
}

bool is_deep_link(std::string_view url) {
  auto parts = split_link(url);
  return parts && iequals_ascii(parts->scheme, kScheme);
}

LinkDecision decide_deep_link(std::string_view url) {
  auto parts = split_link(url);
  if (!parts || !iequals_ascii(parts->scheme, kScheme)) return {};
  std::string host = parts->host.value_or("");
  // Unlike the scheme, the host is compared with case, so "New_Window" counts as unknown.
  if (host != "new_window") return {LinkAction::Unknown, host};
  std::vector<std::string_view> seg = split_segments(parts->path);
  std::string window;
  // For "/explore/ctx/kube/v1/Pod" the segments from index 3 on form the tab path, giving
  // "/explore/ctx?namespaces=kube&path=/v1/Pod". With "_" in place of "kube" the namespaces
  // parameter is left out. Fewer than four segments fall through to the plain path below.
  if (seg.size() >= 4 && seg[0] == "explore") {
    // The tab path with its query becomes one query value, so that the
    // explorer reads back what the link held: an encoded "/" inside a
    // segment stays inside it, and "?tab=..." stays with the tab path.
    std::string rest;
    for (std::size_t i = 3; i < seg.size(); ++i) {
      if (i > 3) rest += '/';
      rest += net::encode_query_value(seg[i]);
    }
    if (parts->query) rest += net::encode_query_value("?" + *parts->query);
    window = seg[2] == "_" ? fmt::format("/explore/{}?path=/{}", seg[1], rest)
                           : fmt::format("/explore/{}?namespaces={}&path=/{}", seg[1], seg[2], rest);
  } else {
    window = parts->path;
    if (parts->query) window += "?" + *parts->query;
  }
  // The window must stay on the application's origin.
  if (path_leaves_app(window)) return {LinkAction::Refused, window};
  return {LinkAction::Open, std::move(window)};
}

void handle_deep_link(const std::shared_ptr<AppHandle>& app, const std::vector<std::string>& urls) {
  if (urls.empty()) return;
  LinkDecision d = decide_deep_link(urls.front());
  switch (d.action) {
    case LinkAction::Ignore:
      return;
    case LinkAction::Unknown:
      logging::info(log_target::kDeeplink, "Unknown Deep Link Command: {}", d.text);
      return;
    case LinkAction::Refused:
      logging::warn(log_target::kDeeplink, "Deep link refused: the window path {} leaves the application", d.text);
      return;
    case LinkAction::Open:
      create_window(app, std::move(d.text));
      return;
  }
}

std::vector<std::string> deep_links_in(const std::vector<std::string>& argv) {
  std::vector<std::string> out;
  for (std::size_t i = 1; i < argv.size(); ++i)
    if (is_deep_link(argv[i])) out.push_back(argv[i]);
  return out;
}

void handle_second_instance(const std::shared_ptr<AppHandle>& app, const std::vector<std::string>& argv) {
  std::vector<std::string> links = deep_links_in(argv);
  // The test is on links being present, not on one opening: a launch whose link is unknown or
  // refused opens no window.
  if (!links.empty()) handle_deep_link(app, links);
  else create_window(app, "");
}

}  // namespace tessaryn
