#pragma once
// A WebSocket session the fake accepted in place of answering a request
// (exec, attach, port-forward). Handlers speak through this and never see the
// transport, which may be TLS or plain.
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tessaryn::fakes {

class WsChannel {
 public:
  struct Message {
    bool binary = true;
    std::string data;
  };
  virtual ~WsChannel() = default;
  // The next whole message; nullopt once the peer closed or the connection failed.
  virtual boost::asio::awaitable<std::optional<Message>> read() = 0;
  // False when the connection failed.
  virtual boost::asio::awaitable<bool> write(std::string data, bool binary = true) = 0;
  // Sends a close frame (normal closure unless given) and ends the session.
  virtual boost::asio::awaitable<void> close(std::uint16_t code = 1000, std::string reason = {}) = 0;
};

// What a route hands the transport to accept a WebSocket upgrade: the chosen
// subprotocol ("" for none) and the session's body, run once the 101 is sent.
struct Upgrade {
  std::string subprotocol;
  std::function<boost::asio::awaitable<void>(WsChannel&)> run;
};

}  // namespace tessaryn::fakes
