#pragma once
// ApiClient: an authenticated client of one API server, built from a
// ClientConfig. Copies are cheap and share one connection pool and one set of
// credentials; credentials from a plugin are issued again once they expire.
//
// Every operation answers a value or a classified Failure:
//   - the server answered an error status: kind Api, with the code, message
//     and reason of its Status body;
//   - sending the request or reading the response head failed (connect, TLS,
//     proxy, time-out, credentials issued for the request): kind Service, the
//     failure itself as the cause;
//   - reading the body failed: the network layer's failure (Transport or Io);
//   - the body is not the JSON asked for, is larger than the bound of an
//     answer, or the server answered with a redirect: kind Kube.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/expected.hpp"
#include "base/failure.hpp"
#include "base/json.hpp"
#include "platform/kube/client_config.hpp"
#include "platform/kube/list_items.hpp"
#include "platform/net/http.hpp"
#include "platform/net/websocket.hpp"

namespace tessaryn::kube {

using Query = std::vector<std::pair<std::string, std::string>>;

struct ApiRequest {
  std::string method = "GET";
  std::string path;  // from resource_path or join_segments (already encoded)
  Query query;       // values are encoded here
  std::string body;
  std::string content_type = "application/json";  // sent when there is a body
  std::string accept = "application/json";
};

// How a list is answered.
enum class ListAs { Plain, Table, Metadata };
inline constexpr std::string_view kAcceptTable =
    "application/json;as=Table;v=v1;g=meta.k8s.io,application/json;as=Table;v=v1beta1;g=meta.k8s.io,application/json";
inline constexpr std::string_view kAcceptMetadata =
    "application/json;as=PartialObjectMetadataList;v=v1;g=meta.k8s.io,application/json";

// A response body read as it arrives (watches, followed logs). The connection
// is released when the body has been read to its end or the stream is dropped.
class ApiStream {
 public:
  explicit ApiStream(net::ResponseStream stream) : stream_(std::move(stream)) {}
  // The longest wait for the next bytes; a longer one fails as timed out.
  void set_idle_limit(std::optional<net::Millis> limit) { stream_.set_idle_limit(limit); }
  // The next line without '\n'; nullopt at the end. Fails beyond max_line bytes.
  boost::asio::awaitable<Expected<std::optional<std::string>, FailurePtr>> read_line(std::size_t max_line);
  boost::asio::awaitable<Expected<std::optional<std::string>, FailurePtr>> read_chunk();
  // The next bytes into dst (at most cap of them) as they arrive; 0 only at the end.
  boost::asio::awaitable<Expected<std::size_t, FailurePtr>> read_some(char* dst, std::size_t cap);
  unsigned status() const { return stream_.status(); }

 private:
  net::ResponseStream stream_;
};

class ApiClient {
 public:
  struct State;

  // Issues the first credentials (runs the credential plugin or auth
  // provider, reads the token file) and prepares TLS and the proxy. Plugin
  // and token failures are kind Auth or PluginRun; others kind Kube.
  static boost::asio::awaitable<Expected<ApiClient, FailurePtr>> build(boost::asio::any_io_executor ex,
                                                                       ClientConfig config);

  // The response body as JSON.
  boost::asio::awaitable<Expected<json::value, FailurePtr>> request(ApiRequest request) const;
  // The response body as it is.
  boost::asio::awaitable<Expected<net::BodyBuffer, FailurePtr>> request_text(ApiRequest request) const;
  boost::asio::awaitable<Expected<json::value, FailurePtr>> list(std::string path, Query query,
                                                                 ListAs as = ListAs::Plain) const;
  // A plain list read as it arrives: each element of its items goes to the
  // sink as soon as it is complete. Fails like request(), and with kind Kube
  // when the answer has no "items" array.
  boost::asio::awaitable<FailurePtr> list_items(std::string path, Query query, ListItemSink& sink) const;
  // GET with the body left to the caller; an error status is read and answered as a failure.
  boost::asio::awaitable<Expected<ApiStream, FailurePtr>> stream(ApiRequest request) const;
  // A GET upgraded to a WebSocket session, sent like every request (TLS,
  // credentials, impersonation, proxy). An answer other than 101 is kind Api
  // with its status and Status body; the upgrade as a whole is bounded.
  boost::asio::awaitable<Expected<net::WebSocket, FailurePtr>> websocket(ApiRequest request,
                                                                         net::WebSocketRequest upgrade) const;

  // When the credentials the client was built with stop being valid.
  std::optional<std::chrono::system_clock::time_point> credential_deadline() const;
  const ClientConfig& config() const;
  // True for copies of one client.
  bool same_client(const ApiClient& other) const { return state_ == other.state_; }

 private:
  explicit ApiClient(std::shared_ptr<State> s) : state_(std::move(s)) {}
  boost::asio::awaitable<Expected<net::ResponseStream, FailurePtr>> open(const ApiRequest& request) const;
  std::shared_ptr<State> state_;
};

// The failure for an error answer: kind Api with the Status body's message and
// reason, or the body text and the status line's reason when it is no Status.
// `cut`: the body is the first part of a longer one; a message it cuts short
// ends with a marker.
FailurePtr api_error(unsigned status, std::string_view reason, std::string_view body, bool cut = false);

}  // namespace tessaryn::kube
