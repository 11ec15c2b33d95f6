#pragma once
// Stream: one connected byte stream to an endpoint, plain TCP or TLS over TCP,
// opened directly or through a proxy tunnel, with time-outs for connecting,
// reading and writing. The HTTP client and WebSocket sessions are built on it.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/net/proxy.hpp"
#include "platform/net/tls_config.hpp"
#include "platform/net/url.hpp"

namespace tessaryn::net {

using Millis = std::chrono::milliseconds;

// An absent time-out means no limit. Connect covers name look-up, TCP, the
// proxy tunnel and the TLS handshake together; read and write apply to each
// single read or write.
struct Timeouts {
  std::optional<Millis> connect;
  std::optional<Millis> read;
  std::optional<Millis> write;
};

struct ConnectSettings {
  Endpoint endpoint;
  TlsConfigPtr tls;  // required when endpoint.tls
  std::optional<ProxySettings> proxy;
  Timeouts timeouts;
};

class Stream {
 public:
  struct Impl;

  Stream();
  explicit Stream(std::unique_ptr<Impl> impl);
  Stream(Stream&&) noexcept;
  Stream& operator=(Stream&&) noexcept;
  ~Stream();

  // Throws NetError (see error.hpp).
  static boost::asio::awaitable<Stream> connect(boost::asio::any_io_executor ex, const ConnectSettings& settings);

  // Up to size bytes; 0 at the end of the stream.
  boost::asio::awaitable<std::size_t> read_some(char* data, std::size_t size);
  boost::asio::awaitable<void> write(std::string_view data);
  void close();
  bool is_open() const;

  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tessaryn::net
