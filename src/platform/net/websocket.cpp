/*
 * Runs WebSocket client sessions on top of Beast. connect opens the stream, sets its options,
 * performs the upgrade and checks the answer; the operations then share one Impl, whose strand
 * keeps them from touching the stream at the same time. Usually an operation hops to the strand
 * and runs under a time limit, but the piecewise read and the multi-part write skip both when the
 * caller is already there and no limit is set. A failed read or write ends in an exception, and a
 * close by the peer is recorded in Impl for close_code and close_reason.
 */
#include "platform/net/websocket.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/websocket.hpp>
#include <fmt/format.h>

#include "base/text.hpp"
#include "platform/net/detail/http_errors.hpp"
#include "platform/net/detail/stream_impl.hpp"

namespace tessaryn::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ws = boost::beast::websocket;
using detail::error_code;

namespace {
// What a client frame is masked in before it is written.
constexpr std::size_t kWriteBuffer = 256 * 1024;
// The upgrade's answer is read with the parser's limits: its head up to
// 8 KiB, the body of a refusal (a 101 has none) up to 8 MiB.
constexpr std::size_t kAnswerHeadLimit = 8 * 1024;
// Both limits are used here only in the messages of connect. Changing them does not change what
// the parser accepts.
constexpr std::size_t kAnswerBodyLimit = 8 * 1024 * 1024;
}  // namespace

struct WebSocket::Impl {
  Impl(detail::AnyStream s, Timeouts t, std::string p)
      : socket(std::move(s)), executor(socket.get_executor()), timeouts(t), peer(std::move(p)) {}
  // Has to stay ahead of executor, which is initialized from it.
  ws::stream<detail::AnyStream> socket;
  asio::any_io_executor executor;
  Timeouts timeouts;
  std::string peer;
  std::string subprotocol;
  // Shared by all whole-message reads, which is one reason why only one read may be in flight.
  beast::flat_buffer read_buffer;
  std::optional<std::uint16_t> close_code;
  std::string close_reason;

  const asio::any_io_executor& strand() const { return executor; }
};

namespace {
FailurePtr ws_failure(const error_code& ec, TransportKind kind) {
  // Errors of the WebSocket layer itself carry only their text as the cause; all others go through
  // the shared HTTP mapping.
  if (ec.category() == ws::make_error_code(ws::error::closed).category())
    return make_transport_failure(kind, make_failure(FailureKind::Other, ec.message()));
  return detail::http_failure(ec, kind);
}

Response to_response(const ws::response_type& res) {
  Response r;
  r.status = res.result_int();
  r.reason = std::string(res.reason());
  // Fields are copied one by one, so a header that repeats in the answer is kept each time.
  for (const auto& f : res.base()) r.headers.push_back({std::string(f.name_string()), std::string(f.value())});
  r.body = res.body();
  return r;
}

// Joins the offers for a single header: "a" and "b" give "a, b". An empty list gives "", which
// connect takes as the sign to leave the header out.
std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& s : items) {
    if (!out.empty()) out += ", ";
    out += s;
  }
  return out;
}
}  // namespace

namespace {
// res refers to a local of connect, which stays alive because connect awaits this coroutine. The
// strings are taken by value and so live in this coroutine's own frame.
asio::awaitable<detail::Limited<std::tuple<error_code>>> handshake_on_strand(std::shared_ptr<WebSocket::Impl> impl,
                                                                           ws::response_type& res, std::string host,
                                                                           std::string target,
                                                                           std::optional<Millis> limit) {
  auto r = co_await detail::within(limit, [&](auto token) {
    return impl->socket.async_handshake(res, host, target, token);
  });
  // Whatever the reason, a failed upgrade closes the connection here, still on the strand; connect
  // only has to turn the result into an exception.
  if (r.timed_out || r.cancelled || std::get<0>(r.value)) beast::get_lowest_layer(impl->socket).close();
  co_return r;
}
}  // namespace

WebSocket::WebSocket(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
WebSocket::WebSocket(WebSocket&&) noexcept = default;
WebSocket& WebSocket::operator=(WebSocket&&) noexcept = default;
// A moved-from WebSocket has no Impl, and abort then does nothing.
WebSocket::~WebSocket() { abort(); }

void WebSocket::abort() const {
  // Posted to the strand, because closing directly could collide with an operation that is running
  // on another thread. The captured pointer keeps Impl alive until the handler has run, also when
  // the destructor asked for it. The connection is cut without a close frame.
  if (impl_) asio::post(impl_->strand(), [impl = impl_] { beast::get_lowest_layer(impl->socket).close(); });
}

// Unlike abort, the accessors and operations use impl_ without testing it, so they must not be
// called on a moved-from session.
const std::string& WebSocket::subprotocol() const { return impl_->subprotocol; }
std::optional<std::uint16_t> WebSocket::close_code() const { return impl_->close_code; }
std::string WebSocket::close_reason() const { return impl_->close_reason; }

asio::awaitable<WebSocket> WebSocket::connect(asio::any_io_executor ex, const ConnectSettings& settings,
                                              WebSocketRequest request) {
  asio::any_io_executor strand = request.strand ? *request.strand : asio::make_strand(ex);
  Stream stream = co_await detail::connect_stream(strand, settings, detail::TlsLayer::Records);
  auto impl = std::make_shared<Impl>(std::move(stream.impl().io), settings.timeouts, settings.endpoint.authority());
  auto& socket = impl->socket;
  // Turns off Beast's handshake and idle timeouts and its keep-alive pings. Time limits come from
  // detail::within instead, once per operation.
  socket.set_option(ws::stream_base::timeout{ws::stream_base::none(), ws::stream_base::none(), false});
  socket.read_message_max(request.max_message);
  // Each message leaves as one frame, masked in one pass and written at once,
  // rather than in pieces of the small default buffer.
  socket.auto_fragment(false);
  socket.write_buffer_bytes(kWriteBuffer);
  // Runs when the handshake builds its request, so it must be installed before that. It owns
  // copies of the headers and the joined protocols. Because set replaces where insert adds,
  // offered subprotocols win over a Sec-WebSocket-Protocol among the caller's headers.
  socket.set_option(ws::stream_base::decorator(
      [headers = request.headers, protocols = join(request.subprotocols)](ws::request_type& req) {
        for (const auto& h : headers) req.insert(h.name, h.value);  // a header may repeat
        if (!protocols.empty()) req.set(beast::http::field::sec_websocket_protocol, protocols);
      }));
  ws::response_type res;
  std::string host = settings.endpoint.host_header();
  auto r = co_await detail::run_on(strand,
                                   handshake_on_strand(impl, res, host, request.target, settings.timeouts.connect));
  // Cancellation and timeout are tested before the error code, so that they are reported as such
  // and not as the error they left in the operation.
  if (r.cancelled) fail(make_transport_failure(TransportKind::Canceled));
  if (r.timed_out) fail(detail::timed_out(fmt::format("WebSocket upgrade at {} timed out", impl->peer)));
  if (auto [ec] = r.value; ec) {
    // An answer that parsed fails the upgrade with an error of the WebSocket
    // layer, and res holds it. Otherwise res holds nothing that came (the
    // parser's placeholder is a 500).
    if (ec.category() == ws::make_error_code(ws::error::upgrade_declined).category() && res.result_int() != 101) {
      Response answer = to_response(res);
      auto f = make_failure(FailureKind::Other, fmt::format("the server refused the WebSocket upgrade: {} {}",
                                                            answer.status, answer.reason));
      throw UpgradeRefused(std::move(f), std::move(answer));
    }
    if (ec == beast::http::error::header_limit)
      fail(make_failure(FailureKind::Other, fmt::format("the answer to the WebSocket upgrade at {} was larger than {}",
                                                        impl->peer, byte_size_text(kAnswerHeadLimit))));
    if (ec == beast::http::error::body_limit)
      fail(make_failure(FailureKind::Other,
                        fmt::format("the server refused the WebSocket upgrade at {} with an answer larger than {}",
                                    impl->peer, byte_size_text(kAnswerBodyLimit))));
    // Besides connection errors, this takes a 101 whose headers fail Beast's checks, such as a
    // wrong Sec-WebSocket-Accept.
    fail(ws_failure(ec, TransportKind::Connection));
  }
  auto chosen = res[beast::http::field::sec_websocket_protocol];
  impl->subprotocol = std::string(chosen);
  // No answer is fine even when subprotocols were offered. A choice must equal one of the offers
  // exactly, so with nothing offered any choice fails.
  if (!chosen.empty() &&
      std::find(request.subprotocols.begin(), request.subprotocols.end(), impl->subprotocol) == request.subprotocols.end())
    fail(make_failure(FailureKind::Other,
                      fmt::format("the server chose the WebSocket subprotocol '{}', which was not offered", chosen)));
  co_return WebSocket(std::move(impl));
}

// The operations run on the session's strand, so that a read and a write of
// different tasks never touch the stream at the same time.
namespace {
using Impl = WebSocket::Impl;

// A failed, cancelled or timed-out operation leaves the session unusable:
// its socket is closed, so that the other direction ends as well.
template <class Result>
void end_failed(Impl& impl, const detail::Limited<Result>& r, TransportKind kind, std::string_view what) {
  auto ec = std::get<0>(r.value);
  // Returns only on success or when the peer closed the session; everything else throws. Callers
  // therefore still have to handle ws::error::closed themselves.
  if (!r.timed_out && !r.cancelled && (!ec || ec == ws::error::closed)) return;
  beast::get_lowest_layer(impl.socket).close();
  if (r.cancelled) fail(make_transport_failure(TransportKind::Canceled));
  if (r.timed_out) fail(detail::timed_out(fmt::format("{} {} timed out", what, impl.peer)));
  fail(ws_failure(ec, kind));
}

void keep_close_reason(Impl& impl) {
  const auto& reason = impl.socket.reason();
  // A close frame without a code is stored as 0, Beast's close_code::none, so close_code is set
  // after any close seen here.
  impl.close_code = static_cast<std::uint16_t>(reason.code);
  impl.close_reason = std::string(reason.reason.data(), reason.reason.size());
}

asio::awaitable<std::optional<WebSocket::Message>> read_on_strand(std::shared_ptr<Impl> impl) {
  // async_read appends to the buffer, so without this the previous message would come back in
  // front of the new one.
  impl->read_buffer.clear();
  auto r = co_await detail::within(impl->timeouts.read, [&](auto token) {
    return impl->socket.async_read(impl->read_buffer, token);
  });
  end_failed(*impl, r, TransportKind::BodyRead, "read from");
  if (std::get<0>(r.value) == ws::error::closed) {
    keep_close_reason(*impl);
    co_return std::nullopt;
  }
  co_return WebSocket::Message{impl->socket.got_binary(), beast::buffers_to_string(impl->read_buffer.data())};
}

// A piece read as it comes, and its end: what read_some answers.
WebSocket::Piece piece_of(Impl& impl, const error_code& ec, std::size_t n) {
  // A 10-byte message read into a 4-byte buffer can come as sizes 4, 4 and 2, with message_end set
  // on the last. An empty message gives size 0 with message_end set, so only closed tells the end
  // of the session.
  if (ec == ws::error::closed) {
    keep_close_reason(impl);
    return {0, true, true, true};
  }
  return {n, impl.socket.is_message_done(), impl.socket.got_binary(), false};
}

asio::awaitable<WebSocket::Piece> read_some_on_strand(std::shared_ptr<Impl> impl, asio::mutable_buffer into) {
  auto r = co_await detail::within(impl->timeouts.read, [&](auto token) {
    return impl->socket.async_read_some(into, token);
  });
  end_failed(*impl, r, TransportKind::BodyRead, "read from");
  co_return piece_of(*impl, std::get<0>(r.value), std::get<1>(r.value));
}

// data holds only pointers and sizes, so the bytes it describes must stay valid until the write
// has ended.
template <class Buffers>
asio::awaitable<void> write_on_strand(std::shared_ptr<Impl> impl, Buffers data, bool binary) {
  // Sets the type of the message that the next write starts. A second write in flight could change
  // it in between, hence one write at a time.
  impl->socket.binary(binary);
  // A write that waits on a full socket does not end on cancellation alone.
  auto r = co_await detail::within(
      impl->timeouts.write, [&](auto token) { return impl->socket.async_write(data, token); },
      [&socket = beast::get_lowest_layer(impl->socket)] { socket.close(); });
  // end_failed lets a closed session pass as a normal end. For a write that would report a message
  // as sent that never left, so it is made a failure first.
  if (std::get<0>(r.value) == ws::error::closed && !r.cancelled && !r.timed_out)
    fail(ws_failure(std::get<0>(r.value), TransportKind::BodyWrite));
  end_failed(*impl, r, TransportKind::BodyWrite, "write to");
}

// Uses the write limit, as there is no separate one for closing. Finding the session already
// closed counts as success.
asio::awaitable<void> close_on_strand(std::shared_ptr<Impl> impl) {
  auto r = co_await detail::within(impl->timeouts.write, [&](auto token) {
    return impl->socket.async_close(ws::close_code::normal, token);
  });
  end_failed(*impl, r, TransportKind::Shutdown, "closing the session with");
}

}  // namespace

asio::awaitable<std::optional<WebSocket::Message>> WebSocket::read() {
  // The coroutine gets its own shared pointer, so the stream outlives the WebSocket if that is
  // destroyed during the read.
  co_return co_await detail::run_on(impl_->strand(), read_on_strand(impl_));
}

asio::awaitable<void> WebSocket::write(std::string_view data, bool binary) {
  co_await detail::run_on(impl_->strand(), write_on_strand(impl_, asio::buffer(data.data(), data.size()), binary));
}

// Reads and writes of a caller already on the session's strand, without a
// time limit, go straight to the stream: no hop, no timer, nothing allocated.
namespace {
[[noreturn]] void broken(Impl& impl, const error_code& ec, TransportKind kind) {
  beast::get_lowest_layer(impl.socket).close();
  fail(ws_failure(ec, kind));
}
}  // namespace

asio::awaitable<WebSocket::Piece> WebSocket::read_some(asio::mutable_buffer into) {
  Impl& impl = *impl_;
  // Both conditions are needed: a time limit needs the timer of the other path, and off the strand
  // the stream must not be touched. This path holds only a reference to Impl, so the caller must
  // keep the WebSocket alive until the read ends.
  if (!impl.timeouts.read && (co_await asio::this_coro::executor) == impl.strand()) {
    auto [ec, n] = co_await impl.socket.async_read_some(into, detail::tuple_awaitable);
    if (ec && ec != ws::error::closed) broken(impl, ec, TransportKind::BodyRead);
    co_return piece_of(impl, ec, n);
  }
  co_return co_await detail::run_on(impl.strand(), read_some_on_strand(impl_, into));
}

asio::awaitable<void> WebSocket::write(std::span<const asio::const_buffer> parts, bool binary) {
  Impl& impl = *impl_;
  if (!impl.timeouts.write && (co_await asio::this_coro::executor) == impl.strand()) {
    impl.socket.binary(binary);
    auto [ec, n] = co_await impl.socket.async_write(parts, detail::tuple_awaitable);
    // Here a session closed by the peer is a failure too, as there is nobody left to receive the
    // message.
    if (ec) broken(impl, ec, TransportKind::BodyWrite);
    co_return;
  }
  co_await detail::run_on(impl.strand(), write_on_strand(impl_, parts, binary));
}

asio::awaitable<void> WebSocket::close() {
  co_await detail::run_on(impl_->strand(), close_on_strand(impl_));
}

}  // namespace tessaryn::net
