#pragma once
// Inside the network layer only: the concrete socket types behind Stream and
// the time-limit helper that every operation goes through.
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>

#include "base/failure.hpp"
#include "platform/net/detail/any_stream.hpp"
#include "platform/net/stream.hpp"

namespace tessaryn::net::detail {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;
inline constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);

// The end of an operation that ran within a time limit. When the time ran out
// or the caller cancelled, value holds what the aborted operation gave.
template <class Result>
struct Limited {
  Result value{};
  bool timed_out = false;
  bool cancelled = false;
};

// What an operation under a limit shares with its timer and with the
// caller's cancellation. Both reach the operation through this signal only,
// and only until it completed: an emission after that would reach a handler
// that the finished operation left in the slot.
struct LimitState {
  explicit LimitState(const asio::any_io_executor& ex) : timer(ex) {}
  asio::cancellation_signal signal;
  asio::steady_timer timer;
  bool done = false;
  bool timed_out = false;
  bool cancelled = false;
  std::function<void()> abort;
  void stop(asio::cancellation_type type) {
    if (done) return;
    signal.emit(type);
    if (abort) abort();
  }
};

// Runs the operation that init starts with the given completion token, within
// limit (none: no limit). The operation runs in the calling coroutine, with a
// cancellation slot of its own that the limit and the caller's cancellation
// (a bound slot, operator||, a parallel group) both emit into; the timer's
// handler runs on the caller's executor, as the operation's handlers do.
// abort, when given, runs after that emission, for operations that do not end
// on cancellation alone (it may close the socket).
template <class Init>
auto within(std::optional<Millis> limit, Init init, std::function<void()> abort = {}) -> asio::awaitable<
    Limited<typename decltype(init(asio::bind_cancellation_slot(asio::cancellation_slot(), tuple_awaitable)))::value_type>> {
  using Result =
      typename decltype(init(asio::bind_cancellation_slot(asio::cancellation_slot(), tuple_awaitable)))::value_type;
  Limited<Result> out;
  auto caller = co_await asio::this_coro::cancellation_state;
  if (caller.cancelled() != asio::cancellation_type::none) {
    out.cancelled = true;
    if constexpr (std::is_same_v<std::tuple_element_t<0, Result>, error_code>)
      std::get<0>(out.value) = asio::error::operation_aborted;
    co_return out;
  }
  auto state = std::make_shared<LimitState>(co_await asio::this_coro::executor);
  state->abort = std::move(abort);
  if (limit) {
    state->timer.expires_after(*limit);
    state->timer.async_wait([state](error_code ec) {
      if (ec || state->done) return;
      state->timed_out = true;
      state->stop(asio::cancellation_type::terminal);
    });
  }
  auto slot = caller.slot();
  if (slot.is_connected())
    slot.assign([state](asio::cancellation_type type) {
      state->cancelled = true;
      state->stop(type);
    });
  out.value = co_await init(asio::bind_cancellation_slot(state->signal.slot(), tuple_awaitable));
  state->done = true;
  state->signal.slot().clear();
  if (slot.is_connected()) slot.clear();
  state->timer.cancel();
  out.cancelled = state->cancelled || caller.cancelled() != asio::cancellation_type::none;
  out.timed_out = state->timed_out && !out.cancelled;
  co_return out;
}

// Runs op on ex (a strand) and waits for it. The caller's cancellation goes
// over through a signal that both sides hold, emitted on ex and only while op
// runs, so that a cancellation crossing op's completion finds nothing freed.
struct HopState {
  asio::cancellation_signal signal;
  bool done = false;
};

template <class T>
asio::awaitable<T> run_on(asio::any_io_executor ex, asio::awaitable<T> op) {
  auto state = std::make_shared<HopState>();
  auto body = [](asio::awaitable<T> op, std::shared_ptr<HopState> state) -> asio::awaitable<T> {
    struct Done {
      HopState& s;
      ~Done() { s.done = true; }
    } done{*state};
    co_return co_await std::move(op);
  };
  auto caller = co_await asio::this_coro::cancellation_state;
  auto slot = caller.slot();
  if (slot.is_connected())
    slot.assign([state, ex](asio::cancellation_type type) {
      asio::dispatch(ex, [state, type] {
        if (!state->done) state->signal.emit(type);
      });
    });
  co_return co_await asio::co_spawn(ex, body(std::move(op), state),
                                    asio::bind_cancellation_slot(state->signal.slot(), asio::use_awaitable));
}

// Which TLS a connection runs: Asio's stream for requests, the record layer
// for connections that carry long streams after an upgrade.
enum class TlsLayer { Asio, Records };
asio::awaitable<Stream> connect_stream(asio::any_io_executor ex, const ConnectSettings& settings, TlsLayer layer);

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
  // Ends the connection after an operation was cancelled, timed out or
  // failed: what the TLS session or a reader held is then undefined.
  void broken() { io.close(); }
};

}  // namespace tessaryn::net
