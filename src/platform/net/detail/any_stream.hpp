#pragma once
// Inside the network layer (and the test fakes that serve over it): one
// socket type for plain TCP and TLS over TCP, with type-erased reads and
// writes.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/role.hpp>

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

#include "platform/net/detail/buffer_list.hpp"

namespace tessaryn::net::detail {

class TlsRecords;

// A plain or TLS socket with one interface, usable by Beast as an AsyncStream.
// TLS runs either on Asio's stream, which moves one record per socket call, or
// on TlsRecords, which moves many (for connections that carry long streams).
// Every read and write goes through one type-erased handler, so the socket
// and TLS operations are compiled once (stream.cpp) however many composed
// operations of Beast sit above them.
class AnyStream {
 public:
  using executor_type = asio::any_io_executor;

  explicit AnyStream(tcp::socket s);
  AnyStream(AnyStream&&) noexcept;
  AnyStream& operator=(AnyStream&&) noexcept;
  ~AnyStream();

  executor_type get_executor() { return socket().get_executor(); }
  tcp::socket& socket();
  const tcp::socket& socket() const;
  // Moves the plain socket under a TLS session built from ssl (owned from now on).
  asio::ssl::stream<tcp::socket>& start_tls(SSL* ssl);
  TlsRecords& start_tls_records(SSL* ssl);

  template <class Buffers, class Token>
  auto async_read_some(const Buffers& b, Token&& token) {
    return asio::async_initiate<Token, void(error_code, std::size_t)>(
        [this](auto handler, const Buffers& b) {
          start_read(BufferList<asio::mutable_buffer>::from(b), IoHandler(std::move(handler)));
        },
        token, b);
  }
  template <class Buffers, class Token>
  auto async_write_some(const Buffers& b, Token&& token) {
    return asio::async_initiate<Token, void(error_code, std::size_t)>(
        [this](auto handler, const Buffers& b) {
          start_write(BufferList<asio::const_buffer>::from(b), IoHandler(std::move(handler)));
        },
        token, b);
  }

  void close();

 private:
  void start_read(const BufferList<asio::mutable_buffer>& b, IoHandler handler);
  void start_write(const BufferList<asio::const_buffer>& b, IoHandler handler);

  std::optional<tcp::socket> plain_;
  std::optional<asio::ssl::stream<tcp::socket>> tls_;
  std::unique_ptr<TlsRecords> records_;
};

// What Beast's WebSocket stream calls to end the connection under a closed
// or failed session: closing the socket is all the teardown either side needs.
inline void beast_close_socket(AnyStream& s) { s.close(); }
void teardown(boost::beast::role_type, AnyStream& s, error_code& ec);
template <class Handler>
void async_teardown(boost::beast::role_type, AnyStream& s, Handler&& handler) {
  s.close();
  asio::post(s.get_executor(), [h = std::forward<Handler>(handler)]() mutable { h(error_code{}); });
}

}  // namespace tessaryn::net::detail
