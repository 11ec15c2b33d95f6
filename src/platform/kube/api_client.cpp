/*
 * Sends requests to one Kubernetes API server and turns each outcome into a value or a classified
 * failure. build() puts the first credentials and the HTTP client into a shared State. Each later
 * request takes its headers from auth_headers(), which renews stale credentials, and goes out
 * through open() or, for an upgrade, through WebSocket::connect. What open() returns must pass
 * answer_failure() before its body is used, because an error status is not yet a failure there.
 */
#include "platform/kube/api_client.hpp"

#include <fmt/format.h>

#include <mutex>

#include "base/async_mutex.hpp"
#include "base/codec.hpp"
#include "base/json_read.hpp"
#include "base/logging.hpp"
#include "base/text.hpp"
#include "base/timings.hpp"
#include "platform/kube/api_status.hpp"
#include "platform/kube/auth_provider.hpp"
#include "platform/kube/exec_plugin.hpp"
#include "platform/net/encode.hpp"
#include "platform/net/error.hpp"
#include "platform/net/proxy.hpp"
#include "platform/net/url.hpp"

namespace tessaryn::kube {

namespace asio = boost::asio;
using SystemClock = std::chrono::system_clock;

namespace {
// A token from a file serves requests for this long before the file is read again, so a replaced
// token is picked up without a read for every request.
constexpr auto kTokenFileReuse = std::chrono::minutes(1);

FailurePtr kube_failure(std::string message, FailurePtr cause = nullptr) {
  return make_failure(FailureKind::Kube, std::move(message), std::move(cause));
}
// The inner message is copied up before the inner failure is moved in as the cause, so the outer
// failure reads the same on its own.
FailurePtr service_failure(FailurePtr inner) {
  std::string message = inner ? inner->message : std::string("request failed");
  return make_failure(FailureKind::Service, std::move(message), std::move(inner));
}

// Trimming drops a line break at the end of the file, which would otherwise get into the
// Authorization header.
Expected<std::string, FailurePtr> read_token_file(const std::string& path) {
  auto token = read_credential_file(path, "token", FailureKind::Auth);
  if (!token) return token;
  return std::string(trim_ascii(*token));
}

// An empty user or uid sends no header. Groups and extra values get one header each, so two values
// under one extra key give two headers of the same name. The key is encoded because it becomes
// part of a header name.
net::Headers impersonation_headers(const AuthInfo& u) {
  net::Headers h;
  if (u.impersonate && !u.impersonate->empty()) h.push_back({"Impersonate-User", *u.impersonate});
  if (u.impersonate_uid && !u.impersonate_uid->empty()) h.push_back({"Impersonate-Uid", *u.impersonate_uid});
  if (u.impersonate_groups)
    for (const auto& g : *u.impersonate_groups) h.push_back({"Impersonate-Group", g});
  if (u.impersonate_user_extra)
    for (const auto& [key, values] : *u.impersonate_user_extra)
      for (const auto& v : values) h.push_back({"Impersonate-Extra-" + net::encode_query_value(key), v});
  return h;
}

// A base of "/k8s" and a path of "/api/v1/pods" give "/k8s/api/v1/pods"; an empty path becomes
// "/", so the target is never empty.
std::string target_of(const std::string& base, const ApiRequest& r) {
  std::string t = base + (r.path.empty() ? "/" : r.path);
  t += net::query_string(r.query);
  return t;
}
}  // namespace

// The members down to deadline are filled in by build() and only read afterwards, so they need no
// lock.
struct ApiClient::State {
  asio::any_io_executor ex;
  ClientConfig config;
  std::string base_path;  // the cluster URL's path, without a trailing '/'
  net::Headers fixed;     // impersonation and user agent
  std::string basic;      // "Basic ..." or empty
  std::optional<SystemClock::time_point> deadline;

  // Credentials that change while the client lives.
  AsyncMutex refresh;
  // Guards the token, its expiry, the time of the last file read and http. It is released before
  // any co_await, since a coroutine may resume on another thread and a std::mutex must be unlocked
  // by the thread that locked it.
  std::mutex mutex;
  std::string bearer;
  std::optional<SystemClock::time_point> bearer_expiry;
  // Steady time, so that setting the system clock does not change how long a token is reused.
  std::chrono::steady_clock::time_point token_file_read;
  // The pair that issue() last built http with, empty until it has done so. A new pair is compared
  // with it to see whether http must be replaced.
  std::string issued_cert, issued_key;
  std::shared_ptr<net::HttpClient> http;

  // Hands out a shared pointer, so a request under way keeps its HTTP client alive while issue()
  // puts another in its place.
  std::shared_ptr<net::HttpClient> current_http() {
    std::lock_guard lock(mutex);
    return http;
  }

  // Builds a client without changing the state, so a failure leaves the current one in use. The
  // certificate and key are parameters because build() passes those of the config and issue()
  // those just issued.
  Expected<std::shared_ptr<net::HttpClient>, FailurePtr> make_http(const std::string& cert, const std::string& key) {
    net::ClientSettings s;
    auto ep = net::endpoint_of(config.url);
    if (!ep)
      return unexpected(kube_failure(fmt::format("invalid cluster URL '{}'", net::mask_userinfo(config.cluster_url))));
    s.connect.endpoint = *ep;
    s.connect.timeouts = config.timeouts;
    // Both the TLS setup and the parsing of the proxy URL report problems by throwing; here they
    // become a Kube failure with the thrown one as its cause.
    try {
      if (ep->tls) {
        net::TlsSettings tls;
        if (!config.root_certs.empty()) tls.ca_data = certificates_pem(config.root_certs);
        tls.insecure_skip_verify = config.insecure_skip_tls_verify;
        tls.server_name = config.tls_server_name;
        tls.cert_data = cert;
        tls.key_data = key;
        s.connect.tls = net::TlsConfig::build(tls);
      }
      if (config.proxy_url) s.connect.proxy = net::parse_proxy_url(*config.proxy_url);
    } catch (const net::NetError& e) {
      return unexpected(kube_failure("failed to set up the connection to the cluster", e.failure));
    }
    return std::make_shared<net::HttpClient>(ex, std::move(s));
  }

  // Runs the plugin or provider again; called with `refresh` held.
  asio::awaitable<FailurePtr> issue() {
    // Only a placeholder, which either branch below overwrites. The plugin goes first when both
    // are configured, and the else branch relies on issued_credentials() having been true.
    Expected<IssuedCredential, FailurePtr> c = unexpected(FailurePtr());
    if (config.exec) c = co_await run_exec_plugin(*config.exec, config.exec_cluster_info);
    else c = co_await auth_provider_token(*config.user.auth_provider);
    if (!c) co_return c.error();
    std::shared_ptr<net::HttpClient> fresh;
    // An unchanged pair, or an answer without a certificate, keeps the present HTTP client and
    // with it the connections it has open.
    if (!c->client_cert_pem.empty() && (c->client_cert_pem != issued_cert || c->client_key_pem != issued_key)) {
      auto h = make_http(c->client_cert_pem, c->client_key_pem);
      if (!h) co_return h.error();
      fresh = *h;
    }
    // Everything that can fail is behind us, so token, expiry and client change together; an
    // earlier return leaves the old ones untouched.
    std::lock_guard lock(mutex);
    bearer = c->token;
    bearer_expiry = c->expiry;
    if (fresh) {
      issued_cert = c->client_cert_pem;
      issued_key = c->client_key_pem;
      http = std::move(fresh);
    }
    co_return nullptr;
  }

  bool issued_credentials() const { return config.exec || config.user.auth_provider; }

  // The headers that authenticate one request, issuing credentials again when they expired.
  asio::awaitable<Expected<net::Headers, FailurePtr>> auth_headers() {
    // Credentials without an expiry are never found stale here and serve for the client's whole
    // life.
    if (issued_credentials()) {
      bool stale;
      {
        std::lock_guard lock(mutex);
        stale = bearer_expiry && SystemClock::now() >= *bearer_expiry;
      }
      if (stale) {
        // Several requests may find the token expired at once. They queue for this lock and check
        // again once they have it, so those behind the first skip the plugin when the expiry has
        // moved ahead.
        auto guard = co_await refresh.lock();
        bool still;
        {
          std::lock_guard lock(mutex);
          still = bearer_expiry && SystemClock::now() >= *bearer_expiry;
        }
        if (still)
          if (auto f = co_await issue()) co_return unexpected(f);
      }
    } else if (config.user.token_file && !config.user.token_file->empty() &&
               !(config.user.token && !config.user.token->empty())) {
      // Reached only without a token given directly, the same precedence as in build(). A file
      // read at 0 s still serves a request at 59 s and is read again for one at 60 s.
      bool stale;
      {
        std::lock_guard lock(mutex);
        stale = std::chrono::steady_clock::now() - token_file_read >= kTokenFileReuse;
      }
      if (stale) {
        // Read without holding the mutex, so requests that find the token stale together may each
        // read the file. A failed read fails the request; the old token is not used in its place.
        auto t = read_token_file(*config.user.token_file);
        if (!t) co_return unexpected(t.error());
        std::lock_guard lock(mutex);
        bearer = *t;
        token_file_read = std::chrono::steady_clock::now();
      }
    }
    net::Headers h = fixed;
    // Held while the token is copied into the header, since a renewal may replace it at any
    // moment. A bearer token wins over basic credentials, and without either no Authorization
    // header is sent.
    std::lock_guard lock(mutex);
    if (!bearer.empty()) h.push_back({"Authorization", "Bearer " + bearer});
    else if (!basic.empty()) h.push_back({"Authorization", basic});
    co_return h;
  }
};

asio::awaitable<Expected<ApiClient, FailurePtr>> ApiClient::build(asio::any_io_executor ex, ClientConfig config) {
  auto s = std::make_shared<State>();
  s->ex = ex;
  s->config = std::move(config);
  // Refers to the stored config, because the parameter has been moved from.
  const ClientConfig& c = s->config;
  // With the trailing slashes gone, "/k8s/" becomes "/k8s" and "/" becomes empty, so appending a
  // path that starts with '/' gives no double slash.
  s->base_path = c.url.path;
  while (!s->base_path.empty() && s->base_path.back() == '/') s->base_path.pop_back();
  s->fixed = impersonation_headers(c.user);
  if (!c.user_agent.empty()) s->fixed.push_back({"User-Agent", c.user_agent});

  // A token given directly wins over a token file. A file that cannot be read fails the build
  // instead of leaving the client without credentials.
  if (c.user.token && !c.user.token->empty()) {
    s->bearer = *c.user.token;
  } else if (c.user.token_file && !c.user.token_file->empty()) {
    auto t = read_token_file(*c.user.token_file);
    if (!t) co_return unexpected(t.error());
    s->bearer = *t;
    s->token_file_read = std::chrono::steady_clock::now();
  }
  if (c.user.username && c.user.password)
    s->basic = "Basic " + base64_encode(*c.user.username + ":" + *c.user.password);

  // Starts with the certificate of the config; issue() below replaces this client if the plugin or
  // provider returns a certificate of its own.
  auto http = s->make_http(c.client_cert_pem, c.client_key_pem);
  if (!http) co_return unexpected(http.error());
  s->http = *http;
  // No one else has the state yet, so issue() can run here without the refresh lock.
  if (s->issued_credentials()) {
    if (auto f = co_await s->issue()) co_return unexpected(f);
    // Stays at the expiry of these first credentials; later renewals move bearer_expiry alone.
    s->deadline = s->bearer_expiry;
  }
  co_return ApiClient(std::move(s));
}

std::optional<SystemClock::time_point> ApiClient::credential_deadline() const { return state_->deadline; }
const ClientConfig& ApiClient::config() const { return state_->config; }

FailurePtr api_error(unsigned status, std::string_view reason, std::string_view body, bool cut) {
  // A cut body is parsed as unfinished input, so the members that came before the cut still count.
  if (auto st = read_status(body, !cut)) {
    std::uint16_t code = static_cast<std::uint16_t>(status);
    // The body's code wins over the HTTP status if it fits into 16 bits: status 500 with code 404
    // gives 404, while a code of 0 or 70000 leaves 500.
    if (st->code && *st->code > 0 && *st->code < 65536) code = static_cast<std::uint16_t>(*st->code);
    std::string message = utf8_lossy(st->message);
    if (st->message_cut) message += kCutMarker;
    // A body cut before its reason leaves the status line's.
    std::string why = st->reason ? *st->reason : cut ? std::string(reason) : std::string();
    return make_api_failure(code, std::move(message), std::move(why), std::move(st->details_kind),
                            std::move(st->details_name));
  }
  // For a body that is no Status. The marker shows that something was left out, either here or by
  // the caller: a whole body of 5000 bytes gets it too.
  constexpr std::size_t kShown = 4096;
  std::string text(trim_ascii(utf8_lossy(utf8_prefix(body, kShown))));
  if (cut || body.size() > kShown) text += kCutMarker;
  return make_api_failure(static_cast<std::uint16_t>(status), text, std::string(reason));
}

// Returns once the response head is there, whatever its status. A failure up to that point,
// credentials included, is wrapped as Service.
asio::awaitable<Expected<net::ResponseStream, FailurePtr>> ApiClient::open(const ApiRequest& r) const {
  auto& s = *state_;
  auto headers = co_await s.auth_headers();
  if (!headers) co_return unexpected(service_failure(headers.error()));
  // Method and path only: a body may be a Secret.
  logging::debug("tessaryn::kube", "{} {}", r.method, r.path);
  net::Request req;
  req.method = r.method;
  req.target = target_of(s.base_path, r);
  req.headers = std::move(*headers);
  req.headers.push_back({"Accept", r.accept});
  if (!r.body.empty()) req.headers.push_back({"Content-Type", r.content_type});
  req.body = r.body;
  // Taken after auth_headers(), so a certificate renewed there already serves this request.
  auto http = s.current_http();
  try {
    co_return co_await http->open(std::move(req));
  } catch (const net::NetError& e) {
    co_return unexpected(service_failure(e.failure));
  }
}

namespace {
// The failure an answer stands for: an error status with the message of its
// body, or a redirect, which is not followed. nullptr for a success.
asio::awaitable<FailurePtr> answer_failure(net::ResponseStream& stream) {
  unsigned status = stream.status();
  // Each status from 300 to 399 is a failure, with or without a Location; below 300 the body is
  // left unread for the caller.
  if (status >= 300 && status < 400) {
    auto location = stream.header("Location");
    co_return kube_failure(
        location ? fmt::format("the API server answered {} with a redirect to {}; redirects are not followed", status,
                               net::mask_userinfo(*location))
                 : fmt::format("the API server answered {} with a redirect to no location; redirects are not followed",
                               status));
  }
  if (status < 400) co_return nullptr;
  // If reading the body fails, this stays empty and the failure is made from the status line
  // alone, so the server's error is not hidden by a broken connection.
  net::ResponseStream::Prefix body;
  try {
    body = co_await stream.read_prefix(timings().api_error_body_limit);
  } catch (const net::NetError&) {
  }
  co_return api_error(status, stream.reason(), body.bytes.view(), body.cut);
}

// The request's address for messages, its user information masked.
std::string url_of(const ApiClient::State& s, const ApiRequest& r) {
  std::string base = s.config.cluster_url;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return net::mask_userinfo(base + (r.path.empty() ? "/" : r.path) + net::query_string(r.query));
}
}  // namespace

// Takes the request by value, which keeps it in the coroutine's frame while open() works on a
// reference to it.
asio::awaitable<Expected<net::BodyBuffer, FailurePtr>> ApiClient::request_text(ApiRequest r) const {
  auto stream = co_await open(r);
  if (!stream) co_return unexpected(stream.error());
  if (auto f = co_await answer_failure(*stream)) co_return unexpected(f);
  try {
    std::size_t limit = timings().api_body_limit;
    auto body = co_await stream->read_prefix(limit);
    // A body over the limit is refused whole, since a first part could pass for the complete
    // answer.
    if (body.cut)
      co_return unexpected(kube_failure(
          fmt::format("the answer of {} is larger than {}", url_of(*state_, r), byte_size_text(limit))));
    co_return std::move(body.bytes);
  } catch (const net::NetError& e) {
    // Not wrapped as Service: the head had arrived, so the failure keeps the network layer's own
    // kind.
    co_return unexpected(e.failure);
  }
}

asio::awaitable<Expected<json::value, FailurePtr>> ApiClient::request(ApiRequest r) const {
  auto text = co_await request_text(std::move(r));
  if (!text) co_return unexpected(text.error());
  // An empty body answers JSON null and is no decoding error.
  if (text->empty()) co_return json::value();
  boost::system::error_code ec;
  json::value v = read_json(text->view(), ec);
  if (ec) co_return unexpected(kube_failure(fmt::format("error decoding response body: {}", ec.message())));
  co_return v;
}

asio::awaitable<Expected<json::value, FailurePtr>> ApiClient::list(std::string path, Query query, ListAs as) const {
  ApiRequest r;
  r.path = std::move(path);
  r.query = std::move(query);
  if (as == ListAs::Table) r.accept = std::string(kAcceptTable);
  else if (as == ListAs::Metadata) r.accept = std::string(kAcceptMetadata);
  co_return co_await request(std::move(r));
}

// Passes the body piece by piece through a ListItemReader to the sink. Items reach the sink before
// the answer is known to be whole, so after a failure it may hold part of a list; only a nullptr
// result means that it has all of them.
asio::awaitable<FailurePtr> ApiClient::list_items(std::string path, Query query, ListItemSink& sink) const {
  ApiRequest r;
  r.path = std::move(path);
  r.query = std::move(query);
  auto stream = co_await open(r);
  if (!stream) co_return stream.error();
  if (auto f = co_await answer_failure(*stream)) co_return f;
  std::size_t limit = timings().api_body_limit;
  // Just a hint for the sink. A missing length, or one above the limit, gives none, and the bytes
  // counted below enforce the limit in any case.
  if (auto length = stream->content_length(); length && *length <= limit) sink.expect(static_cast<std::size_t>(*length));
  ListItemReader reader(sink);
  constexpr std::size_t kPiece = 256 * 1024;
  // On the heap, so that the coroutine's frame does not carry 256 KiB, and not zeroed, since each
  // read fills the part that is used.
  auto piece = std::make_unique_for_overwrite<char[]>(kPiece);
  std::size_t total = 0;
  // What the sink keeps of the items grows with the answer: it is held against
  // the budget of the bodies being read as it arrives.
  net::BodyBudget::Lease held;
  try {
    for (;;) {
      std::size_t n = co_await stream->read_some(piece.get(), kPiece);
      if (n == 0) break;
      total += n;
      // Checked before the piece is parsed, so nothing from beyond the limit reaches the sink.
      if (total > limit)
        co_return kube_failure(fmt::format("the answer of {} is larger than {}", url_of(*state_, r), byte_size_text(limit)));
      // Given the running total, not the size of the piece: two reads of 100 KiB ask for 100 and
      // then 200 KiB.
      if (!held.hold(total)) co_return kube_failure(net::BodyBudget::refusal());
      // A reader that stops early ends the loop without a failure of its own; finish() and
      // has_items() below decide what is reported.
      if (!reader.write({piece.get(), n})) break;
    }
  } catch (const net::NetError& e) {
    co_return e.failure;
  }
  if (!reader.finish())
    co_return kube_failure(fmt::format("error decoding response body: {}", reader.error().message()));
  if (!reader.has_items()) co_return kube_failure("error decoding response body: missing field `items`");
  co_return nullptr;
}

// A stream handed out has a status below 300, since answer_failure() has turned the others into
// failures.
asio::awaitable<Expected<ApiStream, FailurePtr>> ApiClient::stream(ApiRequest r) const {
  auto stream = co_await open(r);
  if (!stream) co_return unexpected(stream.error());
  if (auto f = co_await answer_failure(*stream)) co_return unexpected(f);
  co_return ApiStream(std::move(*stream));
}

asio::awaitable<Expected<net::WebSocket, FailurePtr>> ApiClient::websocket(ApiRequest r,
                                                                         net::WebSocketRequest upgrade) const {
  auto& s = *state_;
  auto headers = co_await s.auth_headers();
  if (!headers) co_return unexpected(service_failure(headers.error()));
  logging::debug("tessaryn::kube", "{} {} (upgrade)", r.method, r.path);
  upgrade.target = target_of(s.base_path, r);
  // The client's own headers go ahead of those the caller put into the upgrade.
  upgrade.headers.insert(upgrade.headers.begin(), headers->begin(), headers->end());
  // A copy, so the shorter time-out set below applies to this session and not to the client's
  // other connections.
  net::ConnectSettings connect = s.current_http()->settings().connect;
  auto limit = timings().websocket_upgrade_limit;
  // The limit caps the configured time-out and stands in for a missing one. If it were 30 s, a
  // time-out of 10 s would stay, while 60 s or none would become 30 s.
  connect.timeouts.connect = std::min(connect.timeouts.connect.value_or(limit), limit);
  try {
    co_return co_await net::WebSocket::connect(s.ex, connect, std::move(upgrade));
  } catch (const net::UpgradeRefused& e) {
    // The server did answer, so this is an Api failure like any error status; without an answer it
    // is a Service failure below.
    co_return unexpected(api_error(e.response.status, e.response.reason, e.response.body));
  } catch (const net::NetError& e) {
    co_return unexpected(service_failure(e.failure));
  }
}

// The three reads of ApiStream turn the network layer's exceptions into returned failures and pass
// them on unwrapped.
asio::awaitable<Expected<std::optional<std::string>, FailurePtr>> ApiStream::read_line(std::size_t max_line) {
  try {
    co_return co_await stream_.read_line(max_line);
  } catch (const net::NetError& e) {
    co_return unexpected(e.failure);
  }
}

// dst must stay valid until the awaited read has finished.
asio::awaitable<Expected<std::size_t, FailurePtr>> ApiStream::read_some(char* dst, std::size_t cap) {
  try {
    co_return co_await stream_.read_some(dst, cap);
  } catch (const net::NetError& e) {
    co_return unexpected(e.failure);
  }
}

asio::awaitable<Expected<std::optional<std::string>, FailurePtr>> ApiStream::read_chunk() {
  try {
    co_return co_await stream_.read_chunk();
  } catch (const net::NetError& e) {
    co_return unexpected(e.failure);
  }
}

}  // namespace tessaryn::kube
