/*
 * Opens connections and moves bytes over them with time limits. connect_stream runs establish
 * under a single limit: look up the name, connect, pass through the proxy if there is one, then
 * shake hands if the target wants TLS. AnyStream hides whether the bytes go over the bare socket,
 * Asio's TLS stream or TlsRecords, and Stream puts timeouts and error translation on top.
 * establish hands failures back as values, and they are thrown only once the limit and
 * cancellation have been looked at.
 */
#include "platform/net/stream.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>
#include <openssl/err.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/x509v3.h>

#include "base/close_on_exec.hpp"
#include "platform/net/detail/renegotiation.hpp"
#include "platform/net/detail/stream_impl.hpp"
#include "platform/net/detail/tls_records.hpp"
#include "platform/net/detail/tunnel.hpp"
#include "platform/net/error.hpp"

namespace tessaryn::net {

namespace detail {

AnyStream::AnyStream(tcp::socket s) : plain_(std::move(s)) {}
AnyStream::AnyStream(AnyStream&&) noexcept = default;
AnyStream& AnyStream::operator=(AnyStream&&) noexcept = default;
AnyStream::~AnyStream() = default;

// One of the three layers holds the socket at a time: plain_ until TLS starts, then tls_ or
// records_. On a stream whose contents were moved away there is none to return.
tcp::socket& AnyStream::socket() { return tls_ ? tls_->next_layer() : records_ ? records_->socket() : *plain_; }
const tcp::socket& AnyStream::socket() const {
  return tls_ ? tls_->next_layer() : records_ ? records_->socket() : *plain_;
}

// Needs plain_ to hold the socket, so it can run only once. Asio's stream takes ownership of ssl
// and frees it. References obtained from socket() beforehand are dangling afterwards, because the
// socket has moved.
asio::ssl::stream<tcp::socket>& AnyStream::start_tls(SSL* ssl) {
  tls_.emplace(std::move(*plain_), ssl);
  plain_.reset();
  return *tls_;
}

TlsRecords& AnyStream::start_tls_records(SSL* ssl) {
  records_ = std::make_unique<TlsRecords>(std::move(*plain_), ssl);
  plain_.reset();
  return *records_;
}

namespace {

// The handler of a read or write on Asio's TLS stream: once the session has
// refused a renegotiation, the operation's failure is that refusal. Bytes
// moved before it still count; the next operation fails at once.
auto refusing(asio::ssl::stream<tcp::socket>& tls, IoHandler handler) {
  // Wrapping the handler in a lambda would hide its executor and cancellation slot from Asio, so
  // both are read before the move and bound to the wrapper again. Without the slot, a cancellation
  // or time limit would not reach the operation.
  auto ex = asio::get_associated_executor(handler, tls.get_executor());
  auto slot = asio::get_associated_cancellation_slot(handler);
  return asio::bind_cancellation_slot(
      slot, asio::bind_executor(ex, [ssl = tls.native_handle(), h = std::move(handler)](error_code ec, std::size_t n) mutable {
        if (ec && renegotiation_refused(ssl)) ec = renegotiation_refused_error();
        std::move(h)(ec, n);
      }));
}

// Ends an operation that cannot start, through its executor.
void refuse(asio::ssl::stream<tcp::socket>& tls, IoHandler handler, error_code ec) {
  auto ex = asio::get_associated_executor(handler, tls.get_executor());
  // Posted and not called directly, because Asio's callers rely on a handler never running inside
  // the function that starts the operation.
  asio::post(tls.get_executor(), asio::bind_executor(ex, [h = std::move(handler), ec]() mutable { std::move(h)(ec, 0); }));
}

}  // namespace

// The handler is owed exactly one call on each path. A session that has already refused a
// renegotiation is not touched again: the read fails with that refusal and 0 bytes.
void AnyStream::start_read(const BufferList<asio::mutable_buffer>& b, IoHandler handler) {
  if (records_) records_->start_read(b, std::move(handler));
  else if (tls_ && renegotiation_refused(tls_->native_handle())) refuse(*tls_, std::move(handler), renegotiation_refused_error());
  else if (tls_) tls_->async_read_some(b, refusing(*tls_, std::move(handler)));
  else plain_->async_read_some(b, std::move(handler));
}

void AnyStream::start_write(const BufferList<asio::const_buffer>& b, IoHandler handler) {
  if (records_) records_->start_write(b, std::move(handler));
  else if (tls_ && renegotiation_refused(tls_->native_handle())) refuse(*tls_, std::move(handler), renegotiation_refused_error());
  else if (tls_) tls_->async_write_some(b, refusing(*tls_, std::move(handler)));
  else plain_->async_write_some(b, std::move(handler));
}

// Acts on the TCP socket under any TLS layer, without a TLS closing exchange. Errors are dropped,
// so closing a socket that is already closed or was never connected does no harm.
void AnyStream::close() {
  error_code ignored;
  socket().shutdown(tcp::socket::shutdown_both, ignored);
  socket().close(ignored);
}

// Beast's WebSocket code finds this overload by argument type when it ends a connection. The
// cleared ec reports success whatever the socket said.
void teardown(boost::beast::role_type, AnyStream& s, error_code& ec) {
  s.close();
  ec = {};
}

FailurePtr timed_out(std::string what) { return make_io_failure(IoKind::TimedOut, std::move(what)); }

// Cancellation and a lost peer are recognised first and give the same result whatever the caller
// was doing; kind only labels the errors that remain.
FailurePtr connection_failure(const error_code& ec, TransportKind kind) {
  if (ec == asio::error::operation_aborted) return make_transport_failure(TransportKind::Canceled);
  if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated)
    return make_transport_failure(TransportKind::IncompleteMessage,
                                  make_io_failure(IoKind::UnexpectedEof, "unexpected end of file"));
  return make_transport_failure(kind, system_cause(ec));
}

FailurePtr system_cause(const error_code& ec) {
  // Only the system category holds errno values. Resolver and TLS errors have numbers of their
  // own, which would name the wrong error if read as errno, so they keep just their text.
  if (ec.category() == boost::system::system_category()) return make_os_failure(ec.value());
  return make_failure(FailureKind::Other, ec.message());
}

namespace {

std::string tls_error_text(SSL* ssl, const error_code& ec, const std::string& checked_name) {
  // The verify result says which check failed, where the handshake's error code gives only a
  // general message, so it is consulted before ec.
  long verify = SSL_get_verify_result(ssl);
  if (verify == X509_V_ERR_HOSTNAME_MISMATCH || verify == X509_V_ERR_IP_ADDRESS_MISMATCH)
    return fmt::format("certificate verify failed: the certificate is not valid for '{}'", checked_name);
  if (verify != X509_V_OK)
    return fmt::format("certificate verify failed: {}", X509_verify_cert_error_string(verify));
  if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated)
    return "the server closed the connection during the handshake";
  std::string text = ec.message();
  return text;
}

// TCP keep-alive probes after 30 s of silence, every 10 s, three times: a
// peer that vanished ends a connection within a minute instead of hours.
void keep_alive(tcp::socket& socket) {
  // Failures to set these options are ignored, since the connection works without probes. With the
  // values below a silent peer is given up after 30 + 3 * 10 = 60 seconds.
  error_code ignored;
  socket.set_option(asio::socket_base::keep_alive(true), ignored);
  int idle = 30, interval = 10, count = 3;
  ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

// Every step of opening a connection; failures are returned, never thrown.
asio::awaitable<FailurePtr> establish(Stream::Impl& impl, const ConnectSettings& s, TlsLayer layer) {
  try {
    const Endpoint& target = s.endpoint;
    // With a proxy, the name looked up and dialled is the proxy's; the target is only named to it
    // later, in open_tunnel.
    std::string host = s.proxy ? s.proxy->host : target.host;
    std::uint16_t port = s.proxy ? s.proxy->port : target.port;
    // An IPv6 address is bracketed so that its colons stay apart from the port's: "::1" and 443
    // give "[::1]:443".
    std::string where = fmt::format("{}:{}", host.find(':') != std::string::npos ? "[" + host + "]" : host, port);

    tcp::resolver resolver(impl.io.get_executor());
    auto [rec, results] = co_await resolver.async_resolve(host, std::to_string(port), tuple_awaitable);
    if (rec == asio::error::operation_aborted) co_return make_transport_failure(TransportKind::Canceled);
    if (rec || results.empty())
      co_return make_failure(FailureKind::Other, fmt::format("failed to look up '{}'", host), system_cause(rec));
    auto [cec, ep] = co_await asio::async_connect(impl.io.socket(), results, tuple_awaitable);
    if (cec == asio::error::operation_aborted) co_return make_transport_failure(TransportKind::Canceled);
    if (cec) co_return make_failure(FailureKind::Other, fmt::format("tcp connect error to {}", where), system_cause(cec));
    // async_connect opens a fresh socket for each address it tries, so descriptor flags and socket
    // options can only be set once it has finished.
    set_close_on_exec(impl.io.socket().native_handle());
    error_code ignored;
    impl.io.socket().set_option(tcp::no_delay(true), ignored);
    keep_alive(impl.io.socket());

    if (s.proxy) {
      // The tunnel has to stand before TLS starts, so that the handshake is made with the target
      // and not with the proxy.
      if (auto f = co_await open_tunnel(impl.io.socket(), *s.proxy, target)) co_return f;
    }
    if (!target.tls) co_return nullptr;

    if (!s.tls) co_return make_failure(FailureKind::Other, "no TLS configuration for an https endpoint");
    SSL* ssl = SSL_new(s.tls->native());
    if (!ssl) co_return make_failure(FailureKind::Other, "could not create a TLS session");
    refuse_renegotiation(ssl);
    // A name set in the TLS configuration replaces the target's host both in what is sent to the
    // server and in what its certificate is checked against.
    const std::string& name = s.tls->server_name().empty() ? target.host : s.tls->server_name();
    // Server name indication is defined for host names only, so an IP literal is not sent.
    if (!is_ip_literal(name)) SSL_set_tlsext_host_name(ssl, name.c_str());
    if (s.tls->verify()) {
      // The chain and then the name: a mismatch is reported as the verify result.
      SSL_set_verify(ssl, SSL_VERIFY_PEER, nullptr);
      // Certificates list addresses apart from DNS names, so an IP literal needs the address
      // check; SSL_set1_host compares host names.
      if (is_ip_literal(name)) X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), name.c_str());
      else SSL_set1_host(ssl, name.c_str());
    } else {
      SSL_set_verify(ssl, SSL_VERIFY_NONE, nullptr);
    }
    error_code hec;
    if (layer == TlsLayer::Records) {
      std::tie(hec) = co_await impl.io.start_tls_records(ssl).async_handshake(asio::ssl::stream_base::client,
                                                                               tuple_awaitable);
    } else {
      std::tie(hec) = co_await impl.io.start_tls(ssl).async_handshake(asio::ssl::stream_base::client, tuple_awaitable);
    }
    if (hec == asio::error::operation_aborted) co_return make_transport_failure(TransportKind::Canceled);
    if (hec) {
      // The text is taken while the session still holds its verify result. Clearing the error
      // queue afterwards matters because OpenSSL keeps it per thread, and a leftover entry could
      // be blamed on another connection's next operation.
      auto cause = make_failure(FailureKind::Other, tls_error_text(ssl, hec, name));
      ERR_clear_error();
      co_return make_failure(FailureKind::Other, fmt::format("TLS handshake with {} failed", target.authority()),
                             std::move(cause));
    }
    co_return nullptr;
  } catch (const std::exception& e) {
    // An awaitable of Asio throws by default when it awaits after being cancelled. Such exceptions
    // end up here and count as cancellation, with their text kept as the cause.
    co_return make_transport_failure(TransportKind::Canceled, make_failure(FailureKind::Other, e.what()));
  }
}

}  // namespace

asio::awaitable<Stream> connect_stream(asio::any_io_executor ex, const ConnectSettings& settings, TlsLayer layer) {
  auto impl = std::make_unique<Stream::Impl>(AnyStream(tcp::socket(ex)));
  impl->timeouts = settings.timeouts;
  impl->peer = settings.endpoint.authority();
  // The steps run on the caller's executor, where the limit and the caller's
  // cancellation reach them (the socket may belong to a strand).
  auto here = co_await asio::this_coro::executor;
  // One limit covers all the steps together, from the lookup to the end of the handshake.
  // establish works on *impl by reference, so impl has to stay in this frame until it has
  // finished.
  auto r = co_await within(settings.timeouts.connect, [&](auto token) {
    return asio::co_spawn(here, establish(*impl, settings, layer), token);
  });
  if (r.cancelled) fail(make_transport_failure(TransportKind::Canceled));
  if (r.timed_out) fail(timed_out(fmt::format("connect to {} timed out", impl->peer)));
  // co_spawn delivers an exception pointer next to the coroutine's own result. Both must be empty
  // before the Stream is built; on any throw, impl is destroyed and its socket with it.
  auto& [eptr, failure] = r.value;
  if (eptr) std::rethrow_exception(eptr);
  if (failure) fail(failure);
  co_return Stream(std::move(impl));
}

}  // namespace detail

Stream::Stream() = default;
Stream::Stream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Stream::Stream(Stream&&) noexcept = default;
Stream& Stream::operator=(Stream&&) noexcept = default;
Stream::~Stream() {
  // impl_ is null in a default-constructed or moved-from Stream, which then has nothing to close.
  if (impl_) impl_->io.close();
}

boost::asio::awaitable<Stream> Stream::connect(boost::asio::any_io_executor ex, const ConnectSettings& settings) {
  co_return co_await detail::connect_stream(std::move(ex), settings, detail::TlsLayer::Asio);
}

boost::asio::awaitable<std::size_t> Stream::read_some(char* data, std::size_t size) {
  auto& io = impl_->io;
  // The limit applies to this one read, so a long transfer may take longer as long as each read
  // finishes in time.
  auto r = co_await detail::within(impl_->timeouts.read, [&](auto token) {
    return io.async_read_some(boost::asio::buffer(data, size), token);
  });
  auto [ec, n] = r.value;
  // An end of file goes through broken() too, although it is returned below as a plain 0 and not
  // as a failure.
  if (r.timed_out || r.cancelled || ec) impl_->broken();
  // Looked at before ec, so that an expired limit is reported as a timeout and not as whatever
  // error the interrupted read ended with.
  if (r.timed_out) fail(detail::timed_out(fmt::format("read from {} timed out", impl_->peer)));
  if (r.cancelled) fail(make_transport_failure(TransportKind::Canceled));
  if (ec == boost::asio::error::eof || ec == boost::asio::ssl::error::stream_truncated) co_return 0;
  if (ec) fail(detail::connection_failure(ec, TransportKind::BodyRead));
  co_return n;
}

boost::asio::awaitable<void> Stream::write(std::string_view data) {
  auto& io = impl_->io;
  // async_write repeats partial writes until all of data is out, and the limit covers the whole of
  // it. The bytes are not copied here, so the caller must keep them alive until the await returns.
  auto r = co_await detail::within(impl_->timeouts.write, [&](auto token) {
    return boost::asio::async_write(io, boost::asio::buffer(data.data(), data.size()), token);
  });
  auto [ec, n] = r.value;
  if (r.timed_out || r.cancelled || ec) impl_->broken();
  if (r.timed_out) fail(detail::timed_out(fmt::format("write to {} timed out", impl_->peer)));
  if (r.cancelled) fail(make_transport_failure(TransportKind::Canceled));
  if (ec) fail(detail::connection_failure(ec, TransportKind::BodyWrite));
}

void Stream::close() {
  if (impl_) impl_->io.close();
}

// Tells only whether this side still holds the socket open; a peer that has gone away shows up at
// the next read or write.
bool Stream::is_open() const { return impl_ && impl_->io.socket().is_open(); }

}  // namespace tessaryn::net
