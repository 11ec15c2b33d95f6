#pragma once
// A small HTTP/1.1 and WebSocket server on the loopback interface, for pages
// of a browser on the same machine. It binds 127.0.0.1 only and refuses,
// before any handler sees it, a request whose Host is not this server
// ("127.0.0.1:PORT" or "localhost:PORT"), and a WebSocket handshake or a
// request other than GET or HEAD whose Origin is not "http://127.0.0.1:PORT".
// Everything runs on the executor given at start, which must not run handlers
// concurrently (one thread, or a strand).
//
// No local process can lock it up: each request must arrive whole within the
// request limit of the timings table; of the connections that are not an
// upgraded WebSocket it holds a bounded number, closing the oldest when one
// more comes; and after a failed accept (no descriptors left) it waits before
// it accepts again.
#include <boost/asio/any_io_executor.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessaryn::net {

struct LocalRequest {
  std::string method;  // "GET", "POST", ...
  std::string target;  // path and query as sent
  std::string origin;  // the Origin header, empty when there is none
  std::string body;
};

struct LocalResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// One accepted WebSocket. Any thread may call these; text messages leave in
// the order they were sent, and a close waits for the messages before it.
class LocalSocket {
 public:
  virtual ~LocalSocket() = default;
  virtual void send(std::string text) = 0;
  // A binary message, in order with the text ones.
  virtual void send_binary(std::string bytes) = 0;
  virtual void close() = 0;
  // Bytes of sent messages not yet written to the connection.
  virtual std::size_t unsent_bytes() const = 0;
};

// What receives one WebSocket's messages, on the server's executor, in order.
struct LocalSocketHandler {
  std::function<void(std::string message)> on_message;
  std::function<void()> on_close;  // once, when the socket is gone (either side)
};

struct LocalServerHandlers {
  std::function<LocalResponse(const LocalRequest&)> http;
  // A WebSocket handshake that passed the Host and Origin checks: its handler,
  // or none to refuse it with 403.
  std::function<std::optional<LocalSocketHandler>(const LocalRequest&, std::shared_ptr<LocalSocket>)> upgrade;
  // An accept that failed, with the error's text; the server accepts again
  // after the pause of the timings table.
  std::function<void(const std::string& error)> accept_failed;
};

class LocalServer {
 public:
  // Binds 127.0.0.1:port (0: a free port) and accepts on ex. Throws
  // std::system_error when the port cannot be bound.
  LocalServer(boost::asio::any_io_executor ex, std::uint16_t port, LocalServerHandlers handlers);
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  std::uint16_t port() const;
  // "http://127.0.0.1:PORT", the one origin admitted.
  std::string origin() const;
  // Stops accepting and closes every connection; on the executor (the
  // destructor stops too, and belongs there or after the executor ended).
  void stop();

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace tessaryn::net
