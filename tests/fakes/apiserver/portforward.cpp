/*
 * Relays connections between a WebSocket client and a loopback TCP port, and keeps a Session as
 * the record of each. open() picks the protocol and returns a 101 reply whose callback does the
 * work: in v4 it runs one Session, in the tunnel it runs a Tunnel that calls begin() for each new
 * stream pair. begin() copies the matching Rule, so a rule has to be posted before the connection
 * it should affect. mutex_ guards the rules, the session list and the tunnel switch; each Session
 * has its own mutex, taken second when both are held.
 */
#include "fakes/apiserver/portforward.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>

#include <array>
#include <charconv>
#include <span>
#include <stdexcept>

#include "base/async_mutex.hpp"
#include "base/json_read.hpp"
#include "platform/net/spdy.hpp"

namespace tessaryn::fakes {

namespace asio = boost::asio;
namespace spdy = net::spdy;
using asio::ip::tcp;
using boost::system::error_code;

namespace {
// Errors come back as a tuple element instead of an exception, so a refused connect or a closed
// socket is an ordinary result.
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
constexpr char kData = 0, kError = 1;
constexpr std::string_view kTunnelProtocol = "SPDY/3.1+portforward.k8s.io";
constexpr std::string_view kV4Protocol = "v4.channel.k8s.io";
// What is read from a target or a client at a time.
constexpr std::size_t kPiece = 256 * 1024;

std::string frame(char channel, std::string_view payload) {
  std::string f(1, channel);
  f += payload;
  return f;
}

// Low byte first: port 8080 is 0x1f90 and goes out as 90 1f.
std::string port_bytes(std::uint16_t port) {
  return {static_cast<char>(port & 0xff), static_cast<char>(port >> 8)};
}

// A missing or non-string field reads as empty, so a rule posted without a pod is stored under an
// empty pod name.
std::string text_of(const json::object& o, const char* key) {
  auto* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

// A number too large for sixteen bits fails in from_chars, so 65536 is refused like 0 and empty
// text. Reading stops at the first character that is not a digit.
std::optional<std::uint16_t> port_number(std::string_view text) {
  std::uint16_t port = 0;
  if (text.empty() || std::from_chars(text.data(), text.data() + text.size(), port).ec != std::errc{} || port == 0)
    return std::nullopt;
  return port;
}

// Looks for an exact, case-sensitive item in a comma-separated list. For "a, b" the items are "a"
// and " b", and the second is trimmed to "b" before it is compared.
bool offers(const std::string& offered, std::string_view protocol) {
  for (std::size_t at = 0; at < offered.size();) {
    auto end = offered.find(',', at);
    if (end == std::string::npos) end = offered.size();
    std::string_view item(offered.data() + at, end - at);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    if (item == protocol) return true;
    at = end + 1;
  }
  return false;
}
}  // namespace

// The record and the live state of one connection. The session list and the running coroutine's
// owner share it, so it can still be listed after it ended, and clearing the list does not cut it
// off.
struct PortForwards::Session {
  std::uint64_t id = 0;
  std::string protocol, ns, pod;
  std::uint16_t port = 0, target = 0;
  Rule rule;
  // Filled in on the session's own thread.
  std::mutex mutex;
  std::uint64_t to_pod = 0, from_pod = 0;
  // gone remembers that close_target() was called, even when there was no socket to close yet.
  bool open = true, gone = false;
  std::string end;
  std::shared_ptr<tcp::socket> socket;

  json::object to_json() {
    std::lock_guard lock(mutex);
    return {{"id", id},         {"protocol", protocol}, {"namespace", ns},   {"pod", pod},
            {"port", port},     {"target", target},     {"toPod", to_pod},   {"fromPod", from_pod},
            {"open", open},     {"end", end}};
  }
  // The first reason wins. When a v4 client leaves, "client closed" is stored, and the "target
  // closed" that follows from the other direction is dropped.
  void finish(std::string why) {
    std::lock_guard lock(mutex);
    open = false;
    if (end.empty()) end = std::move(why);
  }
  // The counter has to be to_pod or from_pod of this same session, since those are what this mutex
  // guards against to_json().
  void count(std::uint64_t& counter, std::size_t n) {
    std::lock_guard lock(mutex);
    counter += n;
  }
  // Lets the target connection go once the session is over.
  void release_target() {
    std::lock_guard lock(mutex);
    // Emptying the member makes a second call do nothing. A coroutine that copied the pointer
    // keeps a closed but valid socket object.
    if (auto s = std::exchange(socket, nullptr)) {
      error_code ignored;
      s->close(ignored);
    }
  }
  // Closes the target connection, which ends the session.
  void close_target() {
    std::lock_guard lock(mutex);
    gone = true;
    // The close is posted because a socket must not be used from two threads at once; the lambda's
    // copy keeps it alive until then. Pending reads and writes then fail, which is how the
    // relaying loops learn of it.
    if (auto s = socket) asio::post(s->get_executor(), [s] {
        error_code ignored;
        s->close(ignored);
      });
  }
  // The connection to the target; the error text of a kubelet that could not make it.
  asio::awaitable<std::optional<std::string>> connect() {
    auto s = std::make_shared<tcp::socket>(co_await asio::this_coro::executor);
    {
      std::lock_guard lock(mutex);
      // Stored before the connect starts, so that close_target() can also stop a connect still
      // under way.
      socket = s;
    }
    auto [ec] = co_await s->async_connect({asio::ip::address_v4::loopback(), target}, kTuple);
    // The pod may have gone while the connect was pending, or before there was a socket to close,
    // so success alone is not enough.
    if (!ec && !gone) {
      error_code ignored;
      s->set_option(tcp::no_delay(true), ignored);
      co_return std::nullopt;
    }
    // Both ports appear: with port 80 sent to 18080, the text speaks of forwarding port 80 and of
    // failing to reach localhost:18080.
    co_return fmt::format("error forwarding port {} to pod {}, uid : failed to connect to localhost:{} inside "
                          "namespace \"{}\": dial tcp4 127.0.0.1:{}: connect: {}",
                          port, pod, target, ns, target, ec ? ec.message() : std::string("the pod is gone"));
  }

  // v4: the whole session over one upgrade.
  // Temporaries stay out of co_await expressions: g++ 12 destroys some twice.
  asio::awaitable<void> run_v4(WsChannel& channel) {
    // A session for port 8080 announces 8081 on the data channel and closes without opening the
    // error channel. For 65535 the cast wraps to 0.
    if (rule.bad_frame) {
      std::string bad = frame(kData, port_bytes(static_cast<std::uint16_t>(port + 1)));
      co_await channel.write(std::move(bad));
      co_await channel.close();
      finish("bad frame");
      co_return;
    }
    // For port 8080 the client gets 00 90 1f and then 01 90 1f. Both go out before the connect, so
    // a refusal arrives on a channel that is already open.
    std::string data_open = frame(kData, port_bytes(port)), error_open = frame(kError, port_bytes(port));
    bool opened = co_await channel.write(std::move(data_open));
    if (opened) opened = co_await channel.write(std::move(error_open));
    if (!opened) {
      finish("client gone");
      co_return;
    }
    // The target is never contacted under this rule.
    if (rule.error_text) {
      std::string text = frame(kError, *rule.error_text);
      co_await channel.write(std::move(text));
      co_await channel.close();
      finish("error text");
      co_return;
    }
    auto refused = co_await connect();
    if (refused) {
      std::string text = frame(kError, *refused);
      co_await channel.write(std::move(text));
      co_await channel.close();
      finish("refused");
      co_return;
    }
    // A copy of the pointer, since release_target() may empty the member while the loops below
    // still use the socket.
    auto s = socket;
    auto ex = co_await asio::this_coro::executor;
    // Client to target until the client closes; then the target connection goes.
    auto to_target = [&]() -> asio::awaitable<void> {
      for (;;) {
        auto message = co_await channel.read();
        if (!message) break;
        // Only the data channel is relayed; an empty message or one for another channel is passed
        // over.
        if (message->data.empty() || message->data[0] != kData) continue;
        // The buffer points into message, which therefore has to live until the write completes.
        auto [ec, n] = co_await asio::async_write(*s, asio::buffer(message->data.data() + 1, message->data.size() - 1),
                                                  kTuple);
        if (ec) break;
        count(to_pod, n);
      }
      finish("client closed");
      error_code ignored;
      // This makes the pending read in from_target fail, so the other direction ends too.
      s->close(ignored);
    };
    // Target to client until the target ends; then the session closes.
    auto from_target = [&]() -> asio::awaitable<void> {
      std::array<char, 32 * 1024> buffer;
      for (;;) {
        // The first byte is kept free for the channel number, so a read takes at most 32767 bytes,
        // and 10 bytes read become an 11-byte message.
        auto [ec, n] = co_await s->async_read_some(asio::buffer(buffer.data() + 1, buffer.size() - 1), kTuple);
        if (ec) break;
        buffer[0] = kData;
        std::string message(buffer.data(), n + 1);
        if (!co_await channel.write(std::move(message))) break;
        count(from_pod, n);
      }
      // close_target() sets gone before it posts the close, so the flag is already there when the
      // read fails because of it.
      finish(gone ? "pod deleted" : "target closed");
      co_await channel.close();
    };
    // Both loops hold references to this frame's locals, so the frame has to wait for both and not
    // just for the first to end.
    co_await asio::experimental::make_parallel_group(asio::co_spawn(ex, to_target(), asio::deferred),
                                                     asio::co_spawn(ex, from_target(), asio::deferred))
        .async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
  }
};

// One upgrade in the tunnelled protocol: SPDY frames as the bytes of the
// messages, any number of stream pairs. Runs on the server's one thread.
class PortForwards::Tunnel : public std::enable_shared_from_this<Tunnel> {
 public:
  // Has to be created with make_shared, because start() calls shared_from_this().
  Tunnel(PortForwards& owner, std::string ns, std::string pod)
      : owner_(owner), ns_(std::move(ns)), pod_(std::move(pod)) {}

  // Returns only when no pump is left, because the pumps write through ws, which is merely
  // borrowed for the length of this call.
  asio::awaitable<void> run(WsChannel& ws) {
    ws_ = &ws;
    // This timer never expires by itself. It serves as a signal: end_pair() cancels it when the
    // last pump stops, and the loop at the end of run() then tests the count again.
    pumps_done_.emplace(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
    std::unique_ptr<char[]> buffer(new char[kPiece]);
    for (;;) {
      auto piece = co_await ws.read_some(asio::buffer(buffer.get(), kPiece));
      if (!piece) break;
      std::string_view in(buffer.get(), piece->size);
      bool broken = false;
      while (!broken) {
        // A piece may hold several frames or only part of one, so frames are taken until the
        // reader asks for more.
        auto e = frames_.next(in);
        if (e.kind == spdy::FrameReader::Kind::NeedMore) break;
        if (e.kind == spdy::FrameReader::Kind::Error) broken = true;
        else if (e.kind == spdy::FrameReader::Kind::Data) co_await on_data(e);
        else broken = !co_await on_control(e);
      }
      if (broken) break;
    }
    // The client is gone: so are its connections, once their pumps stopped.
    for (auto& [id, pair] : pairs_) {
      pair->client_gone = true;
      // The reason has to be stored before close_target() sets gone; otherwise maybe_done() would
      // record "pod deleted" for a client that left.
      if (pair->session) pair->session->finish("client closed");
      pair->close_target();
    }
    while (pumps_ > 0) co_await pumps_done_->async_wait(kTuple);
    for (auto& [id, pair] : pairs_)
      if (pair->session) pair->session->release_target();
  }

 private:
  // The two streams of one request id and the session they share. Both maps and the running pump
  // hold it by shared_ptr.
  struct Pair {
    std::string request;
    std::uint32_t data = 0, error = 0;  // the streams, 0 until opened
    std::shared_ptr<Session> session;
    // pumping lasts from start() to end_pair(), then pumped takes over, and together they keep a
    // pair from being started twice. pumping is set only after the connect, which is enough
    // because run() finishes one frame before it takes the next.
    bool connected = false, pumping = false, pumped = false, client_fin = false, client_gone = false;
    void close_target() {
      if (session) session->close_target();
    }
    // Over once the target's side was told and the client's side ended.
    void maybe_done() {
      // Called from either side, whichever ends last. If the client's FIN comes first, nothing
      // happens here until end_pair() has set pumped, so the target can still finish its answer.
      if (!pumped || !(client_fin || client_gone)) return;
      // An earlier reason stays, such as the "refused" that end_pair() stores.
      session->finish(session->gone ? "pod deleted" : "closed");
      session->release_target();
    }
  };

  // Taken by value so that the bytes live in this coroutine until the write is done.
  asio::awaitable<bool> send(std::string frames) {
    std::array<asio::const_buffer, 1> parts{asio::buffer(frames)};
    co_return co_await send_parts(parts);
  }
  asio::awaitable<bool> send_parts(std::span<const asio::const_buffer> parts) {
    // The guard is held across the whole write, so frames from several pumps and from run() cannot
    // mix. The lock is first tried without suspending.
    AsyncMutex::Guard guard;
    if (!write_lock_.try_lock_into(guard)) guard = co_await write_lock_.lock();
    co_return co_await ws_->write_parts(parts);
  }

  // False ends the whole tunnel: the frame could not be parsed or its headers decoded, or an
  // answer could not be sent.
  asio::awaitable<bool> on_control(const spdy::FrameReader::Event& e) {
    switch (e.type) {
      case spdy::Type::SynStream: {
        auto f = spdy::parse_stream_frame(e.type, e.bytes);
        if (!f) co_return false;
        auto headers = headers_in_.decode(f->block);
        if (!headers) co_return false;
        co_return co_await open_stream(f->stream, *headers);
      }
      case spdy::Type::SynReply:
      case spdy::Type::Headers: {
        // The headers are not used, but the block still has to go through the decoder: SPDY
        // compresses all blocks of one direction as a single stream, and a skipped one would spoil
        // those after it.
        auto f = spdy::parse_stream_frame(e.type, e.bytes);
        co_return f && headers_in_.decode(f->block);
      }
      case spdy::Type::RstStream: {
        auto words = spdy::parse_words(e.type, e.bytes);
        if (!words) co_return false;
        // A reset of either stream ends the pair, and a reset of an unknown stream is ignored.
        if (auto it = streams_.find(words->first); it != streams_.end()) {
          auto pair = it->second;
          pair->client_fin = true;
          pair->close_target();
          pair->maybe_done();
        }
        co_return true;
      }
      case spdy::Type::Ping: {
        auto words = spdy::parse_words(e.type, e.bytes);
        if (!words) co_return false;
        // Odd ids belong to the client, so ping 3 is echoed and ping 2 is dropped.
        if (words->first % 2 == 1) {  // the client's: answered with the same frame
          std::string pong;
          spdy::append_ping(pong, words->first);
          co_await send(std::move(pong));
        }
        co_return true;
      }
      // Other control frames have no effect and leave the tunnel open.
      default:
        co_return true;
    }
  }

  // The streams of a pair come one at a time and in either order. If error stream 1 comes first,
  // it creates the pair and its session; data stream 3 with the same request id then completes the
  // pair and starts it. The session's port is that of the first stream.
  asio::awaitable<bool> open_stream(std::uint32_t stream, const spdy::HeaderList& headers) {
    auto type = spdy::header_value(headers, "streamtype");
    auto port = port_number(spdy::header_value(headers, "port"));
    std::string request(spdy::header_value(headers, "requestid"));
    if (!port || (type != "data" && type != "error")) {
      // A kubelet resets a stream it cannot take.
      std::string rst;
      spdy::append_rst_stream(rst, stream, spdy::Status::Cancel);
      co_return co_await send(std::move(rst));
    }
    // Pairs are kept until the tunnel ends, so a request id stands for one connection throughout;
    // a pair already pumped is not started again.
    auto& pair = pairs_[request];
    if (!pair) {
      pair = std::make_shared<Pair>();
      pair->request = request;
    }
    (type == "data" ? pair->data : pair->error) = stream;
    streams_[stream] = pair;
    if (!pair->session) pair->session = owner_.begin(std::string(kTunnelProtocol), ns_, pod_, *port);
    bool bad = pair->session->rule.bad_frame && type == "data";
    std::string reply;
    if (bad) reply = reply_that_does_not_inflate(stream);
    else spdy::append_syn_reply(reply, headers_out_, stream, 0, {});
    // The reply goes out before start(), so the client sees its stream accepted before any data on
    // it.
    if (!co_await send(std::move(reply))) co_return false;
    // The tunnel goes on reading after the bad reply; only the session is marked as ended.
    if (bad) {
      pair->session->finish("bad frame");
      co_return true;
    }
    if (pair->data && pair->error && !pair->pumping && !pair->pumped) co_await start(pair);
    co_return true;
  }

  // A SYN_REPLY whose header block is not zlib at all.
  static std::string reply_that_does_not_inflate(std::uint32_t stream) {
    const std::string block = "not zlib";
    // The length counts the stream id and the block, here 4 + 8 = 12. It fits in the low three
    // bytes of its word, so the top byte, which holds the flags, stays 0.
    auto length = static_cast<std::uint32_t>(4 + block.size());
    std::string f = {'\x80', '\x03', '\x00', '\x02'};  // a control frame of version 3: SYN_REPLY
    for (std::uint32_t word : {length, stream})
      for (int shift = 24; shift >= 0; shift -= 8) f += static_cast<char>(word >> shift & 0xff);
    return f + block;
  }

  // Both streams are there: the target is reached (or its error told) and
  // its bytes are pumped to the client.
  asio::awaitable<void> start(std::shared_ptr<Pair> pair) {
    auto& session = *pair->session;
    // An error text from the rule takes the place of the connect.
    std::optional<std::string> error = session.rule.error_text;
    if (!error) error = co_await session.connect();
    pair->connected = !error;
    pair->pumping = true;
    // Counted on the error path too, because end_pair() counts down in both cases.
    ++pumps_;
    if (error) {
      co_await end_pair(pair, *error);
      co_return;
    }
    // Spawned apart so that run() can go on reading, including the bytes this very target is
    // waiting for.
    asio::co_spawn(co_await asio::this_coro::executor, pump(shared_from_this(), pair), asio::detached);
  }

  // The end of a pair's target side: the data stream's FIN, then the error
  // text if any and the error stream's FIN.
  asio::awaitable<void> end_pair(std::shared_ptr<Pair> pair, std::string error) {
    // The frames are joined into one write so that nothing of another pair comes between them. A
    // refusal gives three frames, a normal end just the two FINs.
    std::string frames;
    spdy::append_data(frames, pair->data, spdy::kFlagFin, {});
    if (!error.empty()) spdy::append_data(frames, pair->error, 0, error);
    spdy::append_data(frames, pair->error, spdy::kFlagFin, {});
    co_await send(std::move(frames));
    pair->pumped = true;
    pair->pumping = false;
    // With no error text the reason is left to maybe_done().
    if (!error.empty()) pair->session->finish(pair->session->rule.error_text ? "error text" : "refused");
    pair->maybe_done();
    // Without a waiter the cancel does nothing, and run() tests pumps_ before it waits, so no
    // wake-up is lost.
    if (--pumps_ == 0) pumps_done_->cancel();
  }

  // Static, with both pointers as parameters, so that the coroutine itself keeps the tunnel and
  // the pair alive while detached.
  static asio::awaitable<void> pump(std::shared_ptr<Tunnel> self, std::shared_ptr<Pair> pair) {
    auto socket = pair->session->socket;
    std::unique_ptr<char[]> buffer(new char[kPiece]);
    unsigned char head[spdy::kFrameHeader];
    for (;;) {
      auto [ec, n] = co_await socket->async_read_some(asio::buffer(buffer.get(), kPiece), kTuple);
      if (ec) break;
      // Header and payload go out as two buffers of one write, which saves copying the piece. Both
      // are reused only after that write is done.
      spdy::put_data_header(head, pair->data, 0, n);
      std::array<asio::const_buffer, 2> parts{asio::buffer(head), asio::buffer(buffer.get(), n)};
      if (!co_await self->send_parts(parts)) break;
      pair->session->count(pair->session->from_pod, n);
    }
    co_await self->end_pair(pair, {});
  }

  asio::awaitable<void> on_data(const spdy::FrameReader::Event& e) {
    auto it = streams_.find(e.stream);
    if (it == streams_.end()) co_return;
    auto pair = it->second;
    // Data on the error stream or after the client's end is dropped.
    if (e.stream != pair->data || pair->client_fin) co_return;
    // Stays null for a pair whose target was not reached, so its data is dropped while its FIN
    // still counts.
    auto socket = pair->connected ? pair->session->socket : nullptr;
    if (!e.bytes.empty() && socket) {
      auto [ec, n] = co_await asio::async_write(*socket, asio::buffer(e.bytes.data(), e.bytes.size()), kTuple);
      if (!ec) pair->session->count(pair->session->to_pod, n);
    }
    // A frame's payload may come in parts, and its FIN holds only once the last part is here.
    if (e.last && (e.flags & spdy::kFlagFin)) {
      pair->client_fin = true;
      error_code ignored;
      // Only the sending half is shut, so the pump can still bring back the rest of the target's
      // answer.
      if (socket) socket->shutdown(tcp::socket::shutdown_send, ignored);
      pair->maybe_done();
    }
  }

  PortForwards& owner_;
  std::string ns_, pod_;
  WsChannel* ws_ = nullptr;
  AsyncMutex write_lock_;
  spdy::FrameReader frames_{1 << 20};
  // One decoder for the whole tunnel, because each block depends on those before it.
  spdy::HeaderDecoder headers_in_{1 << 20};
  spdy::HeaderEncoder headers_out_;
  std::map<std::string, std::shared_ptr<Pair>> pairs_;
  // Finds the pair by stream id; both streams of a pair lead to the same object in pairs_.
  std::map<std::uint32_t, std::shared_ptr<Pair>> streams_;
  int pumps_ = 0;
  std::optional<asio::steady_timer> pumps_done_;
};

PortForwards::PortForwards() = default;
PortForwards::~PortForwards() = default;

// The rule is found by the exact namespace, pod and port. With a target of 18080 for port 80, the
// session keeps port 80 and connects to 18080.
std::shared_ptr<PortForwards::Session> PortForwards::begin(const std::string& protocol, const std::string& ns,
                                                           const std::string& pod, std::uint16_t port) {
  auto s = std::make_shared<Session>();
  std::lock_guard lock(mutex_);
  if (auto it = rules_.find({ns, pod, port}); it != rules_.end()) s->rule = it->second;
  s->id = ++next_id_;
  s->protocol = protocol;
  s->ns = ns;
  s->pod = pod;
  s->port = port;
  s->target = s->rule.target.value_or(port);
  sessions_.push_back(s);
  return s;
}

Reply PortForwards::open(const std::string& ns, const std::string& pod,
                         const std::map<std::string, std::string>& query, const std::string& offered) {
  bool tunnel;
  {
    std::lock_guard lock(mutex_);
    // The tunnel wins when both protocols are offered, unless it is switched off.
    tunnel = tunnel_ && offers(offered, kTunnelProtocol);
  }
  Reply r;
  r.status = 101;
  r.upgrade = std::make_shared<Upgrade>();
  if (tunnel) {
    // The ports come in the streams' headers.
    r.upgrade->subprotocol = std::string(kTunnelProtocol);
    // The callback uses this and its captures while the coroutine runs, so both the PortForwards
    // and the callback have to outlive it.
    r.upgrade->run = [this, ns, pod](WsChannel& channel) -> asio::awaitable<void> {
      auto t = std::make_shared<Tunnel>(*this, ns, pod);
      co_await t->run(channel);
    };
    return r;
  }
  // A client that offers only the tunnel ends up here too when the tunnel is switched off.
  if (!offers(offered, kV4Protocol))
    return status_reply(400, fmt::format("unable to upgrade: the requested protocols ({}) are not supported", offered));
  auto ports = query.find("ports");
  auto port = ports == query.end() ? std::nullopt : port_number(ports->second);
  if (!port) return status_reply(400, "query parameter \"port\" is required");
  // Recorded at once, before the upgrade runs, while a tunnel's sessions appear only as their
  // streams open.
  auto session = begin(std::string(kV4Protocol), ns, pod, *port);
  r.upgrade->subprotocol = std::string(kV4Protocol);
  // run_v4() holds no pointer of its own to the session, so the callback's copy has to last as
  // long as the coroutine.
  r.upgrade->run = [session](WsChannel& channel) { return session->run_v4(channel); };
  return r;
}

// Closes on the calling thread and does not post as pod_gone() does, so nothing else may be using
// the sockets at that moment.
void PortForwards::release_targets() {
  std::lock_guard lock(mutex_);
  for (auto& s : sessions_) s->release_target();
}

// A session that has not connected yet is marked as well, and its connect() then reports that the
// pod is gone. Sessions begun later under the same name are not touched.
void PortForwards::pod_gone(const std::string& ns, const std::string& pod) {
  std::lock_guard lock(mutex_);
  for (auto& s : sessions_)
    if (s->ns == ns && s->pod == pod) s->close_target();
}

Reply PortForwards::control(const std::string& method, const std::string& path, const std::string& body) {
  if (path == "/_fake/portforward/sessions" && method == "GET") {
    std::lock_guard lock(mutex_);
    json::array out;
    for (auto& s : sessions_) out.push_back(s->to_json());
    return json_reply(out);
  }
  if (path == "/_fake/portforward/tunnel" && method == "POST") {
    auto o = read_json(body).as_object();
    auto* enabled = o.if_contains("enabled");
    if (!enabled || !enabled->is_bool()) throw std::runtime_error("the tunnel switch needs \"enabled\"");
    std::lock_guard lock(mutex_);
    tunnel_ = enabled->get_bool();
    return json_reply(json::object{});
  }
  if (path != "/_fake/portforward") return status_reply(404, "no such control endpoint");
  if (method == "DELETE") {
    // Running connections go on, since their coroutines' owners hold them, but they are no longer
    // listed. Ids keep counting up.
    std::lock_guard lock(mutex_);
    rules_.clear();
    sessions_.clear();
    tunnel_ = true;
    return json_reply(json::object{});
  }
  if (method != "POST") return status_reply(405, "POST or DELETE");
  auto o = read_json(body).as_object();
  auto* port = o.if_contains("port");
  if (!port || !port->is_int64() || port->get_int64() <= 0 || port->get_int64() > 65535)
    throw std::runtime_error("a port-forward rule needs a port");
  Rule rule;
  if (auto* t = o.if_contains("target"); t && t->is_int64()) rule.target = static_cast<std::uint16_t>(t->get_int64());
  if (auto* e = o.if_contains("errorText"); e && e->is_string()) rule.error_text = std::string(e->get_string());
  if (auto* b = o.if_contains("badFrame"); b && b->is_bool()) rule.bad_frame = b->get_bool();
  std::lock_guard lock(mutex_);
  // Replaces the whole rule for that key, so a field left out of a second POST goes back to its
  // default.
  rules_[{text_of(o, "namespace"), text_of(o, "pod"), static_cast<std::uint16_t>(port->get_int64())}] = rule;
  return json_reply(json::object{});
}

}  // namespace tessaryn::fakes
