#pragma once
// A loopback server that stops answering at a chosen point of a connection:
// before the TCP handshake completes, before the TLS handshake, after the
// request head, after the first line of a response body, or after a
// WebSocket upgrade. It never reads again once stalled, and its sockets take
// little data, so that a client's writes stall too.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace tessaryn::testing {

class StallServer {
 public:
  enum class Stall {
    Backlog,   // the listen queue is full: connects never complete
    Silent,    // accepted, then nothing (a TLS client waits in its handshake)
    Reading,   // TLS handshake done when TLS, then nothing
    Head,      // the request head read, no answer
    BodyLine,  // a chunked 200 with the body line "line", then nothing
    Upgraded,  // a WebSocket upgrade accepted, then nothing
  };

  // notify runs on the server's thread each time a connection reached the stall.
  StallServer(Stall stall, bool tls, std::function<void()> notify);
  ~StallServer();

  std::uint16_t port() const { return port_; }
  // The authority that signed the server's certificate (PEM).
  const std::string& ca_pem() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace tessaryn::testing
