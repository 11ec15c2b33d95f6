/*
 * Accepts loopback connections and gives each a coroutine that answers its HTTP requests in turn,
 * until it closes or its socket moves into a WebSocket peer. accept_loop admits a connection and
 * spawns serve_connection, which checks Host and Origin and calls the http or upgrade handler; an
 * accepted upgrade continues in WsPeer::run, with write_loop beside it for outgoing messages. The
 * coroutines hold Impl by shared_ptr, so it lives on after the LocalServer until the last of them
 * ends. There are no locks: shared state is touched on the executor, and sends from other threads
 * reach it through asio::post.
 */
#include "platform/net/local_server.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <string_view>
#include <system_error>

#include "base/close_on_exec.hpp"
#include "base/text.hpp"
#include "base/timings.hpp"

namespace tessaryn::net {

namespace {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// A request body beyond 1 MiB makes the read fail, and serve_connection then closes without an
// answer.
constexpr std::size_t kBodyLimit = 1024 * 1024;
constexpr std::size_t kMessageLimit = 64 * 1024 * 1024;

http::response<http::string_body> plain_response(http::status status, unsigned version, std::string text) {
  http::response<http::string_body> res{status, version};
  res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.set(http::field::cache_control, "no-store");
  // Makes serve_connection leave its loop after the write, so a refused client has to connect
  // again.
  res.keep_alive(false);
  res.body() = std::move(text);
  res.prepare_payload();
  return res;
}
}  // namespace

class WsPeer;

struct LocalServer::Impl {
  asio::any_io_executor ex;
  tcp::acceptor acceptor;
  LocalServerHandlers handlers;
  std::uint16_t port = 0;
  std::string origin;
  // Set by stop(); the coroutines test it after their waits because they can resume when the
  // LocalServer is already gone.
  bool stopped = false;
  // Weak, since serve_connection owns the socket; the list exists so that stop() can reach it.
  std::vector<std::weak_ptr<tcp::socket>> sockets;
  std::vector<std::weak_ptr<WsPeer>> peers;
  // Connections not (yet) upgraded with the handler's consent, oldest first.
  std::uint64_t next_connection = 1;
  std::map<std::uint64_t, std::weak_ptr<tcp::socket>> unkeyed;

  Impl(asio::any_io_executor e, LocalServerHandlers h) : ex(e), acceptor(e), handlers(std::move(h)) {}

  // The port is required and the name must match whole: with port 8080, "LocalHost:8080" passes,
  // while "localhost" and "a.localhost:8080" do not.
  bool host_ok(std::string_view host) const {
    std::string suffix = ":" + std::to_string(port);
    if (!host.ends_with(suffix)) return false;
    std::string_view name = host.substr(0, host.size() - suffix.size());
    return name == "127.0.0.1" || iequals_ascii(name, "localhost");
  }

  void forget_gone() {
    std::erase_if(sockets, [](const auto& w) { return w.expired(); });
    std::erase_if(peers, [](const auto& w) { return w.expired(); });
    std::erase_if(unkeyed, [](const auto& e) { return e.second.expired(); });
  }

  // A new connection joins the unkeyed ones; past the cap the oldest goes.
  std::uint64_t admit(const std::shared_ptr<tcp::socket>& socket) {
    forget_gone();
    // At least 1: with a cap of 0 the loop below would go on to call begin() on an empty map.
    std::size_t cap = std::max<std::size_t>(1, timings().local_unkeyed_connections);
    // Makes room before the insert: with a cap of 8 and 8 held, the oldest is closed and 7 remain,
    // then the new one is the eighth. The close fails the pending read or write of that
    // connection, which ends its coroutine.
    while (unkeyed.size() >= cap) {
      if (auto oldest = unkeyed.begin()->second.lock()) {
        error_code ec;
        oldest->close(ec);
      }
      unkeyed.erase(unkeyed.begin());
    }
    std::uint64_t id = next_connection++;
    unkeyed.emplace(id, socket);
    return id;
  }
};

// One accepted WebSocket: a read loop, and a write loop that runs while
// messages are queued.
class WsPeer : public LocalSocket, public std::enable_shared_from_this<WsPeer> {
 public:
  WsPeer(tcp::socket socket, asio::any_io_executor ex) : ws_(std::move(socket)), ex_(std::move(ex)) {
    ws_.read_message_max(kMessageLimit);
    // A message leaves as one frame: in frames of the default 4 KiB a large
    // answer costs the page a receive per frame.
    ws_.auto_fragment(false);
  }

  void send(std::string text) override { post({std::move(text), false}); }
  void send_binary(std::string bytes) override { post({std::move(bytes), true}); }

  std::size_t unsent_bytes() const override { return unsent_.load(); }

  void close() override {
    // Posted like the messages, so those sent earlier from the same thread are already queued when
    // the flag is set.
    asio::post(ex_, [self = shared_from_this()] {
      self->close_requested_ = true;
      self->kick();
    });
  }

  tcp::socket& socket() { return beast::get_lowest_layer(ws_); }

  // Executor only.
  void shut() {
    error_code ec;
    beast::get_lowest_layer(ws_).close(ec);
  }

  // Takes everything by value: the coroutine frame keeps the peer, the request and the server
  // state alive across the waits.
  static asio::awaitable<void> run(std::shared_ptr<WsPeer> self, http::request<http::string_body> request,
                                   LocalSocketHandler handler, std::shared_ptr<LocalServer::Impl> server) {
    error_code ec;
    co_await self->ws_.async_accept(request, asio::redirect_error(asio::use_awaitable, ec));
    if (!ec) {
      self->accepted_ = true;
      // Starts the messages that the upgrade handler sent before the handshake was done; kick()
      // held them back until accepted_.
      self->kick();
      beast::flat_buffer buffer;
      for (;;) {
        co_await self->ws_.async_read(buffer, asio::redirect_error(asio::use_awaitable, ec));
        if (ec) break;
        std::string message = beast::buffers_to_string(buffer.data());
        // async_read appends to the buffer, so without this the next message would begin with the
        // bytes of this one.
        buffer.consume(buffer.size());
        if (server->stopped) break;
        // A handler that throws loses its message, not the socket.
        try {
          if (handler.on_message) handler.on_message(std::move(message));
        } catch (const std::exception&) {
        }
      }
    }
    // Set before the queue is dropped, so that messages posted later are discarded by enqueue()
    // and their bytes given back.
    self->gone_ = true;
    self->drop_queue();
    self->shut();
    // After stop() neither on_message nor on_close is called.
    if (!server->stopped && handler.on_close) handler.on_close();
  }

 private:
  struct Message {
    std::string data;
    bool binary;
  };

  void post(Message m) {
    // Counted before the post, so unsent_bytes() includes messages still on their way to the
    // executor; the size must be read before m is moved.
    unsent_ += m.data.size();
    asio::post(ex_, [self = shared_from_this(), m = std::move(m)]() mutable { self->enqueue(std::move(m)); });
  }

  void enqueue(Message m) {
    if (gone_ || close_requested_) {
      unsent_ -= m.data.size();
      return;
    }
    queue_.push_back(std::move(m));
    kick();
  }

  void drop_queue() {
    for (const auto& m : queue_) unsent_ -= m.data.size();
    queue_.clear();
  }

  // Starts at most one write loop, since a Beast stream allows a single write at a time. writing_
  // is set before the spawn, so a second kick() finds it.
  void kick() {
    if (!accepted_ || writing_ || gone_) return;
    if (queue_.empty() && !close_requested_) return;
    writing_ = true;
    asio::co_spawn(ex_, write_loop(shared_from_this()), asio::detached);
  }

  static asio::awaitable<void> write_loop(std::shared_ptr<WsPeer> self) {
    error_code ec;
    while (!self->queue_.empty() && !self->gone_) {
      // Moved out of the queue into the coroutine frame: the bytes must stay put during the write,
      // while drop_queue() may clear the queue.
      Message m = std::move(self->queue_.front());
      self->queue_.pop_front();
      self->ws_.binary(m.binary);
      co_await self->ws_.async_write(asio::buffer(m.data), asio::redirect_error(asio::use_awaitable, ec));
      // Subtracted on failure as well. With 10 and 20 bytes queued and the first write failing, 10
      // go here and 20 in drop_queue(), leaving 0.
      self->unsent_ -= m.data.size();
      if (ec) {
        self->drop_queue();
        break;
      }
    }
    // Reached once the queue is empty, so a close follows the messages before it; closing_ keeps a
    // repeated close() from sending a second one.
    if (self->close_requested_ && !self->gone_ && !ec && !self->closing_) {
      self->closing_ = true;
      co_await self->ws_.async_close(websocket::close_code::normal, asio::redirect_error(asio::use_awaitable, ec));
    }
    // No message is stranded: after the empty check the coroutine waits only for the close, and by
    // then enqueue() discards new messages.
    self->writing_ = false;
  }

  websocket::stream<tcp::socket> ws_;
  asio::any_io_executor ex_;
  std::deque<Message> queue_;
  std::atomic<std::size_t> unsent_{0};
  bool accepted_ = false, writing_ = false, gone_ = false, close_requested_ = false, closing_ = false;
};

namespace {
using Impl = LocalServer::Impl;

// Closes the socket unless the request arrives within the limit.
class RequestDeadline {
 public:
  RequestDeadline(asio::any_io_executor ex, const std::shared_ptr<tcp::socket>& socket)
      : timer_(std::move(ex), timings().local_request_limit) {
    // The weak pointer keeps the timer from prolonging the socket's life; a cancelled wait arrives
    // with an error and closes nothing.
    timer_.async_wait([weak = std::weak_ptr<tcp::socket>(socket)](error_code ec) {
      if (ec) return;
      if (auto s = weak.lock()) s->close(ec);
    });
  }
  ~RequestDeadline() { timer_.cancel(); }

 private:
  asio::steady_timer timer_;
};

asio::awaitable<void> serve_connection(std::shared_ptr<Impl> impl, std::shared_ptr<tcp::socket> socket,
                                       std::uint64_t id) {
  // Outlives the loop because a read may take in the start of the next request on the same
  // connection.
  beast::flat_buffer buffer;
  error_code ec;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(kBodyLimit);
    {
      // Started anew for each request, so the limit also covers the idle time before the next one
      // on a kept connection.
      RequestDeadline deadline(impl->ex, socket);
      co_await http::async_read(*socket, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
    }
    if (ec || impl->stopped) break;
    http::request<http::string_body> req = parser.release();
    LocalRequest request;
    request.method = std::string(req.method_string());
    request.target = std::string(req.target());
    request.origin = std::string(req[http::field::origin]);
    request.body = req.body();

    std::optional<std::string> refusal;
    // Browsers send no Origin with an ordinary page load, so plain GET and HEAD pass without one.
    // A WebSocket handshake is a GET too, hence the separate test of upgrade below. A POST from a
    // page opened as localhost passes the Host check but is refused here, as its Origin names
    // localhost.
    bool reading = req.method() == http::verb::get || req.method() == http::verb::head;
    bool upgrade = websocket::is_upgrade(req);
    if (!impl->host_ok(req[http::field::host])) refusal = "refused: the Host is not this server";
    else if ((upgrade || !reading) && request.origin != impl->origin)
      refusal = "refused: the Origin is not this server";

    if (!refusal && upgrade) {
      // Takes the connection out of *socket, so from here on a refusal is written and closed
      // through the peer. The peer exists before the handler runs because the handler receives it
      // and may already send.
      auto peer = std::make_shared<WsPeer>(std::move(*socket), impl->ex);
      std::optional<LocalSocketHandler> handler;
      try {
        if (impl->handlers.upgrade) handler = impl->handlers.upgrade(request, peer);
      } catch (const std::exception&) {
        handler.reset();
      }
      if (handler) {
        // An upgraded connection no longer counts towards the cap, and admit() cannot pick it as
        // the oldest. stop() now finds it through peers, as the entry in sockets refers to the
        // emptied socket.
        impl->unkeyed.erase(id);
        impl->forget_gone();
        impl->peers.push_back(peer);
        co_await WsPeer::run(peer, std::move(req), std::move(*handler), impl);
        co_return;
      }
      auto res = plain_response(http::status::forbidden, req.version(), "refused");
      co_await http::async_write(peer->socket(), res, asio::redirect_error(asio::use_awaitable, ec));
      peer->shut();
      co_return;
    }

    http::response<http::string_body> res;
    if (refusal) {
      res = plain_response(http::status::forbidden, req.version(), *refusal);
    } else {
      LocalResponse answer{404, {}, "not found"};
      try {
        if (impl->handlers.http) answer = impl->handlers.http(request);
      } catch (const std::exception&) {
        answer = LocalResponse{500, {}, "the request failed"};
      }
      res = http::response<http::string_body>{static_cast<http::status>(answer.status), req.version()};
      for (auto& [name, value] : answer.headers) res.set(name, value);
      res.body() = std::move(answer.body);
      // Set after the handler's headers, so the client's wish decides over a Connection header
      // among them.
      res.keep_alive(req.keep_alive());
      res.prepare_payload();
      // Cleared after prepare_payload(), so a HEAD answer announces the length a GET would have: a
      // body of 120 bytes gives Content-Length 120 and no body.
      if (req.method() == http::verb::head) res.body().clear();
    }
    bool keep = res.keep_alive();
    co_await http::async_write(*socket, res, asio::redirect_error(asio::use_awaitable, ec));
    if (ec || !keep) break;
  }
  socket->shutdown(tcp::socket::shutdown_send, ec);
  socket->close(ec);
  // Does nothing when admit() has already removed the id.
  impl->unkeyed.erase(id);
}

asio::awaitable<void> accept_loop(std::shared_ptr<Impl> impl) {
  for (;;) {
    auto socket = std::make_shared<tcp::socket>(impl->ex);
    error_code ec;
    co_await impl->acceptor.async_accept(*socket, asio::redirect_error(asio::use_awaitable, ec));
    if (impl->stopped || ec == asio::error::operation_aborted) co_return;
    if (ec) {
      // Out of descriptors, say: the connection waits in the backlog, and
      // asking again at once would only spin.
      if (impl->handlers.accept_failed) impl->handlers.accept_failed(ec.message());
      asio::steady_timer pause(impl->ex, timings().local_accept_retry);
      co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      // stop() may have run during the pause.
      if (impl->stopped) co_return;
      continue;
    }
    // Keeps child processes from inheriting the connection, which would hold it open after the
    // close here.
    set_close_on_exec(socket->native_handle());
    socket->set_option(tcp::no_delay(true), ec);
    std::uint64_t id = impl->admit(socket);
    impl->sockets.push_back(socket);
    asio::co_spawn(impl->ex, serve_connection(impl, socket, id), asio::detached);
  }
}
}  // namespace

LocalServer::LocalServer(asio::any_io_executor ex, std::uint16_t port, LocalServerHandlers handlers)
    : impl_(std::make_shared<Impl>(ex, std::move(handlers))) {
  tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
  error_code ec;
  // Reads ec by reference, so it has to follow each step directly, before the next one overwrites
  // the error.
  auto fail = [&](const char* step) {
    if (ec) throw std::system_error(ec.value(), std::generic_category(), step);
  };
  impl_->acceptor.open(endpoint.protocol(), ec);
  fail("open");
  set_close_on_exec(impl_->acceptor.native_handle());
  impl_->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  fail("set_option");
  impl_->acceptor.bind(endpoint, ec);
  fail("bind");
  impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  fail("listen");
  impl_->port = impl_->acceptor.local_endpoint().port();
  impl_->origin = "http://127.0.0.1:" + std::to_string(impl_->port);
  asio::co_spawn(ex, accept_loop(impl_), asio::detached);
}

LocalServer::~LocalServer() { stop(); }

std::uint16_t LocalServer::port() const { return impl_->port; }
std::string LocalServer::origin() const { return impl_->origin; }

void LocalServer::stop() {
  // Set before the closes, so coroutines woken by them see it and call no more handlers. A second
  // call, such as the destructor's after an explicit stop(), finds the lists empty.
  impl_->stopped = true;
  error_code ec;
  impl_->acceptor.close(ec);
  for (auto& w : impl_->sockets)
    if (auto s = w.lock()) s->close(ec);
  for (auto& w : impl_->peers)
    if (auto p = w.lock()) p->shut();
  impl_->sockets.clear();
  impl_->peers.clear();
}

}  // namespace tessaryn::net
