/*
 * Sends HTTP/1.1 requests over pooled connections and hands back each response as a stream whose
 * body the caller pulls. open() takes an idle connection or makes one, exchanges the request for
 * the response head, and moves the connection into the ResponseStream. Reads of the body go
 * through read_body(), which drives the parser under a time limit and the caller's cancellation;
 * read_line() keeps what it read ahead in `lines`, and the other readers drain that first. When
 * the parser reaches the end of a message, finish() returns a keep-alive connection to the pool.
 * The pool is shared state behind a mutex, while a response stream has no lock and takes one read
 * at a time.
 */
#include "platform/net/http.hpp"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <tuple>

#include "base/text.hpp"
#include "platform/net/detail/http_errors.hpp"
#include "platform/net/detail/stream_impl.hpp"
#include "platform/net/error.hpp"

namespace tessaryn::net {

namespace http = boost::beast::http;
namespace asio = boost::asio;
using detail::error_code;

// Returns the first header whose name matches without regard to case. The result points into
// headers, so it is valid only while that list is unchanged.
std::optional<std::string_view> find_header(const Headers& headers, std::string_view name) {
  for (const auto& h : headers) {
    if (h.name.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(h.name[i])) == std::tolower(static_cast<unsigned char>(name[i]));
    if (same) return std::string_view(h.value);
  }
  return std::nullopt;
}

namespace detail {

// Error values have a meaning only within their category, so the switch runs for the HTTP parser's
// own errors alone; a socket or TLS error goes on to connection_failure() with io_kind. An early
// end becomes IncompleteMessage, which stale_connection() relies on to recognise a dead pooled
// connection.
FailurePtr http_failure(const error_code& ec, TransportKind io_kind) {
  if (ec.category() == http::make_error_code(http::error::end_of_stream).category()) {
    switch (static_cast<http::error>(ec.value())) {
      case http::error::end_of_stream:
      case http::error::partial_message:
      case http::error::short_read:
        return make_transport_failure(TransportKind::IncompleteMessage);
      case http::error::bad_method: return make_transport_failure(TransportKind::ParseMethod);
      case http::error::bad_version: return make_transport_failure(TransportKind::ParseVersion);
      case http::error::bad_target: return make_transport_failure(TransportKind::ParseUri);
      case http::error::bad_field:
      case http::error::bad_value:
      case http::error::bad_line_ending:
      case http::error::bad_obs_fold:
      case http::error::bad_alloc: return make_transport_failure(TransportKind::ParseHeader);
      case http::error::bad_content_length:
      case http::error::multiple_content_length: return make_transport_failure(TransportKind::ParseContentLength);
      case http::error::bad_transfer_encoding: return make_transport_failure(TransportKind::ParseTransferEncoding);
      case http::error::header_limit: return make_transport_failure(TransportKind::ParseTooLarge);
      case http::error::bad_status:
      case http::error::bad_reason: return make_transport_failure(TransportKind::ParseStatus);
      case http::error::bad_chunk:
      case http::error::bad_chunk_extension:
      case http::error::body_limit:
      case http::error::buffer_overflow:
        return make_transport_failure(TransportKind::BodyRead, make_failure(FailureKind::Other, ec.message()));
      default: return make_transport_failure(TransportKind::Internal, make_failure(FailureKind::Other, ec.message()));
    }
  }
  return connection_failure(ec, io_kind);
}

}  // namespace detail

namespace {
using Clock = std::chrono::steady_clock;

// A pooled connection and the moment it was put back, from which take_idle() measures its age.
struct Idle {
  Stream stream;
  Clock::time_point since;
};

void add_headers(Headers& out, const http::fields& fields) {
  for (const auto& f : fields) out.push_back({std::string(f.name_string()), std::string(f.value())});
}

FailurePtr line_too_long(size_t max_line) {
  return make_failure(FailureKind::Other, fmt::format("a line of the response is longer than {}", byte_size_text(max_line)));
}

// A server may have acted on a request before the connection broke, and repeating a POST or PATCH
// could then apply it twice. The comparison is case-sensitive.
bool retry_allowed(const std::string& method) { return method != "POST" && method != "PATCH"; }

// Failures that show a reused connection was already closed by the server.
bool stale_connection(const FailurePtr& f) {
  if (!f || f->kind != FailureKind::Transport) return false;
  if (f->transport_kind == TransportKind::IncompleteMessage) return true;
  if (f->transport_kind != TransportKind::Connection && f->transport_kind != TransportKind::BodyWrite) return false;
  // The system's error number sits in the cause; with no cause, 0 matches none of the codes below.
  int e = f->cause ? f->cause->os_error : 0;
  return e == ECONNRESET || e == EPIPE || e == ECONNABORTED;
}
}  // namespace

// The connection pool and settings, held by shared_ptr: the client and running open() calls own
// it, response streams refer to it weakly. The mutex guards idle, as streams may finish on
// different threads.
struct HttpClient::State {
  State(asio::any_io_executor e, ClientSettings s) : ex(std::move(e)), settings(std::move(s)) {}
  asio::any_io_executor ex;
  ClientSettings settings;
  mutable std::mutex mutex;
  std::vector<Idle> idle;

  // A connection of the caller's context first: its reads then complete on
  // the caller's own thread.
  std::optional<Stream> take_idle(const asio::execution_context& caller) {
    std::lock_guard lock(mutex);
    auto now = Clock::now();
    // Expired and closed connections are dropped first, so the choice below is made among usable
    // entries only.
    std::erase_if(idle, [&](Idle& e) { return now - e.since >= settings.idle_limit || !e.stream.is_open(); });
    if (idle.empty()) return std::nullopt;
    // put_idle() appends, so searching from the back finds the most recently used connection of
    // the caller's context.
    auto it = std::find_if(idle.rbegin(), idle.rend(), [&](Idle& e) {
      return &asio::query(e.stream.impl().io.get_executor(), asio::execution::context) == &caller;
    });
    // A reverse iterator's base() is one past its element: for a match at index 1, base() is index
    // 2 and prev gives 1 again. With no match, the newest connection of another context is taken.
    auto pick = it == idle.rend() ? std::prev(idle.end()) : std::prev(it.base());
    Stream s = std::move(pick->stream);
    idle.erase(pick);
    return s;
  }
  void put_idle(Stream s) {
    std::lock_guard lock(mutex);
    if (idle.size() >= settings.max_idle) idle.erase(idle.begin());
    idle.push_back({std::move(s), Clock::now()});
  }
};

namespace {
// What one read of a body asks the socket for at least: the HTTP reader's
// buffer holds this much, so a read takes whatever the socket has up to it.
constexpr size_t kBodyPiece = 64 * 1024;

// The limit on each wait for bytes of a body, kept by one timer for the
// whole stream instead of one per read: each read moves the deadline on, and
// the timer, when it fires while a read is pending, waits again until that
// read's deadline. Only a read that waited its whole limit is stopped, and a
// body that keeps coming arms the timer about once per limit.
struct BodyWait {
  // The timer's handler, the caller's cancellation and the read itself touch these fields without
  // a lock, so they must not run at the same time.
  explicit BodyWait(asio::any_io_executor ex) : executor(ex), timer(ex) {}
  asio::any_io_executor executor;
  asio::steady_timer timer;
  asio::cancellation_signal signal;  // stops the pending read
  Clock::time_point deadline;        // of the pending read
  std::uint64_t generation = 0;      // of the timer's current wait
  bool armed = false;
  // Gates the signal: neither the timer nor the caller emits unless a read is pending, since there
  // would be no operation to stop.
  bool reading = false;
  bool timed_out = false;
  bool cancelled = false;

  static void arm(const std::shared_ptr<BodyWait>& w) {
    w->armed = true;
    w->timer.expires_at(w->deadline);
    // The handler holds a reference to w, so the object outlives the stream if need be until the
    // wait has ended.
    w->timer.async_wait([w, generation = ++w->generation](const error_code& ec) {
      // A handler that is already queued can't be recalled by cancelling the timer. The number
      // lets an outdated one drop out before it clears armed, which by then may belong to a newer
      // wait.
      if (generation != w->generation) return;
      w->armed = false;
      if (ec || !w->reading) return;
      // With a limit of 30 s, a read at 0 s arms the timer for 30 s; a read at 10 s only moves the
      // deadline to 40 s. The timer fires at 30 s, sees 30 < 40 and waits again until 40 s.
      if (Clock::now() < w->deadline) return arm(w);
      w->timed_out = true;
      w->signal.emit(asio::cancellation_type::terminal);
    });
  }
  // Bounds the read about to start.
  static void bound(const std::shared_ptr<BodyWait>& w, Millis limit) {
    w->deadline = Clock::now() + limit;
    // A running timer that fires no later than the deadline is left alone, as its handler will
    // wait again. One set for later, after the limit was shortened, would fire too late and is
    // armed anew.
    if (!w->armed || w->timer.expiry() > w->deadline) arm(w);
  }
  void stop() {
    // Makes a handler that is already on its way ignore itself; cancel() alone would not stop it.
    ++generation;
    armed = false;
    timer.cancel();
  }
};
}  // namespace

// One response from its head to the end of its body. Until finish() the connection belongs to it;
// after that stream may have been moved to the pool, so code must check done before it touches
// stream.
struct ResponseStream::Impl {
  Stream stream;
  // Weak, so that a response which outlives its client does not keep the pool alive; finish() then
  // has nowhere to put the connection and leaves it here.
  std::weak_ptr<HttpClient::State> owner;
  http::response_parser<http::buffer_body> parser;
  unsigned status = 0;
  std::string reason;
  Headers headers;
  bool done = false;
  std::optional<Millis> idle_limit;  // for each read of the body, instead of the read time-out
  FailurePtr broken;                 // why the body can no longer be read
  std::shared_ptr<BodyWait> wait;    // made by the first read of the body
  BodyBuffer lines;       // body bytes read ahead of the caller (by read_line)
  size_t line_start = 0;  // first byte of the next line in `lines`
  size_t scanned = 0;     // bytes of `lines` known to hold no '\n'
  std::unique_ptr<char[]> chunk;  // what read_chunk reads into

  ~Impl() {
    // The timer's handler holds its own reference to the wait, so merely dropping ours would leave
    // the timer running until its deadline.
    if (wait) wait->stop();
  }

  size_t buffered() const { return lines.size() - line_start; }
  // Up to cap bytes of what `lines` holds ahead of the caller.
  size_t take_buffered(char* dst, size_t cap) {
    size_t n = std::min(cap, buffered());
    std::memcpy(dst, lines.data() + line_start, n);
    line_start += n;
    // Starting over once all is taken keeps consumed bytes from piling up at the front of `lines`.
    if (line_start == lines.size()) drop_lines();
    return n;
  }
  void drop_lines() {
    lines.clear();
    line_start = scanned = 0;
  }

  // Bytes of the body into dst (at most cap); 0 only at its end.
  asio::awaitable<size_t> read_body(char* dst, size_t cap) {
    if (broken) fail(broken);
    // Reads nothing once done is set, because finish() may have given the stream away.
    while (!done) {
      auto& impl = stream.impl();
      if (impl.buffer.capacity() < kBodyPiece) impl.buffer.reserve(kBodyPiece);
      auto& body = parser.get().body();
      body.data = dst;
      body.size = cap;
      body.more = true;
      auto [ec, timed_out, cancelled] = co_await read_piece(impl);
      // need_buffer only says that dst is full, which is a normal end of one read with this body
      // type.
      if (ec == http::error::need_buffer) ec = {};
      if (timed_out || cancelled || ec) {
        // The parser stopped inside the body: every later read fails the same way.
        impl.broken();
        wait->stop();
        // Kept as well as thrown, so that a later read reports the same cause instead of using the
        // closed connection.
        broken = timed_out   ? detail::timed_out(fmt::format("read from {} timed out", impl.peer))
                 : cancelled ? make_transport_failure(TransportKind::Canceled)
                             : detail::http_failure(ec, TransportKind::BodyRead);
        fail(broken);
      }
      // The parser leaves in size what it did not fill: with a cap of 65536 and 60000 left over,
      // 5536 bytes arrived.
      size_t n = cap - parser.get().body().size;
      if (parser.is_done()) finish();
      // A read may consume only framing, such as a chunk header, and yield no bytes. The loop then
      // reads on, because callers take 0 as the end of the body.
      if (n > 0) co_return n;
    }
    co_return 0;
  }

  // One read of the HTTP reader, within the wait's limit and the caller's
  // cancellation.
  asio::awaitable<std::tuple<error_code, bool, bool>> read_piece(Stream::Impl& impl) {
    auto ex = co_await asio::this_coro::executor;
    // A timer is bound to its executor, so a body read on from another executor gets a new wait.
    // This comes before the cancellation check because read_body() calls wait->stop() whenever
    // this reports a failure.
    if (!wait || wait->executor != ex) {
      if (wait) wait->stop();
      wait = std::make_shared<BodyWait>(ex);
    }
    auto caller = co_await asio::this_coro::cancellation_state;
    if (caller.cancelled() != asio::cancellation_type::none)
      co_return std::tuple{error_code(asio::error::operation_aborted), false, true};
    auto w = wait;
    w->timed_out = w->cancelled = false;
    // The limit is picked afresh for each read: the idle limit if one is set, else the
    // connection's read time-out.
    if (auto limit = idle_limit ? idle_limit : impl.timeouts.read) BodyWait::bound(w, *limit);
    auto slot = caller.slot();
    if (slot.is_connected())
      slot.assign([w](asio::cancellation_type type) {
        if (!w->reading) return;
        w->cancelled = true;
        w->signal.emit(type);
      });
    w->reading = true;
    auto [ec, ignored] = co_await http::async_read_some(
        impl.io, impl.buffer, parser, asio::bind_cancellation_slot(w->signal.slot(), detail::tuple_awaitable));
    w->reading = false;
    // Clears the handler the finished read may have left in the slot, so a later emission can't
    // reach it.
    w->signal.slot().clear();
    if (slot.is_connected()) slot.clear();
    bool cancelled = w->cancelled || caller.cancelled() != asio::cancellation_type::none;
    // Cancellation wins when both happened, so a caller that cancelled sees Canceled and not a
    // time-out.
    co_return std::tuple{ec, w->timed_out && !cancelled, cancelled};
  }

  // Runs once the parser has the complete message. Only here does a connection go back to the
  // pool; one whose body was abandoned halfway still has body bytes to come and would garble the
  // next response.
  void finish() {
    done = true;
    if (wait) wait->stop();
    if (!parser.keep_alive()) return;
    if (auto state = owner.lock()) state->put_idle(std::move(stream));
  }
};

ResponseStream::ResponseStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ResponseStream::ResponseStream(ResponseStream&&) noexcept = default;
ResponseStream& ResponseStream::operator=(ResponseStream&&) noexcept = default;
// The moves and the destructor are defined here because Impl is an incomplete type in the header.
ResponseStream::~ResponseStream() = default;

unsigned ResponseStream::status() const { return impl_->status; }
const std::string& ResponseStream::reason() const { return impl_->reason; }
const Headers& ResponseStream::headers() const { return impl_->headers; }
// Takes effect with the next read, as read_piece() picks its limit at the start; nullopt goes back
// to the read time-out.
void ResponseStream::set_idle_limit(std::optional<Millis> limit) { impl_->idle_limit = limit; }
// The parser can be done while read_line() still holds bytes that the caller hasn't seen.
bool ResponseStream::finished() const { return impl_->done && impl_->buffered() == 0; }

// The length the head announced, not what is left to read; nullopt when there was none, as with a
// chunked body.
std::optional<std::uint64_t> ResponseStream::content_length() const {
  if (auto n = impl_->parser.content_length()) return *n;
  return std::nullopt;
}

asio::awaitable<std::size_t> ResponseStream::read_some(char* dst, std::size_t cap) {
  auto& s = *impl_;
  // Bytes read ahead come earlier in the body than what the socket delivers, so they must go out
  // first.
  if (s.buffered() > 0) co_return s.take_buffered(dst, cap);
  co_return co_await s.read_body(dst, cap);
}

asio::awaitable<std::optional<std::string>> ResponseStream::read_chunk() {
  auto& s = *impl_;
  if (s.buffered() > 0) {
    std::string rest(s.lines.view().substr(s.line_start));
    s.drop_lines();
    co_return rest;
  }
  if (!s.chunk) s.chunk = std::make_unique_for_overwrite<char[]>(kBodyPiece);
  size_t n = co_await s.read_body(s.chunk.get(), kBodyPiece);
  if (n == 0) co_return std::nullopt;
  co_return std::string(s.chunk.get(), n);
}

// Returns the next line without its '\n' (a '\r' stays), or nullopt at the end. With "ab\ncd"
// held, the first call returns "ab" and sets line_start to 3. The next finds no '\n', shifts "cd"
// to the front with scanned at 2, and reads more, searching only the new bytes.
asio::awaitable<std::optional<std::string>> ResponseStream::read_line(std::size_t max_line) {
  auto& s = *impl_;
  for (;;) {
    const char* text = s.lines.data();
    // take_buffered() moves line_start without moving scanned, so the larger of the two is where
    // the search must begin.
    size_t from = std::max(s.scanned, s.line_start);
    const void* nl = from < s.lines.size() ? std::memchr(text + from, '\n', s.lines.size() - from) : nullptr;
    if (nl) {
      size_t at = static_cast<size_t>(static_cast<const char*>(nl) - text);
      if (at - s.line_start > max_line) fail(line_too_long(max_line));
      std::string line(text + s.line_start, at - s.line_start);
      s.line_start = s.scanned = at + 1;
      if (s.line_start == s.lines.size()) s.drop_lines();
      co_return line;
    }
    s.scanned = s.lines.size();
    // Checked before more is read, so a line that never ends is refused once it exceeds the limit
    // instead of growing further.
    if (s.scanned - s.line_start > max_line) fail(line_too_long(max_line));
    // Consumed lines are shifted out only when more input is needed; several lines that arrived
    // together are handed out without moving the rest each time.
    if (s.line_start > 0) {
      s.lines.drop_front(s.line_start);
      s.scanned -= s.line_start;
      s.line_start = 0;
    }
    // An unfinished line is held like a body being read.
    if (!s.lines.count(s.lines.size() + kBodyPiece)) fail(make_failure(FailureKind::Other, BodyBudget::refusal()));
    size_t n = co_await s.read_body(s.lines.room(kBodyPiece), kBodyPiece);
    s.lines.commit(n);
    // A last line without '\n' still counts as a line. A body ending in "ab\n" gives "ab" and then
    // nullopt, with no empty line after it.
    if (n == 0) {
      if (s.lines.empty()) co_return std::nullopt;
      std::string last(s.lines.view());
      s.drop_lines();
      co_return last;
    }
  }
}

// Reads up to limit bytes and sets cut when the body goes on beyond them. With a limit of 10, the
// first read asks for 11: getting 11 proves the body longer, and it is truncated to 10. After
// exactly 10, one more read of a single byte returns 0 and the prefix is complete.
asio::awaitable<ResponseStream::Prefix> ResponseStream::read_prefix(std::size_t limit) {
  auto& s = *impl_;
  Prefix out;
  std::string_view buffered = s.lines.view().substr(s.line_start);
  // Room for the announced length (and one byte more, which tells a body of
  // exactly that length from a longer one), never beyond the limit.
  auto announced = s.parser.content_length();
  if (announced) out.bytes.reserve(std::min<std::uint64_t>(buffered.size() + *announced, limit) + 1);
  out.bytes.append(buffered);
  // Only after the append, since buffered points into `lines`.
  s.drop_lines();
  constexpr size_t step = 256 * 1024;
  for (;;) {
    size_t have = out.bytes.size();
    if (have > limit) {
      out.bytes.truncate(limit);
      out.cut = true;
      co_return out;
    }
    size_t room = limit - have;
    // Adding 1 only below step also keeps room + 1 from wrapping round when the limit is the
    // largest size_t.
    size_t want = room >= step ? step : room + 1;
    // Within a reserved length, read into what is left of it.
    size_t spare = out.bytes.capacity() - have;
    // For an announced 100 bytes with 101 reserved, this asks for 101 rather than a whole step, so
    // the buffer need not grow past its reservation.
    if (announced && spare > 0 && spare < want) want = spare;
    if (!out.bytes.count(have + want)) fail(make_failure(FailureKind::Other, BodyBudget::refusal()));
    size_t n = co_await s.read_body(out.bytes.room(want), want);
    out.bytes.commit(n);
    if (n == 0) co_return out;
  }
}

asio::awaitable<BodyBuffer> ResponseStream::read_rest(std::size_t limit) {
  auto prefix = co_await read_prefix(limit);
  if (prefix.cut)
    fail(make_failure(FailureKind::Other, fmt::format("the response body is longer than {}", byte_size_text(limit))));
  // A member of a local is not moved implicitly on return, so the move has to be spelled out.
  co_return std::move(prefix.bytes);
}

HttpClient::HttpClient(asio::any_io_executor ex, ClientSettings settings)
    : state_(std::make_shared<State>(std::move(ex), std::move(settings))) {}

const ClientSettings& HttpClient::settings() const { return state_->settings; }

// Counts expired connections too, as they are removed only by the next take_idle().
std::size_t HttpClient::idle_connections() const {
  std::lock_guard lock(state_->mutex);
  return state_->idle.size();
}

namespace {
http::request<http::string_body> build(const Request& r, const Endpoint& ep) {
  http::request<http::string_body> req;
  auto verb = http::string_to_verb(r.method);
  // Beast has no verb for an unknown method, so its text is sent as given.
  if (verb == http::verb::unknown) req.method_string(r.method);
  else req.method(verb);
  req.target(r.target);
  req.version(11);
  req.set(http::field::host, ep.host_header());
  // insert() adds a field without replacing one of the same name, so repeated headers all go out.
  for (const auto& h : r.headers) req.insert(h.name, h.value);
  req.body() = r.body;
  // A POST, PUT or PATCH with an empty body still announces "Content-Length: 0", which tells the
  // server not to expect one.
  if (!r.body.empty() || verb == http::verb::post || verb == http::verb::put || verb == http::verb::patch)
    req.content_length(r.body.size());
  return req;
}

// Writes the request and reads the head; the failure is returned.
asio::awaitable<FailurePtr> exchange(Stream& stream, const http::request<http::string_body>& req,
                                     http::response_parser<http::buffer_body>& parser) {
  auto& impl = stream.impl();
  auto w = co_await detail::within(impl.timeouts.write, [&](auto token) {
    return http::async_write(impl.io, req, token);
  });
  // Cancellation and time-out are checked before the error code, because an aborted operation also
  // ends with an error that would hide the real reason.
  if (w.cancelled) co_return make_transport_failure(TransportKind::Canceled);
  if (w.timed_out) co_return detail::timed_out(fmt::format("write to {} timed out", impl.peer));
  if (auto [ec, n] = w.value; ec) co_return detail::http_failure(ec, TransportKind::Connection);
  // This read may take in body bytes behind the head. They stay in impl.buffer, which must
  // therefore move along with the stream for read_body() to find them.
  auto r = co_await detail::within(impl.timeouts.read, [&](auto token) {
    return http::async_read_header(impl.io, impl.buffer, parser, token);
  });
  if (r.cancelled) co_return make_transport_failure(TransportKind::Canceled);
  if (r.timed_out) co_return detail::timed_out(fmt::format("read from {} timed out", impl.peer));
  if (auto [ec, n] = r.value; ec) co_return detail::http_failure(ec, TransportKind::Connection);
  co_return nullptr;
}
}  // namespace

// Makes at most two attempts. Only the first may use a pooled connection, and only a stale one
// leads to the second, which always connects anew and so can't be retried.
asio::awaitable<ResponseStream> HttpClient::open(Request request) {
  // A reference of its own keeps the pool and settings alive even if the client is destroyed while
  // this coroutine is suspended.
  auto state = state_;
  auto req = build(request, state->settings.connect.endpoint);
  for (int attempt = 0;; ++attempt) {
    bool reused = false;
    std::optional<Stream> stream;
    // New connections belong to the caller's context, so that a command's
    // reads run on the thread the command runs on.
    auto ex = co_await asio::this_coro::executor;
    if (attempt == 0) stream = state->take_idle(asio::query(ex, asio::execution::context));
    if (stream) {
      reused = true;
    } else {
      stream.emplace(co_await Stream::connect(ex, state->settings.connect));
    }
    // Made anew for each attempt, since a parser that has failed can't be used for another
    // response.
    auto impl = std::make_unique<ResponseStream::Impl>();
    // Lifts Beast's default cap on body size; callers set their own through read_prefix(),
    // read_rest() or send().
    impl->parser.body_limit(boost::none);
    impl->parser.header_limit(64 * 1024);
    // The answer to a HEAD may announce a length but has no body; without this the parser would
    // wait for one.
    if (request.method == "HEAD") impl->parser.skip(true);
    FailurePtr failure;
    try {
      failure = co_await exchange(*stream, req, impl->parser);
    } catch (const boost::system::system_error& e) {
      // A thrown system error is treated like a returned one, so it too can lead to a second
      // attempt.
      failure = detail::http_failure(e.code(), TransportKind::Connection);
    }
    if (failure) {
      stream->close();
      if (reused && stale_connection(failure) && retry_allowed(request.method)) continue;
      fail(failure);
    }
    const auto& res = impl->parser.get();
    impl->status = res.result_int();
    impl->reason = std::string(res.reason());
    add_headers(impl->headers, res.base());
    impl->stream = std::move(*stream);
    impl->owner = state;
    // A response without a body is complete already. stream and owner must be set before this, as
    // finish() hands the one to the other.
    if (impl->parser.is_done()) impl->finish();
    co_return ResponseStream(std::move(impl));
  }
}

asio::awaitable<Response> HttpClient::send(Request request, std::size_t body_limit) {
  auto stream = co_await open(std::move(request));
  Response out;
  // A body over body_limit throws here, so a shortened body is not returned as a complete
  // response.
  out.body = (co_await stream.read_rest(body_limit)).str();
  out.status = stream.status();
  out.reason = stream.reason();
  out.headers = stream.headers();
  co_return out;
}

}  // namespace tessaryn::net
