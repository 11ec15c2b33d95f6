#include "platform/kube/portforward_session.hpp"

#include <fmt/format.h>

#include "base/text.hpp"
#include "platform/kube/paths.hpp"

namespace tessaryn::kube {

namespace asio = boost::asio;

namespace {
constexpr unsigned char kDataChannel = 0;
constexpr unsigned char kErrorChannel = 1;
// The most of the error channel's text that is kept.
constexpr std::size_t kErrorTextLimit = 64 * 1024;

FailurePtr protocol_failure(std::string message) { return make_failure(FailureKind::Kube, std::move(message)); }
}  // namespace

struct PortForwardSession::State {
  explicit State(net::WebSocket s, std::uint16_t p) : socket(std::move(s)), port(p) {}
  net::WebSocket socket;
  std::uint16_t port;
  bool opened[2] = {false, false};  // the channel's port frame has arrived
  std::string error;
};

asio::awaitable<Expected<PortForwardSession, FailurePtr>> PortForwardSession::open(const ApiClient& client,
                                                                                  const std::string& ns,
                                                                                  const std::string& pod,
                                                                                  std::uint16_t port,
                                                                                  asio::any_io_executor strand) {
  auto path = resource_path({"", "v1", ns, "pods", pod, "portforward"});
  if (!path) co_return unexpected(path.error());
  ApiRequest request;
  request.path = std::move(*path);
  request.query.emplace_back("ports", std::to_string(port));
  net::WebSocketRequest upgrade;
  upgrade.subprotocols = {std::string(kPortForwardProtocol)};
  upgrade.max_message = kPortForwardMessageLimit;
  upgrade.strand = std::move(strand);
  auto socket = co_await client.websocket(std::move(request), std::move(upgrade));
  if (!socket) co_return unexpected(socket.error());
  if (socket->subprotocol() != kPortForwardProtocol)
    co_return unexpected(protocol_failure(fmt::format("the server chose the port-forward protocol '{}', not {}",
                                                      socket->subprotocol(), kPortForwardProtocol)));
  co_return PortForwardSession(std::make_shared<State>(std::move(*socket), port));
}

asio::awaitable<Expected<std::optional<std::string>, FailurePtr>> PortForwardSession::read() {
  auto& s = *state_;
  for (;;) {
    std::optional<net::WebSocket::Message> message;
    try {
      message = co_await s.socket.read();
    } catch (const net::NetError& e) {
      co_return unexpected(e.failure);
    }
    if (!message) co_return std::nullopt;
    std::string& bytes = message->data;
    if (bytes.empty()) continue;
    std::string_view data = bytes;
    auto channel = static_cast<unsigned char>(data[0]);
    data.remove_prefix(1);
    if (channel != kDataChannel && channel != kErrorChannel) {
      s.error = fmt::format("the port-forward session sent on the unknown channel {}", channel);
      s.socket.abort();
      co_return unexpected(protocol_failure(s.error));
    }
    if (!s.opened[channel]) {
      auto got = data.size() >= 2 ? static_cast<unsigned>(static_cast<unsigned char>(data[0])) |
                                        static_cast<unsigned>(static_cast<unsigned char>(data[1])) << 8
                                  : 0u;
      if (data.size() < 2 || got != s.port) {
        s.error = data.size() < 2
                      ? fmt::format("the port-forward session opened channel {} without its port", channel)
                      : fmt::format("the port-forward session opened channel {} for port {}, not {}", channel, got,
                                    s.port);
        s.socket.abort();
        co_return unexpected(protocol_failure(s.error));
      }
      s.opened[channel] = true;
      data.remove_prefix(2);
    }
    if (data.empty()) continue;
    if (channel == kErrorChannel) {
      if (s.error.size() < kErrorTextLimit) s.error += utf8_lossy(data.substr(0, kErrorTextLimit - s.error.size()));
      continue;
    }
    // The payload moves out without a copy of its own.
    bytes.erase(0, bytes.size() - data.size());
    co_return std::move(bytes);
  }
}

asio::awaitable<FailurePtr> PortForwardSession::write(std::string_view data) {
  std::string message;
  message.reserve(data.size() + 1);
  message.push_back(static_cast<char>(kDataChannel));
  message.append(data);
  try {
    co_await state_->socket.write(message);
  } catch (const net::NetError& e) {
    co_return e.failure;
  }
  co_return nullptr;
}

void PortForwardSession::abort() const { state_->socket.abort(); }
const std::string& PortForwardSession::error() const { return state_->error; }

}  // namespace tessaryn::kube
