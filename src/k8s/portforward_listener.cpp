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

#include <atomic>
#include <memory>
#include <span>
#include <vector>

#include "base/close_on_exec.hpp"
#include "base/log_target.hpp"
#include "base/logging.hpp"
#include "base/task.hpp"
#include "base/timings.hpp"
#include "platform/host/memory.hpp"
#include "platform/kube/portforward_session.hpp"

namespace tessaryn {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

namespace {
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

// A burst of at least this many connections at once leaves the memory of
// their buffers with the allocator: when the last of them closes, it goes back
// to the system. Fewer hold little; a trim after every connection costs more.
constexpr std::size_t kBurstToTrim = 16;

// The connections of one forward that are open, and the most there were at
// once since the memory was last handed back.
struct OpenConnections {
  std::atomic<std::size_t> count{0}, peak{0};
};

// Runs the connection's task counted among the forward's open connections.
asio::awaitable<void> counted(asio::awaitable<void> task, std::shared_ptr<OpenConnections> open) {
  struct Leave {
    std::shared_ptr<OpenConnections> open;
    ~Leave() {
      if (--open->count == 0 && open->peak.exchange(0) >= kBurstToTrim) host::return_free_memory();
    }
  };
  std::size_t now = ++open->count;
  for (auto seen = open->peak.load(); now > seen && !open->peak.compare_exchange_weak(seen, now);) {
  }
  Leave leave{open};
  co_await std::move(task);
}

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
  auto open = std::make_shared<OpenConnections>();
  for (;;) {
    // Each connection runs on the listener's strand: its relay never changes threads.
    auto [ec, socket] = co_await acceptor->async_accept(acceptor->get_executor(), kTuple);
    if (token.is_cancelled() || !acceptor->is_open() || ec == asio::error::operation_aborted) co_return;
    if (ec) {
      // Without file descriptors every accept fails at once: pause.
      logging::error(log_target::kPortForward, "couldn't get port-forward client: {}", ec.message());
      pause.expires_after(timings().port_forward_accept_retry);
      co_await pause.async_wait(kTuple);
      continue;
    }
    set_close_on_exec(socket.native_handle());
    error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    auto local = std::make_shared<Socket>(std::move(socket));
    spawn_task(local->get_executor(), counted(forward_connection_task(target, local, token), open));
  }
}

asio::awaitable<void> forward_connection_task(ForwardTarget target, std::shared_ptr<Socket> local,
                                              CancellationToken token) {
  std::string id = target.id;
  auto failure = co_await forward_connection(std::move(target), std::move(local), std::move(token));
  if (failure)
    logging::error(log_target::kPortForward, "port-forward '{}': failed to forward connection: {}: {}", id,
                   failure->code, failure->message);
}

namespace {
// One direction of a relay moves bytes through two buffers: while the piece
// in one is written, the next is read into the other.
constexpr std::size_t kRelayPiece = 128 * 1024;

// Waits, on the relay's strand, for the operation started without awaiting it.
struct Pending {
  explicit Pending(const asio::any_io_executor& ex) : wake(ex, asio::steady_timer::time_point::max()) {}
  asio::steady_timer wake;
  bool busy = false;
  error_code ec;
  std::size_t n = 0;
  auto handler() {
    busy = true;
    return [this](error_code e, std::size_t got) {
      ec = e;
      n = got;
      busy = false;
      wake.cancel();
    };
  }
  asio::awaitable<void> settled() {
    while (busy) co_await wake.async_wait(kTuple);
  }
};

// Local to pod: each piece goes to the session while the next one is read.
// At the local end of stream the pod is told that no more bytes come.
asio::awaitable<void> relay_up(Socket& local, kube::PortForwardSession& session, char* buffers) {
  Pending read(local.get_executor());
  auto [first_ec, n] = co_await local.async_read_some(asio::buffer(buffers, kRelayPiece), kTuple);
  error_code ec = first_ec;
  for (int cur = 0; !ec; cur ^= 1) {
    char* next = buffers + (cur ^ 1) * kRelayPiece;
    local.async_read_some(asio::buffer(next, kRelayPiece), read.handler());
    auto failed = co_await session.write(asio::buffer(buffers + cur * kRelayPiece, n));
    if (failed) {
      error_code ignored;
      local.cancel(ignored);
    }
    co_await read.settled();
    if (failed) co_return;
    ec = read.ec;
    n = read.n;
  }
  if (ec == asio::error::eof) {
    co_await session.close_write();
    co_return;
  }
  session.abort();
}

// Pod to local: each piece is written while the next is read from the
// session. When the pod's side ends, the local side is shut down for writing
// and its bytes still go to the pod; a session that ended (v4 ends that way)
// ends the local connection. A pod stream that was cut off resets the local
// connection, so that its client does not take what came for the whole.
asio::awaitable<void> relay_down(Socket& local, kube::PortForwardSession& session, char* buffers) {
  Pending write(local.get_executor());
  std::vector<asio::const_buffer> pieces[2];
  bool more = true, cut = false;
  for (int cur = 0; more; cur ^= 1) {
    pieces[cur].clear();
    auto got = co_await session.read(asio::buffer(buffers + cur * kRelayPiece, kRelayPiece), pieces[cur]);
    co_await write.settled();
    if (write.ec) {
      session.abort();
      co_return;
    }
    more = got && *got;
    // The pieces go as a view: the write holds no copy of the list.
    if (!pieces[cur].empty())
      asio::async_write(local, std::span<const asio::const_buffer>(pieces[cur]), write.handler());
    if (!got) {
      cut = !session.aborted();
      break;
    }
  }
  co_await write.settled();
  error_code ignored;
  if (cut) {
    local.set_option(asio::socket_base::linger(true, 0), ignored);
    local.close(ignored);
    co_return;
  }
  local.shutdown(tcp::socket::shutdown_send, ignored);
  if (session.closed()) local.close(ignored);
}
}  // namespace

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
  // Two buffers for each direction, in one block whose pages are touched
  // only as far as the pieces reach.
  std::unique_ptr<char[]> buffers(new char[4 * kRelayPiece]);
  auto ex = local->get_executor();
  co_await asio::experimental::make_parallel_group(
      asio::co_spawn(ex, relay_up(*local, session, buffers.get()), asio::deferred),
      asio::co_spawn(ex, relay_down(*local, session, buffers.get() + 2 * kRelayPiece), asio::deferred))
      .async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
  co_await session.finish();
  if (!session.error().empty())
    co_return CommandError{0, fmt::format("port-forward failed: {}", session.error()), true};
  co_return std::nullopt;
}

}  // namespace tessaryn
