#pragma once
// Inside the network layer (and the test fakes that serve over it): one
// socket type for plain TCP and TLS over TCP, with type-erased reads and
// writes.
#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/role.hpp>

#include <array>
#include <cstddef>
#include <optional>
#include <utility>

namespace tessaryn::net::detail {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// At most this many buffers of a scattered read or gathered write reach the
// socket in one call; the rest wait for the next (a read or write of "some").
inline constexpr std::size_t max_io_buffers = 16;

// A buffer sequence copied out of whatever sequence type the caller holds.
template <class Buffer>
class BufferList {
 public:
  using value_type = Buffer;
  using const_iterator = const Buffer*;

  template <class Buffers>
  static BufferList from(const Buffers& buffers) {
    BufferList out;
    for (auto it = asio::buffer_sequence_begin(buffers), end = asio::buffer_sequence_end(buffers);
         it != end && out.count_ < max_io_buffers; ++it) {
      Buffer b(*it);
      if (b.size() != 0) out.items_[out.count_++] = b;
    }
    return out;
  }
  const Buffer* begin() const { return items_.data(); }
  const Buffer* end() const { return items_.data() + count_; }

 private:
  std::array<Buffer, max_io_buffers> items_{};
  std::size_t count_ = 0;
};

using IoHandler = asio::any_completion_handler<void(error_code, std::size_t)>;

// A plain or TLS socket with one interface, usable by Beast as an AsyncStream.
// Every read and write goes through one type-erased handler, so the socket
// and TLS operations are compiled once (stream.cpp) however many composed
// operations of Beast sit above them.
class AnyStream {
 public:
  using executor_type = asio::any_io_executor;

  explicit AnyStream(tcp::socket s) : plain_(std::move(s)) {}
  AnyStream(AnyStream&&) noexcept = default;
  AnyStream& operator=(AnyStream&&) noexcept = default;

  executor_type get_executor() { return socket().get_executor(); }
  tcp::socket& socket() { return tls_ ? tls_->next_layer() : *plain_; }
  const tcp::socket& socket() const { return tls_ ? tls_->next_layer() : *plain_; }
  asio::ssl::stream<tcp::socket>* tls() { return tls_ ? &*tls_ : nullptr; }
  // Moves the plain socket under a TLS session built from ssl (owned from now on).
  asio::ssl::stream<tcp::socket>& start_tls(SSL* ssl);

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
