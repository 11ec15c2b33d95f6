#pragma once
// WebSocket client sessions with subprotocol negotiation and text or binary
// messages. One read and one write may be in flight at the same time, from
// different tasks.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/error.hpp"
#include "platform/net/http.hpp"

namespace tessaryn::net {

struct WebSocketRequest {
  std::string target = "/";  // path and query, already percent-encoded
  Headers headers;
  std::vector<std::string> subprotocols;  // offered, most wanted first
  std::size_t max_message = 64 * 1024 * 1024;  // a longer message from the server fails the read
  // The strand the session runs on; a new one when not given. A caller that
  // relays between the session and a socket of its own gives that socket's
  // strand, so that its reads and writes go on without a hop to another thread.
  std::optional<boost::asio::any_io_executor> strand;
};

// The server answered the upgrade with something other than 101; the answer is kept.
class UpgradeRefused : public NetError {
 public:
  UpgradeRefused(FailurePtr f, Response r) : NetError(std::move(f)), response(std::move(r)) {}
  Response response;
};

class WebSocket {
 public:
  struct Impl;
  struct Message {
    bool binary = true;
    std::string data;
  };

  explicit WebSocket(std::shared_ptr<Impl> impl);
  WebSocket(WebSocket&&) noexcept;
  WebSocket& operator=(WebSocket&&) noexcept;
  ~WebSocket();

  // Connects and upgrades. Throws UpgradeRefused for a non-101 answer and
  // NetError otherwise; a subprotocol the client did not offer is a failure.
  static boost::asio::awaitable<WebSocket> connect(boost::asio::any_io_executor ex, const ConnectSettings& settings,
                                                   WebSocketRequest request);

  // The subprotocol the server chose ("" when it chose none).
  const std::string& subprotocol() const;

  // The next whole message; nullopt once the peer closed the session.
  boost::asio::awaitable<std::optional<Message>> read();
  boost::asio::awaitable<void> write(std::string_view data, bool binary = true);

  // For byte streams carried in messages: the next bytes of the current
  // message, as many as have arrived and fit, read straight into the buffer.
  struct Piece {
    std::size_t size = 0;
    bool message_end = false;  // the last bytes of their message
    bool binary = true;
    bool closed = false;  // the peer closed the session: nothing was read
  };
  boost::asio::awaitable<Piece> read_some(boost::asio::mutable_buffer into);
  // One message made of these parts in order, without joining them first.
  boost::asio::awaitable<void> write(std::span<const boost::asio::const_buffer> parts, bool binary = true);
  // Sends a normal close and waits for the peer's answer to arrive at read().
  boost::asio::awaitable<void> close();
  // Closes the connection at once, from any thread: a read or write in
  // flight ends with a failure. Harmless after the session ended.
  void abort() const;

  // The code and reason of the peer's close frame, once read() returned nullopt.
  std::optional<std::uint16_t> close_code() const;
  std::string close_reason() const;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace tessaryn::net
