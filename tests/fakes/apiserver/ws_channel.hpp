#pragma once
// A WebSocket session the fake accepted in place of answering a request
// (exec, attach, port-forward). Handlers speak through this and never see the
// transport, which may be TLS or plain.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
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
  // For byte streams carried in binary messages: the next bytes of the
  // current message as they arrive, read into the buffer; nullopt as read().
  struct Piece {
    std::size_t size = 0;
    bool message_end = false;
  };
  virtual boost::asio::awaitable<std::optional<Piece>> read_some(boost::asio::mutable_buffer into) = 0;
  // One binary message of these parts in order; false when the connection failed.
  virtual boost::asio::awaitable<bool> write_parts(std::span<const boost::asio::const_buffer> parts) = 0;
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
