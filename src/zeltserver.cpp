/*
 * Sends JSON posts to the web service and turns the outcome into a reply or an error text. A
 * command's request is built by service_request and sent by service_post, which picks the proxy
 * and races the send against a timer; service_post_json adds the parsing of the answer, and
 * answer_by_status settles the command with it. Crash reports go their own way, with a private
 * io_context and without application state or preferences.
 */
#include "zeltserver.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "base/timings.hpp"

#include "base/json_read.hpp"
#include "command/command_error.hpp"
#include "platform/net/error.hpp"
#include "platform/net/http.hpp"
#include "platform/net/no_proxy.hpp"
#include "platform/net/proxy.hpp"
#include "platform/net/url.hpp"
#include "platform/kube/client_config.hpp"
#include "platform/process/environment.hpp"
#include "preferences.hpp"
#include "state/app_state.hpp"

namespace tessaryn {

namespace {
constexpr const char* kDefaultServiceUrl = "https://api.tessaryn.dev";

// From the child-environment snapshot, which holds the login shell's proxy settings.
std::optional<std::string> env_text(const char* name) {
  auto v = process::environment_variable(name);
  // An empty variable counts as unset, so the lookup goes on to the next name.
  if (!v || v->empty()) return std::nullopt;
  return v;
}

// The proxy the environment names for this endpoint, unless NO_PROXY lets it bypass.
}  // namespace

std::optional<net::ProxySettings> system_service_proxy(const net::Endpoint& ep) {
  std::optional<std::string> url;
  // The endpoint's scheme picks the variable, upper case before lower; ALL_PROXY is asked when
  // neither spelling is set.
  if (ep.tls) url = env_text("HTTPS_PROXY") ? env_text("HTTPS_PROXY") : env_text("https_proxy");
  else url = env_text("HTTP_PROXY") ? env_text("HTTP_PROXY") : env_text("http_proxy");
  if (!url) url = env_text("ALL_PROXY") ? env_text("ALL_PROXY") : env_text("all_proxy");
  if (!url) return std::nullopt;
  // The bypass is tested before the proxy's address is parsed, so an unreadable proxy does not
  // matter for a host NO_PROXY covers.
  if (auto bypass = kube::no_proxy_value(kube::process_env);
      bypass && net::ProxyBypass::parse(*bypass).matches(ep.host, ep.port))
    return std::nullopt;
  if (url->find("://") == std::string::npos) url = "http://" + *url;
  return net::parse_proxy_url(*url);
}

net::ProxySettings manual_service_proxy(std::string text) {
  // Only a text without a scheme or without a host is taken for a bare proxy
  // address; one with both that does not read (a bad port) fails as it is.
  auto sep = text.find("://");
  if (sep == std::string::npos || text.find_first_of("/?#", sep + 3) == sep + 3 || sep + 3 == text.size())
    text = "http://" + text;
  return net::parse_proxy_url(text);
}

std::string service_base_url() { return env_text("TESSARYN_SERVICE_URL").value_or(kDefaultServiceUrl); }

boost::asio::awaitable<Expected<ServiceReply, std::string>> service_post(ServiceRequest request) {
  std::string url = service_base_url() + request.path;
  auto parsed = net::parse_url(url);
  std::optional<net::Endpoint> ep = parsed ? net::endpoint_of(*parsed) : std::nullopt;
  // The address can come from the environment and hold a user name and password, so messages show
  // it masked.
  if (!ep) co_return unexpected(fmt::format("builder error: invalid URL '{}'", net::mask_userinfo(url)));
  net::ClientSettings settings;
  settings.connect.endpoint = *ep;
  settings.connect.timeouts.connect = timings().service_connect_limit;
  // Building the TLS configuration and reading a proxy can throw; a NetError becomes an error
  // result here, before any connection is made.
  try {
    if (ep->tls) settings.connect.tls = net::TlsConfig::build({});
    // Without an application there are no preferences to read, and a default ProxySetting decides.
    ProxySetting proxy = request.app ? proxy_setting(*request.app) : ProxySetting{};
    switch (proxy.kind) {
      case ProxySetting::Kind::System: settings.connect.proxy = system_service_proxy(*ep); break;
      // Leaves the proxy unset, and the environment's proxies are not consulted either.
      case ProxySetting::Kind::Disabled: break;
      case ProxySetting::Kind::Manual: settings.connect.proxy = manual_service_proxy(proxy.url); break;
    }
  } catch (const net::NetError& e) {
    co_return unexpected(std::string("failed to create http client: ") + e.what());
  }
  net::HttpClient client(co_await boost::asio::this_coro::executor, settings);
  net::Request req;
  req.method = "POST";
  // A request line needs a target even when the URL has no path, and the query is stored without
  // its "?".
  req.target = (parsed->path.empty() ? std::string("/") : parsed->path) +
               (parsed->query.empty() ? std::string() : "?" + parsed->query);
  // The state must be set: it is dereferenced without a test.
  const auto& st = *request.state;
  req.headers = {{"Content-Type", "application/json"},
                 {"Device-ID", st.device_id},
                 {"Device-Name", st.device_name},
                 {"User-Agent", st.user_agent},
                 {"Accept", "*/*"}};
  req.body = write_sorted(request.body);
  // Both sides of the race end without throwing: a failed send must end it at
  // once rather than wait for the timer.
  auto send = [](net::HttpClient& client,
                 net::Request req) -> boost::asio::awaitable<Expected<ServiceReply, std::string>> {
    try {
      auto resp = co_await client.send(std::move(req));
      co_return ServiceReply{static_cast<std::uint16_t>(resp.status), std::move(resp.body)};
    } catch (const net::NetError& e) {
      co_return unexpected(std::string(e.what()));
    }
  };
  using namespace boost::asio::experimental::awaitable_operators;
  boost::asio::steady_timer limit(co_await boost::asio::this_coro::executor, timings().service_request_limit);
  // The operator cancels the side that loses and waits for it to end, so send no longer uses the
  // borrowed client once this line is done. Index 0 of the result is the send, index 1 the timer.
  auto done = co_await (send(client, std::move(req)) ||
                        limit.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable)));
  if (done.index() == 0) co_return std::move(std::get<0>(done));
  // The timer also ends first when the caller is cancelled.
  auto [ec] = std::get<1>(done);
  // An error code from the timer means it was cancelled; none means that it ran out.
  co_return unexpected(ec ? fmt::format("request to {} was cancelled", net::mask_userinfo(url))
                          : fmt::format("request to {} timed out after {} ms", net::mask_userinfo(url),
                                        timings().service_request_limit.count()));
}

boost::asio::awaitable<ServiceJsonReply> service_post_json(ServiceRequest request) {
  auto reply = co_await service_post(std::move(request));
  ServiceJsonReply out;
  if (!reply) {
    out.body = unexpected(reply.error());
    co_return out;
  }
  // The status is set before parsing, so a 502 with an HTML page gives status 502 together with a
  // parse error as the body.
  out.status = reply->status;
  boost::system::error_code ec;
  json::value v = read_json(reply->body, ec);
  if (ec) out.body = unexpected(ec.message());
  else out.body = std::move(v);
  co_return out;
}

void send_panic_report(const std::string& description, const std::string& user_agent) {
  try {
    boost::asio::io_context io;
    // The lambda borrows this function's arguments. That holds because run_for blocks below and
    // nothing runs the coroutine afterwards.
    auto run = [&]() -> boost::asio::awaitable<void> {
      std::string url = service_base_url() + "/api/v1/error";
      auto parsed = net::parse_url(url);
      std::optional<net::Endpoint> ep = parsed ? net::endpoint_of(*parsed) : std::nullopt;
      if (!ep) co_return;
      net::ClientSettings settings;
      settings.connect.endpoint = *ep;
      if (ep->tls) settings.connect.tls = net::TlsConfig::build({});
      settings.connect.proxy = system_service_proxy(*ep);
      net::HttpClient client(co_await boost::asio::this_coro::executor, settings);
      net::Request req;
      req.method = "POST";
      req.target = parsed->path.empty() ? "/" : parsed->path;
      req.headers = {{"Content-Type", "application/json"}, {"User-Agent", user_agent}};
      json::object body;
      body["category"] = "panic";
      body["message"] = description;
      body["stack"] = nullptr;
      req.body = write_json(body);
      co_await client.open(std::move(req));
    };
    // An exception from the coroutine ends in this empty handler; the outer catch takes what is
    // thrown outside it.
    boost::asio::co_spawn(io, run(), [](std::exception_ptr) {});
    // Returns early once the post has ended, since the context then has no work left.
    io.run_for(timings().crash_report_limit);
  } catch (...) {
  }
}

}  // namespace tessaryn

namespace tessaryn {

ServiceRequest service_request(const Invoke& inv, std::string path, json::value body) {
  ServiceRequest request;
  request.path = std::move(path);
  request.body = std::move(body);
  // The state is shared, but app is a bare pointer: the application must stay alive until the post
  // has ended.
  request.state = inv.app->state;
  request.app = inv.app.get();
  return request;
}

void answer_by_status(const Resolver& resolver, const ServiceJsonReply& reply) {
  // An answer whose JSON cannot be read rejects too, even with status 200. Past this test a reply
  // must have come, which is why the status can be dereferenced.
  if (!reply.body) return resolver.reject(command_error_to_json({0, reply.body.error(), true}));
  resolver.resolve(*reply.status >= 200 && *reply.status <= 299);
}

}  // namespace tessaryn
