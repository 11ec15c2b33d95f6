#include "platform/kube/portforward_session.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include <array>
#include <atomic>
#include <chrono>

#include "base/async_mutex.hpp"
#include "base/text.hpp"
#include "base/timings.hpp"
#include "platform/kube/paths.hpp"
#include "platform/net/spdy.hpp"

namespace tessaryn::kube {

namespace asio = boost::asio;
namespace spdy = net::spdy;
using Clock = std::chrono::steady_clock;
using Protocol = PortForwardSession::Protocol;

namespace {
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
// v4 channels.
constexpr unsigned char kDataChannel = 0;
constexpr unsigned char kErrorChannel = 1;
// The tunnel's streams: the error stream opens first, as other clients do.
constexpr std::uint32_t kErrorStream = 1;
constexpr std::uint32_t kDataStream = 3;
// The most of the error text that is kept.
constexpr std::size_t kErrorTextLimit = 64 * 1024;
// What a header block may inflate to: the streams here carry three short
// headers, and servers answer with a few more. A block never compresses to
// much more than its text, and the other control frames are a few words, so
// a control frame is taken up to twice that.
constexpr std::size_t kHeaderBlockLimit = 16 * 1024;
constexpr std::size_t kControlLimit = 2 * kHeaderBlockLimit;
// The header frames taken on each of the two streams (a reply, perhaps
// trailers), and on all other streams together (which the server has no
// reason to name).
constexpr unsigned kHeaderFramesPerStream = 8;

FailurePtr protocol_failure(std::string message) { return make_failure(FailureKind::Kube, std::move(message)); }
}  // namespace

struct PortForwardSession::State {
  State(net::WebSocket s, std::uint16_t p, Protocol pr, asio::any_io_executor ex)
      : socket(std::move(s)), port(p), protocol(pr), strand(ex), timer(ex) {}
  net::WebSocket socket;
  std::uint16_t port;
  Protocol protocol;
  asio::any_io_executor strand;
  std::string error;        // the session's fault, or the error text once it ended
  std::string error_bytes;  // the error stream's text as it arrives
  bool closed = false;      // the connection ended
  bool done = false;        // finish() ran
  // This side ended the connection (abort(), the v4 quiet limit, the wait
  // at the end): the reads and writes that fail then are no fault.
  std::atomic<bool> aborted{false};
  // Bounds the wait at the end, and in v4 the quiet after the local end.
  asio::steady_timer timer;

  // The tunnel.
  AsyncMutex write_lock;  // the relay's writes and the answers to the server's control frames
  spdy::FrameReader frames{kControlLimit};
  spdy::HeaderDecoder headers_in{kHeaderBlockLimit};
  unsigned header_frames[3] = {0, 0, 0};  // on the error stream, the data stream, any other
  spdy::HeaderEncoder headers_out;
  unsigned char data_head[spdy::kFrameHeader]{};
  bool data_ended = false;    // the server's FIN on the data stream, or its reset
  bool data_reset = false;    // the server reset the data stream
  bool errors_ended = false;  // the same on the error stream
  bool sent_fin = false;

  // v4.
  bool message_start = true;
  unsigned char channel = 0;
  std::size_t port_left[2] = {2, 2};  // bytes of the channel's opening port still to come
  unsigned port_seen[2] = {0, 0};
  Clock::time_point last_from_pod{};
  bool local_ended = false;
};

namespace {
using State = PortForwardSession::State;

Unexpected<FailurePtr> fault(State& s, std::string message) {
  s.error = std::move(message);
  s.closed = true;
  s.socket.abort();
  return unexpected(protocol_failure(s.error));
}

// The failure's text with its causes, for the session's error.
std::string failure_text(const Failure& f) {
  std::string out = f.message;
  for (const Failure* c = f.cause.get(); c; c = c->cause.get())
    if (out.find(c->message) == std::string::npos) out += ", " + c->message;
  return out;
}

// A read or write of the relay failed: unless the session had ended or this
// side ended the connection, the pod's stream broke off, which is the
// session's error.
FailurePtr broke(State& s, FailurePtr f, std::string_view doing) {
  if (s.error.empty() && !s.aborted && !s.closed)
    s.error = fmt::format("the connection to the server broke while {}: {}", doing, failure_text(*f));
  s.closed = true;
  return f;
}

void keep_error_text(State& s, std::string_view text) {
  if (s.error_bytes.size() < kErrorTextLimit)
    s.error_bytes.append(text.substr(0, kErrorTextLimit - s.error_bytes.size()));
}

asio::awaitable<FailurePtr> send(State& s, std::span<const asio::const_buffer> parts) {
  AsyncMutex::Guard guard;
  if (!s.write_lock.try_lock_into(guard)) guard = co_await s.write_lock.lock();
  try {
    co_await s.socket.write(parts);
  } catch (const net::NetError& e) {
    co_return e.failure;
  }
  co_return nullptr;
}

asio::awaitable<FailurePtr> send(State& s, std::string frames) {
  std::array<asio::const_buffer, 1> parts{asio::buffer(frames)};
  co_return co_await send(s, parts);
}

spdy::HeaderList stream_headers(const char* type, std::uint16_t port) {
  return {{"streamtype", type}, {"port", std::to_string(port)}, {"requestid", "0"}};
}

// The control frames the server may send on the tunnel. Every header block
// goes through the decoder, whatever its frame, to keep it in step.
asio::awaitable<Expected<bool, FailurePtr>> on_control(State& s, const spdy::FrameReader::Event& e) {
  switch (e.type) {
    case spdy::Type::SynStream:
    case spdy::Type::SynReply:
    case spdy::Type::Headers: {
      auto frame = spdy::parse_stream_frame(e.type, e.bytes);
      if (!frame) co_return fault(s, "the port-forward session sent " + frame.error());
      auto& seen = s.header_frames[frame->stream == kErrorStream ? 0 : frame->stream == kDataStream ? 1 : 2];
      if (++seen > kHeaderFramesPerStream)
        co_return fault(s, frame->stream == kErrorStream || frame->stream == kDataStream
                               ? fmt::format("the port-forward session sent more than {} header frames on stream {}",
                                             kHeaderFramesPerStream, frame->stream)
                               : fmt::format("the port-forward session sent more than {} header frames on streams "
                                             "it was not asked for",
                                             kHeaderFramesPerStream));
      auto headers = s.headers_in.decode(frame->block);
      if (!headers) co_return fault(s, "the port-forward session sent " + headers.error());
      if (e.type == spdy::Type::SynStream) {
        // The server opens no streams of its own here.
        std::string rst;
        spdy::append_rst_stream(rst, frame->stream, spdy::Status::RefusedStream);
        if (auto f = co_await send(s, std::move(rst))) co_return unexpected(f);
      } else if (e.flags & spdy::kFlagFin) {
        if (frame->stream == kDataStream) s.data_ended = true;
        if (frame->stream == kErrorStream) s.errors_ended = true;
      }
      break;
    }
    case spdy::Type::RstStream: {
      auto words = spdy::parse_words(e.type, e.bytes);
      if (!words) co_return fault(s, "the port-forward session sent " + words.error());
      if (words->first == kDataStream || words->first == kErrorStream) {
        s.data_reset = s.data_reset || !s.data_ended;
        s.data_ended = s.errors_ended = true;
        if (s.error_bytes.empty())
          s.error_bytes = fmt::format("the server reset the port-forward stream (status {})", words->second);
      }
      break;
    }
    case spdy::Type::Ping: {
      auto words = spdy::parse_words(e.type, e.bytes);
      if (!words) co_return fault(s, "the port-forward session sent " + words.error());
      // Even ids are the server's own pings, answered with the same frame.
      if (words->first % 2 == 0) {
        std::string pong;
        spdy::append_ping(pong, words->first);
        if (auto f = co_await send(s, std::move(pong))) co_return unexpected(f);
      }
      break;
    }
    default:
      // SETTINGS, WINDOW_UPDATE and GOAWAY change nothing for streams
      // already open; unknown types are skipped, as peers of SPDY do.
      break;
  }
  co_return true;
}

// One read of the connection, its frames taken apart: the data stream's
// payload goes to pieces, the rest is handled here.
asio::awaitable<Expected<bool, FailurePtr>> pump_tunnel(State& s, asio::mutable_buffer into,
                                                        std::vector<asio::const_buffer>& pieces) {
  net::WebSocket::Piece got;
  try {
    got = co_await s.socket.read_some(into);
  } catch (const net::NetError& e) {
    // The caller marks the session closed, and whether that is its fault.
    co_return unexpected(e.failure);
  }
  if (got.closed) {
    s.closed = true;
    co_return true;
  }
  if (!got.binary) co_return fault(s, "the port-forward session sent a text message");
  std::string_view in(static_cast<const char*>(into.data()), got.size);
  for (;;) {
    auto e = s.frames.next(in);
    if (e.kind == spdy::FrameReader::Kind::NeedMore) break;
    if (e.kind == spdy::FrameReader::Kind::Error)
      co_return fault(s, "the port-forward session sent " + s.frames.error());
    if (e.kind == spdy::FrameReader::Kind::Data) {
      bool fin = e.last && (e.flags & spdy::kFlagFin);
      if (e.stream == kDataStream && !s.data_ended) {
        if (!e.bytes.empty()) pieces.emplace_back(e.bytes.data(), e.bytes.size());
        s.data_ended = fin;
      } else if (e.stream == kErrorStream) {
        keep_error_text(s, e.bytes);
        s.errors_ended = s.errors_ended || fin;
      }
      continue;
    }
    auto handled = co_await on_control(s, e);
    if (!handled) co_return handled;
  }
  co_return true;
}

// The data stream ends normally with the server's FIN; a reset, or a session
// that closes before the FIN, cuts it off.
asio::awaitable<Expected<bool, FailurePtr>> read_tunnel(State& s, asio::mutable_buffer into,
                                                        std::vector<asio::const_buffer>& pieces) {
  while (pieces.empty() && !s.data_ended && !s.closed) {
    auto pumped = co_await pump_tunnel(s, into, pieces);
    if (!pumped) {
      if (s.error.empty()) broke(s, pumped.error(), "reading");
      co_return pumped;
    }
  }
  if (s.data_reset) co_return unexpected(protocol_failure("the server reset the port-forward stream"));
  if (s.closed && !s.data_ended) {
    if (s.error.empty() && !s.aborted) s.error = "the server closed the port-forward session before the data stream ended";
    co_return unexpected(protocol_failure(s.error));
  }
  co_return !s.data_ended && !s.closed;
}

asio::awaitable<Expected<bool, FailurePtr>> read_channels(State& s, asio::mutable_buffer into,
                                                          std::vector<asio::const_buffer>& pieces) {
  while (pieces.empty()) {
    if (s.closed) co_return false;
    net::WebSocket::Piece got;
    try {
      got = co_await s.socket.read_some(into);
    } catch (const net::NetError& e) {
      co_return unexpected(broke(s, e.failure, "reading"));
    }
    // The server's close is the normal end in v4.
    if (got.closed) {
      s.closed = true;
      co_return false;
    }
    std::string_view in(static_cast<const char*>(into.data()), got.size);
    bool start = s.message_start;
    s.message_start = got.message_end;
    if (start) {
      if (in.empty()) continue;
      s.channel = static_cast<unsigned char>(in[0]);
      in.remove_prefix(1);
      if (s.channel != kDataChannel && s.channel != kErrorChannel)
        co_return fault(s, fmt::format("the port-forward session sent on the unknown channel {}", s.channel));
    }
    auto ch = s.channel;
    auto& left = s.port_left[ch];
    for (; left > 0 && !in.empty(); in.remove_prefix(1)) {
      s.port_seen[ch] |= static_cast<unsigned>(static_cast<unsigned char>(in[0])) << (8 * (2 - left));
      if (--left == 0 && s.port_seen[ch] != s.port)
        co_return fault(s, fmt::format("the port-forward session opened channel {} for port {}, not {}", ch,
                                       s.port_seen[ch], s.port));
    }
    if (left > 0 && got.message_end)
      co_return fault(s, fmt::format("the port-forward session opened channel {} without its port", ch));
    if (in.empty()) continue;
    if (ch == kErrorChannel) {
      keep_error_text(s, in);
      continue;
    }
    pieces.emplace_back(in.data(), in.size());
    if (s.local_ended) s.last_from_pod = Clock::now();
  }
  co_return true;
}

// v4 after the local end: closes the session once the pod has been quiet
// for the limit.
asio::awaitable<void> close_when_quiet(std::shared_ptr<State> s) {
  auto limit = timings().port_forward_half_close_idle;
  while (!s->done && !s->closed) {
    auto due = s->last_from_pod + limit;
    if (Clock::now() >= due) {
      s->aborted = true;
      s->socket.abort();
      co_return;
    }
    s->timer.expires_at(due);
    co_await s->timer.async_wait(kTuple);
  }
}
}  // namespace

asio::awaitable<Expected<PortForwardSession, FailurePtr>> PortForwardSession::open(const ApiClient& client,
                                                                                  const std::string& ns,
                                                                                  const std::string& pod,
                                                                                  std::uint16_t port,
                                                                                  asio::any_io_executor strand) {
  auto path = resource_path({"", "v1", ns, "pods", pod, "portforward"});
  if (!path) co_return unexpected(path.error());
  ApiRequest request;
  request.path = std::move(*path);
  request.query.emplace_back("ports", std::to_string(port));
  net::WebSocketRequest upgrade;
  upgrade.subprotocols = {std::string(kPortForwardTunnelProtocol), std::string(kPortForwardProtocol)};
  // Messages are read in pieces as they arrive, never held whole.
  upgrade.max_message = 0;
  upgrade.strand = strand;
  auto socket = co_await client.websocket(std::move(request), std::move(upgrade));
  if (!socket) co_return unexpected(socket.error());
  std::string chosen = socket->subprotocol();
  Protocol protocol;
  if (chosen == kPortForwardTunnelProtocol) {
    protocol = Protocol::Tunnel;
  } else if (chosen == kPortForwardProtocol) {
    protocol = Protocol::Channels;
  } else {
    co_return unexpected(protocol_failure(fmt::format("the server chose the port-forward protocol '{}', not {} or {}",
                                                      chosen, kPortForwardTunnelProtocol, kPortForwardProtocol)));
  }
  auto state = std::make_shared<State>(std::move(*socket), port, protocol, strand);
  if (protocol == Protocol::Tunnel) {
    // Both streams open at once, without waiting for the replies; the error
    // stream carries nothing from here, so its side ends at once.
    std::string opening;
    spdy::append_syn_stream(opening, state->headers_out, kErrorStream, 0, stream_headers("error", port));
    spdy::append_data(opening, kErrorStream, spdy::kFlagFin, {});
    spdy::append_syn_stream(opening, state->headers_out, kDataStream, 0, stream_headers("data", port));
    try {
      co_await state->socket.write(opening);
    } catch (const net::NetError& e) {
      co_return unexpected(e.failure);
    }
  }
  co_return PortForwardSession(std::move(state));
}

Protocol PortForwardSession::protocol() const { return state_->protocol; }

asio::awaitable<Expected<bool, FailurePtr>> PortForwardSession::read(asio::mutable_buffer into,
                                                                     std::vector<asio::const_buffer>& pieces) {
  if (state_->protocol == Protocol::Tunnel) co_return co_await read_tunnel(*state_, into, pieces);
  co_return co_await read_channels(*state_, into, pieces);
}

asio::awaitable<FailurePtr> PortForwardSession::write(asio::const_buffer data) {
  auto& s = *state_;
  if (s.protocol == Protocol::Channels) {
    static constexpr unsigned char channel = kDataChannel;
    std::array<asio::const_buffer, 2> parts{asio::buffer(&channel, 1), data};
    try {
      co_await s.socket.write(parts);
    } catch (const net::NetError& e) {
      co_return broke(s, e.failure, "writing");
    }
    co_return nullptr;
  }
  while (data.size() > 0) {
    std::size_t n = std::min<std::size_t>(data.size(), spdy::kMaxLength);
    AsyncMutex::Guard guard;
    if (!s.write_lock.try_lock_into(guard)) guard = co_await s.write_lock.lock();
    spdy::put_data_header(s.data_head, kDataStream, 0, n);
    std::array<asio::const_buffer, 2> parts{asio::buffer(s.data_head), asio::buffer(data.data(), n)};
    try {
      co_await s.socket.write(parts);
    } catch (const net::NetError& e) {
      co_return broke(s, e.failure, "writing");
    }
    data += n;
  }
  co_return nullptr;
}

asio::awaitable<FailurePtr> PortForwardSession::close_write() {
  auto& s = *state_;
  if (s.protocol == Protocol::Channels) {
    if (!s.local_ended) {
      s.local_ended = true;
      s.last_from_pod = Clock::now();
      asio::co_spawn(s.strand, close_when_quiet(state_), asio::detached);
    }
    co_return nullptr;
  }
  if (s.sent_fin) co_return nullptr;
  s.sent_fin = true;
  std::string fin;
  spdy::append_data(fin, kDataStream, spdy::kFlagFin, {});
  co_return co_await send(s, std::move(fin));
}

asio::awaitable<void> PortForwardSession::finish() {
  auto& s = *state_;
  if (s.protocol == Protocol::Tunnel && !s.errors_ended && !s.closed) {
    // The error stream's end follows the data stream's; its text is the
    // session's outcome.
    s.timer.expires_after(timings().port_forward_error_wait);
    s.timer.async_wait([state = state_](boost::system::error_code ec) {
      if (ec) return;
      state->aborted = true;
      state->socket.abort();
    });
    std::array<char, 4096> scratch;
    std::vector<asio::const_buffer> ignored;
    while (!s.errors_ended && !s.closed) {
      ignored.clear();
      if (!co_await pump_tunnel(s, asio::buffer(scratch), ignored)) {
        s.closed = true;
        break;
      }
    }
  }
  s.done = true;
  s.timer.cancel();
  s.socket.abort();
  if (s.error.empty()) s.error = utf8_lossy(s.error_bytes);
}

void PortForwardSession::abort() const {
  state_->aborted = true;
  state_->socket.abort();
  asio::post(state_->strand, [state = state_] { state->timer.cancel(); });
}

bool PortForwardSession::closed() const { return state_->closed; }
bool PortForwardSession::aborted() const { return state_->aborted; }
const std::string& PortForwardSession::error() const { return state_->error; }

}  // namespace tessaryn::kube
