/*
 * Builds connection settings for an address and runs GET requests with a capped body. Both fetch
 * and the installer's download go through transfer_target, so the scheme rule and the time-outs
 * hold for both. Exceptions of type NetError are turned into error strings, which gives callers
 * one form of failure to handle.
 */
#include "updater/transfer.hpp"

#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include "base/timings.hpp"
#include "platform/net/error.hpp"
#include "platform/net/tls_config.hpp"

namespace tessaryn::updater {

namespace {
bool loopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.starts_with("127.");
}
}  // namespace

Expected<Target, std::string> transfer_target(const std::string& url, std::optional<net::ProxySettings> proxy) {
  auto parsed = net::parse_url(url);
  // The address is masked because its user part may hold a password and the message travels on to
  // callers.
  if (!parsed) return unexpected(fmt::format("'{}' is not a URL", net::mask_userinfo(url)));
  if (parsed->scheme != "https" && !(parsed->scheme == "http" && loopback(parsed->host)))
    return unexpected(fmt::format("'{}' is not an https address", net::mask_userinfo(url)));
  auto ep = net::endpoint_of(*parsed);
  if (!ep) return unexpected(fmt::format("'{}' is not a URL", net::mask_userinfo(url)));
  Target t{*parsed, {}};
  t.settings.connect.endpoint = *ep;
  t.settings.connect.proxy = std::move(proxy);
  t.settings.connect.timeouts.connect = timings().update_connect_limit;
  t.settings.connect.timeouts.read = timings().update_read_limit;
  // Writes share the read limit.
  t.settings.connect.timeouts.write = timings().update_read_limit;
  try {
    // TLS settings are built just for endpoints that need them; building can throw, hence the try.
    if (ep->tls) t.settings.connect.tls = net::TlsConfig::build({});
  } catch (const net::NetError& e) {
    return unexpected(std::string(e.what()));
  }
  return t;
}

// The status is handed back unjudged: a 404 is a successful Fetched, and the caller decides what
// it means. The arguments other than url are taken by value, while url is a reference and must
// stay alive until the coroutine ends.
boost::asio::awaitable<Expected<Fetched, std::string>> fetch(const std::string& url, net::Headers headers,
                                                             std::optional<net::ProxySettings> proxy,
                                                             std::size_t limit) {
  auto target = transfer_target(url, std::move(proxy));
  if (!target) co_return unexpected(target.error());
  try {
    net::HttpClient client(co_await boost::asio::this_coro::executor, target->settings);
    net::Request req;
    // An empty path becomes "/", and a query is joined with "?": "/feed" and "a=1" give
    // "/feed?a=1".
    req.target = (target->url.path.empty() ? std::string("/") : target->url.path) +
                 (target->url.query.empty() ? std::string() : "?" + target->url.query);
    req.headers = std::move(headers);
    auto resp = co_await client.send(std::move(req), limit);
    co_return Fetched{resp.status, std::move(resp.body)};
  } catch (const net::NetError& e) {
    co_return unexpected(std::string(e.what()));
  }
}

}  // namespace tessaryn::updater
