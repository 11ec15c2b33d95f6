/*
 * Takes an error the UI reports, answers filtered ones without sending them, and posts the others
 * with category, message and stack. Message and stack go first through the explorer-address
 * rewrite and then through redact_for_record. The status of the service's reply decides the answer
 * to the page.
 */
#include "error_reports.hpp"

#include <re2/re2.h>

#include "command/args.hpp"
#include "base/redact.hpp"
#include "platform/webview/shell.hpp"
#include "zeltserver.hpp"

namespace tessaryn {

std::string anonymize_explore_urls(std::string_view text, const std::vector<std::string>& origins) {
  std::string alternatives;
  for (const auto& o : origins) {
    if (o.empty()) continue;
    if (!alternatives.empty()) alternatives += '|';
    alternatives += RE2::QuoteMeta(o);
  }
  std::string out(text);
  // With no origin the group would be empty and the pattern would match a bare /explore/ path, so
  // the text goes back unchanged.
  if (alternatives.empty()) return out;
  // Bytes, not UTF-8: a message may hold any bytes, and a segment is any run
  // of them up to the next "/" (or ":" for the last), line breaks included.
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingLatin1);
  // ORIGIN/explore/prod/pods/prod/default/web:12:5 becomes
  // ORIGIN/explore/{contexts}/pods/{context}/{namespace}/{name}:12:5.
  RE2 pattern("(" + alternatives + ")/explore/[^/]+/([^/]+)/[^/]+/[^/]+/[^/:]+", options);
  RE2::GlobalReplace(&out, pattern, R"(\1/explore/{contexts}/\2/{context}/{namespace}/{name})");
  return out;
}

bool is_filtered_error(std::string_view message) {
  return message.find("auth exec command '") != std::string_view::npos || message.starts_with("client error (");
}

boost::asio::awaitable<void> cmd_track_error(Invoke inv) {
  auto category = arg<std::string>(inv, "category");
  auto message = arg<std::string>(inv, "message");
  auto stack = arg<std::optional<std::string>>(inv, "stack");
  if (is_filtered_error(message)) {
    // A filtered message counts as handled, so the page gets true.
    inv.resolver.resolve(true);
    co_return;
  }
  std::vector<std::string> origins{std::string(webview::kAppOrigin), inv.app->browser_origin()};
  auto clean = [&](std::string_view text) { return redact_for_record(anonymize_explore_urls(text, origins)); };
  json::object body;
  body["category"] = category;
  body["message"] = clean(message);
  body["stack"] = stack ? json::value(clean(*stack)) : json::value(nullptr);
  auto reply = co_await service_post_json(service_request(inv, "/api/v1/error", std::move(body)));
  answer_by_status(inv.resolver, reply);
}

}  // namespace tessaryn
