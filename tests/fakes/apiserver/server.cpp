/*
 * Runs an HTTP or HTTPS server on one background thread, with Asio coroutines for the accept loop
 * and for each connection. start() binds the port before it launches the thread; accept_loop()
 * then spawns a session() per socket, which does any TLS handshake and hands over to serve().
 * serve() turns each request into an Incoming, asks the ApiHandler for a Reply and sends it as a
 * whole body, a timed stream, an endless body or a WebSocket. stop() halts the loop and joins the
 * thread before it touches the shared state.
 */
#include "fakes/apiserver/server.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "fakes/apiserver/api.hpp"
#include "platform/net/detail/any_stream.hpp"
#include "platform/net/detail/tls_records.hpp"

namespace tessaryn::fakes {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ws = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;
// Plain and TLS connections share one stream type, so that each operation of
// Beast below is compiled once.
using Stream = net::detail::AnyStream;
// Operations awaited with this return their error code in a tuple instead of throwing, so a client
// that goes away ends a coroutine through an ordinary check.
constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);

namespace {
// The encoder writes four characters for each started group of three bytes: 4 bytes of input give
// 4 * ((4 + 2) / 3) = 8 characters. Its closing NUL falls on the string's own terminator and is
// not counted in n.
std::string base64(std::string_view in) {
  std::string out(4 * ((in.size() + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// Gives "" unless the client sent a certificate that verified. The handshake lets failed
// verification pass, so the result has to be checked here. The get0 call adds no reference, so
// nothing is freed.
std::string peer_common_name(SSL* ssl) {
  X509* cert = SSL_get0_peer_certificate(ssl);
  if (!cert || SSL_get_verify_result(ssl) != X509_V_OK) return {};
  // Zeroed so that a subject without a common name reads as "".
  char buf[256] = {};
  X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, buf, sizeof buf);
  return buf;
}

// Subprotocols the echo endpoint accepts, most preferred first.
const std::vector<std::string> echo_protocols = {"v5.channel.k8s.io", "v4.channel.k8s.io", "echo.test"};
}  // namespace

// Declaration order matters, as members are destroyed in reverse: coroutine frames still held by
// io go while the api and TLS context they refer to exist.
struct FakeApiServer::Impl {
  FakeOptions options;
  TestCa ca;
  Issued server_cert;
  Issued client;
  std::string token = random_hex(16);
  std::string basic_user;
  std::string basic_password = random_hex(12);
  ApiHandler api;
  std::optional<asio::ssl::context> tls;  // outlives the sessions kept by io
  // The hint 1 tells Asio that a single thread runs the loop; start() creates just one.
  asio::io_context io{1};
  std::optional<tcp::acceptor> acceptor;
  std::thread thread;
  std::uint16_t port = 0;
  // Atomic because sessions count on the server thread while connections() may be called from
  // another.
  std::atomic<std::uint64_t> connection_count{0};

  // Issues both certificates from the one CA and registers the token and basic user that
  // kubeconfig() prints. `options` is declared before basic_user, so it is already filled when the
  // name is built from it.
  explicit Impl(FakeOptions o) : options(std::move(o)), basic_user(options.context_prefix + "-basic") {
    IssueOptions so;
    so.common_name = "fake-apiserver";
    so.dns_names = {"localhost"};
    so.ip_addresses = {"127.0.0.1"};
    if (options.expired_server_cert) {
      so.not_before = std::chrono::hours(-48);
      so.not_after = std::chrono::hours(-24);
    }
    server_cert = ca.issue(so);
    IssueOptions co;
    co.common_name = options.context_prefix + "-cert";
    // Kubernetes takes the common name of a client certificate as the user and its organizations
    // as groups; system:masters is the built-in group with full access.
    co.organizations = {"system:masters"};
    co.server = false;
    client = ca.issue(co);
    api.set_control_token(token, options.context_prefix + "-token");
    api.add_basic_user(basic_user, basic_password);
  }

  // Must finish before the accept loop runs, because each session creates its SSL object from this
  // context.
  void setup_tls() {
    tls.emplace(asio::ssl::context::tls_server);
    tls->use_certificate_chain(asio::buffer(server_cert.cert_pem));
    tls->use_private_key(asio::buffer(server_cert.key_pem), asio::ssl::context::pem);
    // Client certificates are verified against this CA, which also issued the one in the
    // kubeconfig.
    tls->add_certificate_authority(asio::buffer(ca.cert_pem()));
    // Send the serving certificate alone, as API servers do, not a chain built from the trust store.
    SSL_CTX_set_mode(tls->native_handle(), SSL_MODE_NO_AUTO_CHAIN);
    // Ask for a client certificate; requests without one authenticate otherwise.
    SSL_CTX_set_verify(tls->native_handle(), SSL_VERIFY_PEER, [](int, X509_STORE_CTX*) { return 1; });
    // Asking for client certificates makes OpenSSL refuse to resume a session without a context for them.
    static constexpr unsigned char session_context[] = "fake-apiserver";
    // The length leaves out the literal's terminating NUL.
    SSL_CTX_set_session_id_context(tls->native_handle(), session_context, sizeof session_context - 1);
    // Make the CA known to clients choosing a certificate.
    STACK_OF(X509_NAME)* names = sk_X509_NAME_new_null();
    BIO* bio = BIO_new_mem_buf(ca.cert_pem().data(), static_cast<int>(ca.cert_pem().size()));
    X509* ca_cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    // The list owns its names, so it gets a copy; the certificate holding the original is freed
    // below.
    sk_X509_NAME_push(names, X509_NAME_dup(X509_get_subject_name(ca_cert)));
    // The context takes ownership of `names`, which is why it is not freed here.
    SSL_CTX_set_client_CA_list(tls->native_handle(), names);
    X509_free(ca_cert);
    BIO_free(bio);
  }

  // The echo endpoint: every message comes back as it was sent; "close" closes.
  static Upgrade echo_upgrade(const http::request<http::string_body>& req) {
    Upgrade up;
    std::string offered(req[http::field::sec_websocket_protocol]);
    for (const auto& p : echo_protocols) {
      // The order of echo_protocols decides, not the client's: an offer of "echo.test,
      // v5.channel.k8s.io" gets v5.channel.k8s.io. Without a match the subprotocol is left unset.
      if (offered.find(p) != std::string::npos) {
        up.subprotocol = p;
        break;
      }
    }
    // The lambda captures nothing, so the coroutine does not depend on the lambda object staying
    // alive.
    up.run = [](WsChannel& channel) -> asio::awaitable<void> {
      for (;;) {
        auto msg = co_await channel.read();
        if (!msg) co_return;
        if (msg->data == "close") {
          co_await channel.close(static_cast<std::uint16_t>(ws::close_code::going_away), "asked to close");
          // The next read fails on the closed socket and ends the loop.
          continue;
        }
        if (!co_await channel.write(std::move(msg->data), msg->binary)) co_return;
      }
    };
    return up;
  }

  // Adapts a Beast WebSocket to WsChannel, turning errors into nullopt or false. It only refers to
  // the socket, which must outlive it; accept_upgrade() keeps both in one coroutine frame.
  class BeastChannel final : public WsChannel {
   public:
    explicit BeastChannel(ws::stream<Stream&>& socket) : socket_(socket) {}
    asio::awaitable<std::optional<Message>> read() override {
      beast::flat_buffer msg;
      auto [ec, n] = co_await socket_.async_read(msg, tuple_awaitable);
      if (ec) co_return std::nullopt;
      co_return Message{socket_.got_binary(), beast::buffers_to_string(msg.data())};
    }
    // `data` is taken by value so that the bytes live in this frame until the write completes.
    asio::awaitable<bool> write(std::string data, bool binary) override {
      socket_.binary(binary);
      auto [ec, n] = co_await socket_.async_write(asio::buffer(data), tuple_awaitable);
      co_return !ec;
    }
    // A message larger than `into` arrives over several calls; the flag in the last Piece marks
    // its end.
    asio::awaitable<std::optional<Piece>> read_some(asio::mutable_buffer into) override {
      auto [ec, n] = co_await socket_.async_read_some(into, tuple_awaitable);
      if (ec) co_return std::nullopt;
      co_return Piece{n, socket_.is_message_done()};
    }
    // Sends all the buffers as one binary message. The caller keeps their memory valid until the
    // write completes.
    asio::awaitable<bool> write_parts(std::span<const asio::const_buffer> parts) override {
      socket_.binary(true);
      auto [ec, n] = co_await socket_.async_write(parts, tuple_awaitable);
      co_return !ec;
    }
    asio::awaitable<void> close(std::uint16_t code, std::string reason) override {
      co_await socket_.async_close(ws::close_reason(static_cast<ws::close_code>(code), reason), tuple_awaitable);
    }

   private:
    ws::stream<Stream&>& socket_;
  };

  asio::awaitable<void> accept_upgrade(Stream& stream, http::request<http::string_body> req, Upgrade& upgrade) {
    ws::stream<Stream&> socket(stream);
    // A message leaves as one frame, not in pieces of the small default buffer.
    socket.auto_fragment(false);
    // The decorator edits the handshake response, so it has to be set before async_accept.
    socket.set_option(ws::stream_base::decorator([chosen = upgrade.subprotocol](ws::response_type& res) {
      if (!chosen.empty()) res.set(http::field::sec_websocket_protocol, chosen);
    }));
    // serve() has already read the upgrade request from the stream, so it is passed in rather than
    // read again.
    auto [aec] = co_await socket.async_accept(req, tuple_awaitable);
    if (aec) co_return;
    BeastChannel channel(socket);
    co_await upgrade.run(channel);
  }

  // A chunked body fed by the reply's stream until its time is up; the
  // connection closes afterwards.
  asio::awaitable<void> stream_body(Stream& stream, Reply& reply, unsigned version) {
    http::response<http::empty_body> res{static_cast<http::status>(reply.status), version};
    res.set(http::field::content_type, reply.content_type);
    res.chunked(true);
    res.keep_alive(false);
    http::response_serializer<http::empty_body> sr(res);
    // Only the header goes through the serializer; the chunks of the body are written to the
    // stream by hand.
    auto [hec, hn] = co_await http::async_write_header(stream, sr, tuple_awaitable);
    if (hec) co_return;
    auto deadline = std::chrono::steady_clock::now() + reply.stream_for;
    asio::steady_timer timer(co_await asio::this_coro::executor);
    for (;;) {
      // Decided before the call, so the source learns that this is its final turn and can still
      // hand over lines.
      bool last = std::chrono::steady_clock::now() >= deadline;
      auto lines = reply.stream(last);
      // An empty list means nothing to send yet, while no list at all ends the stream before its
      // deadline.
      if (lines && !lines->empty()) {
        std::string data;
        for (auto& l : *lines) data += l + "\n";
        auto [wec, wn] = co_await asio::async_write(stream, http::make_chunk(asio::buffer(data)), tuple_awaitable);
        if (wec) co_return;
      }
      if (!lines || last) break;
      // Polls every 5 ms; waiting on a timer leaves the thread free for other connections.
      timer.expires_after(std::chrono::milliseconds(5));
      co_await timer.async_wait(tuple_awaitable);
    }
    // A cut leaves out the terminating chunk, so the client sees a broken body. Its text, if any,
    // goes out first without a newline, which allows half a line.
    if (reply.cut && *reply.cut) {
      if (!(*reply.cut)->empty())
        co_await asio::async_write(stream, http::make_chunk(asio::buffer(**reply.cut)), tuple_awaitable);
      co_return;
    }
    co_await asio::async_write(stream, http::make_chunk_last(), tuple_awaitable);
  }

  // A chunked body that never ends, written until the client goes away.
  asio::awaitable<void> endless_body(Stream& stream, const EndlessBody& body, unsigned version) {
    http::response<http::empty_body> res{http::status::ok, version};
    res.set(http::field::content_type, "application/json");
    res.chunked(true);
    res.keep_alive(false);
    http::response_serializer<http::empty_body> sr(res);
    auto [hec, hn] = co_await http::async_write_header(stream, sr, tuple_awaitable);
    if (hec) co_return;
    if (!body.start.empty()) {
      auto [wec, wn] = co_await asio::async_write(stream, http::make_chunk(asio::buffer(body.start)), tuple_awaitable);
      if (wec) co_return;
    }
    // Repeats the piece to at least 256 KiB so that each write is large: a 1000-byte piece is
    // repeated 263 times. The piece must not be empty, or the filling loop would not finish.
    std::string pieces;
    while (pieces.size() < 256 * 1024) pieces += body.piece;
    // Only a failed write, as when the client disconnects, leaves this loop.
    for (;;) {
      auto [wec, wn] = co_await asio::async_write(stream, http::make_chunk(asio::buffer(pieces)), tuple_awaitable);
      if (wec) co_return;
    }
  }

  asio::awaitable<void> serve(Stream& stream, std::uint64_t id, std::string cert_user) {
    // Kept across requests because a read can take in the first bytes of the next request.
    beast::flat_buffer buffer;
    for (;;) {
      // A Beast parser handles one message, so each request gets a new one. The limit is raised
      // because Beast's default for requests is 1 MiB.
      http::request_parser<http::string_body> parser;
      parser.body_limit(256 * 1024 * 1024);
      auto [rec, rn] = co_await http::async_read(stream, buffer, parser, tuple_awaitable);
      // Also the normal end, when a client closes an idle connection.
      if (rec) co_return;
      auto req = parser.release();
      Incoming in;
      in.method = std::string(req.method_string());
      in.target = std::string(req.target());
      for (const auto& f : req) {
        std::string name(f.name_string());
        // Header names are case-insensitive in HTTP; lower case gives lookups one spelling.
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Collected as a list so that repeated headers, such as several groups, are all kept. It
        // comes before `name` is moved away below.
        if (name.starts_with("impersonate-")) in.impersonation.push_back(fmt::format("{}: {}", name, f.value()));
        in.headers.emplace(std::move(name), std::string(f.value()));
      }
      in.body = req.body();
      in.connection = id;
      in.client_cert_user = cert_user;
      // Answered before the ApiHandler is asked, so the echo endpoint does not depend on its
      // state.
      if (ws::is_upgrade(req) && in.target.starts_with("/_fake/ws-echo")) {
        auto up = echo_upgrade(req);
        co_await accept_upgrade(stream, std::move(req), up);
        co_return;
      }
      Reply reply = api.handle(in);
      // The wait suspends this connection alone. It comes before the drop, so a reply can both
      // stall and then close without an answer.
      if (reply.delay.count() > 0) {
        asio::steady_timer timer(co_await asio::this_coro::executor, reply.delay);
        co_await timer.async_wait(tuple_awaitable);
      }
      if (reply.drop) co_return;
      if (reply.upgrade && ws::is_upgrade(req)) {
        co_await accept_upgrade(stream, std::move(req), *reply.upgrade);
        co_return;
      }
      // The request lacked the upgrade headers; the 400 goes out through the ordinary path below.
      if (reply.upgrade) reply = status_reply(400, "Upgrade request required");
      if (reply.endless) {
        co_await endless_body(stream, *reply.endless, req.version());
        co_return;
      }
      if (reply.stream) {
        co_await stream_body(stream, reply, req.version());
        co_return;
      }
      http::response<http::string_body> res{static_cast<http::status>(reply.status), req.version()};
      res.set(http::field::content_type, reply.content_type);
      res.set(http::field::cache_control, "no-cache, private");
      res.body() = std::move(reply.body);
      res.keep_alive(req.keep_alive());
      if (in.method == "HEAD") {
        // HEAD reports the length GET would have, so it is set before the body is cleared. Only
        // the header is then written.
        res.content_length(res.body().size());
        res.body().clear();
        http::response_serializer<http::string_body> sr(res);
        sr.split(true);
        auto [hec, hn] = co_await http::async_write_header(stream, sr, tuple_awaitable);
        if (hec) co_return;
      } else {
        res.prepare_payload();
        auto [wec, wn] = co_await http::async_write(stream, res, tuple_awaitable);
        if (wec) co_return;
      }
      if (!req.keep_alive()) co_return;
    }
  }

  asio::awaitable<void> session(tcp::socket socket) {
    // Numbers start at 1 and are taken before the handshake, so connections that fail it count
    // too.
    std::uint64_t id = ++connection_count;
    // Small chunks leave at once instead of waiting to be merged.
    socket.set_option(tcp::no_delay(true));
    Stream stream(std::move(socket));
    std::string cert_user;
    if (tls) {
      auto& session = stream.start_tls_records(SSL_new(tls->native_handle()));
      auto [hec] = co_await session.async_handshake(asio::ssl::stream_base::server, tuple_awaitable);
      if (hec) co_return;
      // Known only after the handshake; it stays the same for every request on the connection.
      cert_user = peer_common_name(session.native_handle());
    }
    co_await serve(stream, id, std::move(cert_user));
    error_code ignored;
    // The peer may have closed already, so an error here means nothing.
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, socket] = co_await acceptor->async_accept(tuple_awaitable);
      if (ec) {
        // A closed acceptor ends the loop; other errors, such as a client gone before it was
        // accepted, cost that one connection.
        if (ec == asio::error::operation_aborted || !acceptor->is_open()) co_return;
        continue;
      }
      // Each session is its own coroutine, so a slow client does not hold up accepting.
      asio::co_spawn(io, session(std::move(socket)), asio::detached);
    }
  }
};

FakeApiServer::FakeApiServer(FakeOptions options) : impl_(std::make_unique<Impl>(options)) {}

// Destroying a thread that is still joinable would terminate the process.
FakeApiServer::~FakeApiServer() { stop(); }

// Whatever can throw while listening is set up happens before the thread exists, so a failed bind
// leaves no thread to join.
void FakeApiServer::start() {
  auto& s = *impl_;
  if (s.options.tls) s.setup_tls();
  s.acceptor.emplace(s.io);
  tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), s.options.port);
  s.acceptor->open(ep.protocol());
  // Lets a fixed port be bound again while old connections linger in TIME_WAIT.
  s.acceptor->set_option(tcp::acceptor::reuse_address(true));
  s.acceptor->bind(ep);
  s.acceptor->listen();
  // With port 0 the system picks one, so the real number is read back.
  s.port = s.acceptor->local_endpoint().port();
  s.api.set_server_address(fmt::format("127.0.0.1:{}", s.port));
  // Spawned before run(), which would return at once if it had no work.
  asio::co_spawn(s.io, s.accept_loop(), asio::detached);
  s.thread = std::thread([&s] { s.io.run(); });
}

// Does nothing before start() or on a second call. The join comes before the acceptor and api are
// touched, so neither is in use by the server thread.
void FakeApiServer::stop() {
  auto& s = *impl_;
  if (!s.thread.joinable()) return;
  s.io.stop();
  s.thread.join();
  s.acceptor.reset();
  s.api.release_port_forwards();
}

std::uint16_t FakeApiServer::port() const { return impl_->port; }
std::string FakeApiServer::url() const {
  return fmt::format("{}://127.0.0.1:{}", impl_->options.tls ? "https" : "http", impl_->port);
}
const TestCa& FakeApiServer::ca() const { return impl_->ca; }
const std::string& FakeApiServer::token() const { return impl_->token; }
const Issued& FakeApiServer::client_cert() const { return impl_->client; }
const std::string& FakeApiServer::basic_user() const { return impl_->basic_user; }
const std::string& FakeApiServer::basic_password() const { return impl_->basic_password; }
ApiHandler& FakeApiServer::api() { return impl_->api; }
std::uint64_t FakeApiServer::connections() const { return impl_->connection_count.load(); }

// The URL contains the bound port, so call this after start(). The fields ending in -data hold the
// PEM text in base64, and doubled braces in the template print as single ones.
std::string FakeApiServer::kubeconfig() const {
  const auto& s = *impl_;
  return fmt::format(R"(apiVersion: v1
kind: Config
clusters:
- name: {prefix}
  cluster:
    server: {url}
    certificate-authority-data: {ca}
users:
- name: {prefix}-token
  user:
    token: {token}
- name: {prefix}-cert
  user:
    client-certificate-data: {cert}
    client-key-data: {key}
- name: {prefix}-basic
  user:
    username: {user}
    password: {password}
contexts:
- name: {prefix}-token
  context:
    cluster: {prefix}
    user: {prefix}-token
    namespace: default
- name: {prefix}-cert
  context:
    cluster: {prefix}
    user: {prefix}-cert
    namespace: default
- name: {prefix}-basic
  context:
    cluster: {prefix}
    user: {prefix}-basic
    namespace: default
current-context: {prefix}-token
preferences: {{}}
)",
                     fmt::arg("prefix", s.options.context_prefix), fmt::arg("url", url()),
                     fmt::arg("ca", base64(s.ca.cert_pem())), fmt::arg("token", s.token),
                     fmt::arg("cert", base64(s.client.cert_pem)), fmt::arg("key", base64(s.client.key_pem)),
                     fmt::arg("user", s.basic_user), fmt::arg("password", s.basic_password));
}

void FakeApiServer::write_kubeconfig(const std::filesystem::path& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << kubeconfig();
  // Also catches a file that could not be opened, since writing to it sets the failure state.
  if (!out) throw std::runtime_error("could not write " + path.string());
  // The file holds a private key, a token and a password, so it is left readable by its owner
  // alone.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace tessaryn::fakes
