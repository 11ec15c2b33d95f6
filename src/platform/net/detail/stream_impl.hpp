#pragma once
// Inside the network layer only: the concrete socket types behind Stream and
// the time-limit helper that every operation goes through.
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include <optional>
#include <string>
#include <tuple>

#include "base/failure.hpp"
#include "platform/net/stream.hpp"

namespace tessaryn::net::detail {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;
inline constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);

// A plain or TLS socket with one interface, usable by Beast as an AsyncStream.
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
  asio::ssl::stream<tcp::socket>& start_tls(SSL* ssl) {
    tls_.emplace(std::move(*plain_), ssl);
    plain_.reset();
    return *tls_;
  }

  template <class Buffers, class Token>
  auto async_read_some(const Buffers& b, Token&& token) {
    return asio::async_initiate<Token, void(error_code, std::size_t)>(
        [this](auto handler, const Buffers& b) {
          if (tls_) tls_->async_read_some(b, std::move(handler));
          else plain_->async_read_some(b, std::move(handler));
        },
        token, b);
  }
  template <class Buffers, class Token>
  auto async_write_some(const Buffers& b, Token&& token) {
    return asio::async_initiate<Token, void(error_code, std::size_t)>(
        [this](auto handler, const Buffers& b) {
          if (tls_) tls_->async_write_some(b, std::move(handler));
          else plain_->async_write_some(b, std::move(handler));
        },
        token, b);
  }

  void close() {
    error_code ignored;
    socket().shutdown(tcp::socket::shutdown_both, ignored);
    socket().close(ignored);
  }

 private:
  std::optional<tcp::socket> plain_;
  std::optional<asio::ssl::stream<tcp::socket>> tls_;
};

// Runs the operation that init starts with the given completion token, within
// limit. nullopt when the time ran out (the operation is then cancelled). A
// cancellation of the calling coroutine comes back as the operation's error.
template <class Init>
auto within(std::optional<Millis> limit, Init init)
    -> asio::awaitable<std::optional<typename decltype(init(tuple_awaitable))::value_type>> {
  using namespace asio::experimental::awaitable_operators;
  using Result = typename decltype(init(tuple_awaitable))::value_type;
  try {
    if (!limit) co_return co_await init(tuple_awaitable);
    asio::steady_timer timer(co_await asio::this_coro::executor, *limit);
    auto result = co_await (init(tuple_awaitable) || timer.async_wait(tuple_awaitable));
    if (result.index() == 0) co_return std::get<0>(std::move(result));
    // The timer ends first also when the caller is cancelled: that is a
    // cancellation, not a time-out.
    if (auto [timer_ec] = std::get<1>(result); timer_ec == asio::error::operation_aborted)
      throw boost::system::system_error(timer_ec);
    co_return std::nullopt;
  } catch (const boost::system::system_error& e) {
    if constexpr (std::is_same_v<std::tuple_element_t<0, Result>, error_code>) {
      Result r{};
      std::get<0>(r) = e.code();
      co_return r;
    } else {
      throw;
    }
  }
}

// The failure of an established connection: Canceled, IncompleteMessage at an
// early end, else `kind` with the system's error as the cause.
FailurePtr connection_failure(const error_code& ec, TransportKind kind);
FailurePtr timed_out(std::string what);
// The system's error as a failure: an operating-system error when it is one.
FailurePtr system_cause(const error_code& ec);

}  // namespace tessaryn::net::detail

namespace tessaryn::net {

struct Stream::Impl {
  explicit Impl(detail::AnyStream s) : io(std::move(s)) {}
  detail::AnyStream io;
  boost::beast::flat_buffer buffer;  // bytes read ahead of what the HTTP reader consumed
  Timeouts timeouts;
  std::string peer;  // "host:port", for messages
};

}  // namespace tessaryn::net
