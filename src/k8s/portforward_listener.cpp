#include "k8s/portforward_listener.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>

#include <array>

#include "base/close_on_exec.hpp"
#include "base/logging.hpp"
#include "base/task.hpp"
#include "base/timings.hpp"
#include "platform/kube/portforward_session.hpp"

namespace tessaryn {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

namespace {
constexpr std::string_view kTarget = "tessaryn::k8s::portforward";
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
// Bytes read from either side at a time.
constexpr std::size_t kRelayBuffer = 8192;

template <class Closable>
void close_on_strand(const std::shared_ptr<Closable>& c) {
  asio::post(c->get_executor(), [c] {
    error_code ignored;
    c->close(ignored);
  });
}
}  // namespace

Expected<std::shared_ptr<Acceptor>, std::string> bind_loopback(asio::any_io_executor ex, std::uint16_t port) {
  auto acceptor = std::make_shared<Acceptor>(ex);
  tcp::endpoint at(asio::ip::address_v4::loopback(), port);
  error_code ec;
  acceptor->open(at.protocol(), ec);
  if (!ec) set_close_on_exec(acceptor->native_handle());
  if (!ec) acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor->bind(at, ec);
  if (!ec) acceptor->listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return unexpected(ec.message());
  return acceptor;
}

asio::awaitable<void> serve_port_forward(ForwardTarget target, std::shared_ptr<Acceptor> acceptor,
                                         CancellationToken token) {
  // Closes the socket however the task ends, an abort included.
  struct Close {
    std::shared_ptr<Acceptor> acceptor;
    ~Close() {
      error_code ignored;
      acceptor->close(ignored);
    }
  } close{acceptor};
  auto on_cancel = token.on_cancel([acceptor] { close_on_strand(acceptor); });
  asio::steady_timer pause(acceptor->get_executor());
  for (;;) {
    // Each connection runs on the listener's strand: its relay never changes threads.
    auto [ec, socket] = co_await acceptor->async_accept(acceptor->get_executor(), kTuple);
    if (token.is_cancelled() || !acceptor->is_open() || ec == asio::error::operation_aborted) co_return;
    if (ec) {
      // Without file descriptors every accept fails at once: pause.
      logging::error(kTarget, "couldn't get port-forward client: {}", ec.message());
      pause.expires_after(timings().port_forward_accept_retry);
      co_await pause.async_wait(kTuple);
      continue;
    }
    set_close_on_exec(socket.native_handle());
    error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    auto local = std::make_shared<Socket>(std::move(socket));
    spawn_task(local->get_executor(), forward_connection_task(target, local, token));
  }
}

asio::awaitable<void> forward_connection_task(ForwardTarget target, std::shared_ptr<Socket> local,
                                              CancellationToken token) {
  auto failure = co_await forward_connection(std::move(target), std::move(local), std::move(token));
  if (failure) logging::error(kTarget, "failed to forward connection: {}: {}", failure->code, failure->message);
}

asio::awaitable<std::optional<CommandError>> forward_connection(ForwardTarget target, std::shared_ptr<Socket> local,
                                                                CancellationToken token) {
  auto opened = co_await kube::PortForwardSession::open(target.client, target.name_space, target.pod, target.port,
                                                        local->get_executor());
  if (!opened) co_return command_error_from_kube_error(*opened.error());
  kube::PortForwardSession session = std::move(*opened);
  // Cancelling closes both sides; the reads and writes in flight then end.
  auto on_cancel = token.on_cancel([local, session] {
    session.abort();
    close_on_strand(local);
  });

  // Local to pod. v4 cannot half-close, so at the local end of stream only
  // the sending stops; the other direction goes on.
  auto up = [&]() -> asio::awaitable<void> {
    std::array<char, kRelayBuffer> buffer;
    for (;;) {
      auto [ec, n] = co_await local->async_read_some(asio::buffer(buffer), kTuple);
      if (ec == asio::error::eof) co_return;
      if (ec) {
        session.abort();
        co_return;
      }
      auto failed = co_await session.write(std::string_view(buffer.data(), n));
      if (failed) co_return;
    }
  };
  // Pod to local, each message written before the next is read, until the
  // server closes; then the local side's writing is shut and the connection ends.
  auto down = [&]() -> asio::awaitable<void> {
    for (;;) {
      auto chunk = co_await session.read();
      if (!chunk || !*chunk) break;
      auto [ec, n] = co_await asio::async_write(*local, asio::buffer(**chunk), kTuple);
      if (ec) break;
    }
    error_code ignored;
    local->shutdown(tcp::socket::shutdown_send, ignored);
    local->close(ignored);
    session.abort();
  };
  auto ex = local->get_executor();
  co_await asio::experimental::make_parallel_group(asio::co_spawn(ex, up(), asio::deferred),
                                                   asio::co_spawn(ex, down(), asio::deferred))
      .async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
  session.abort();
  if (!session.error().empty())
    co_return CommandError{0, fmt::format("port-forward failed: {}", session.error()), true};
  co_return std::nullopt;
}

}  // namespace tessaryn
