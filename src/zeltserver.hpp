#pragma once
// The client of the maker's web service: JSON posts that carry the
// installation's identity, through the proxy the preferences choose.
#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/expected.hpp"
#include "base/json.hpp"
#include "command/invoke.hpp"
#include "platform/net/proxy.hpp"
#include "platform/net/url.hpp"

namespace tessaryn {

// The base address of the web service (scheme and host, no trailing "/"): the
// TESSARYN_SERVICE_URL environment variable when set, else the built-in address.
std::string service_base_url();

struct ServiceRequest {
  std::string path;  // begins with "/"
  json::value body;
  std::shared_ptr<TessarynState> state;
  const AppHandle* app = nullptr;
};

struct ServiceReply {
  std::uint16_t status = 0;
  std::string body;
};

// One POST; any status is a reply, a failure carries the client's text.
// Connecting may take service_connect_limit, the whole request service_request_limit.
boost::asio::awaitable<Expected<ServiceReply, std::string>> service_post(ServiceRequest request);

struct ServiceJsonReply {
  std::optional<std::uint16_t> status;  // present whenever a reply came
  Expected<json::value, std::string> body{json::value()};
};
boost::asio::awaitable<ServiceJsonReply> service_post_json(ServiceRequest request);

// Posts one crash report to "/api/v1/error" from a runtime of its own, through
// the system's proxies; blocks until it is done or crash_report_limit has
// passed. Every failure is swallowed.
void send_panic_report(const std::string& description, const std::string& user_agent);

// The proxy of a Manual preference: a text without a scheme (or without a host
// once read) is an HTTP proxy address; SOCKS5 without a port uses 1080.
// Throws net::NetError for a text that still cannot be read.
net::ProxySettings manual_service_proxy(std::string text);
// The proxy the environment names for the endpoint, unless NO_PROXY lets it bypass.
std::optional<net::ProxySettings> system_service_proxy(const net::Endpoint& endpoint);

}  // namespace tessaryn

namespace tessaryn {

// A request to the web service on behalf of one command.
ServiceRequest service_request(const Invoke& inv, std::string path, json::value body);
// Resolves with whether the status is 200 to 299; a failure rejects
// {0, its text, true}.
void answer_by_status(const Resolver& resolver, const ServiceJsonReply& reply);

}  // namespace tessaryn
