#include "fakes/apiserver/portforward.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>

#include <array>
#include <charconv>
#include <stdexcept>

#include "base/json_read.hpp"

namespace tessaryn::fakes {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

namespace {
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
constexpr char kData = 0, kError = 1;

std::string frame(char channel, std::string_view payload) {
  std::string f(1, channel);
  f += payload;
  return f;
}

std::string port_bytes(std::uint16_t port) {
  return {static_cast<char>(port & 0xff), static_cast<char>(port >> 8)};
}

std::string text_of(const json::object& o, const char* key) {
  auto* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}
}  // namespace

struct PortForwards::Session {
  std::uint64_t id = 0;
  std::string ns, pod;
  std::uint16_t port = 0, target = 0;
  Rule rule;
  // Filled in on the session's own thread.
  std::mutex mutex;
  std::uint64_t to_pod = 0, from_pod = 0;
  bool open = true, gone = false;
  std::string end;
  std::shared_ptr<tcp::socket> socket;

  json::object to_json() {
    std::lock_guard lock(mutex);
    return {{"id", id},         {"namespace", ns},    {"pod", pod},   {"port", port}, {"target", target},
            {"toPod", to_pod},  {"fromPod", from_pod}, {"open", open}, {"end", end}};
  }
  void finish(std::string why) {
    std::lock_guard lock(mutex);
    open = false;
    if (end.empty()) end = std::move(why);
  }
  // Closes the target connection, which ends the session.
  void close_target() {
    std::lock_guard lock(mutex);
    gone = true;
    if (auto s = socket) asio::post(s->get_executor(), [s] {
        error_code ignored;
        s->close(ignored);
      });
  }

  // Temporaries stay out of co_await expressions: g++ 12 destroys some twice.
  asio::awaitable<void> run(WsChannel& channel) {
    if (rule.bad_frame) {
      std::string bad = frame(kData, port_bytes(static_cast<std::uint16_t>(port + 1)));
      co_await channel.write(std::move(bad));
      co_await channel.close();
      finish("bad frame");
      co_return;
    }
    std::string data_open = frame(kData, port_bytes(port)), error_open = frame(kError, port_bytes(port));
    bool opened = co_await channel.write(std::move(data_open));
    if (opened) opened = co_await channel.write(std::move(error_open));
    if (!opened) {
      finish("client gone");
      co_return;
    }
    if (rule.error_text) {
      std::string text = frame(kError, *rule.error_text);
      co_await channel.write(std::move(text));
      co_await channel.close();
      finish("error text");
      co_return;
    }
    auto ex = co_await asio::this_coro::executor;
    auto s = std::make_shared<tcp::socket>(ex);
    {
      std::lock_guard lock(mutex);
      socket = s;
    }
    auto [cec] = co_await s->async_connect({asio::ip::address_v4::loopback(), target}, kTuple);
    if (cec || gone) {
      std::string text = frame(kError, fmt::format("error forwarding port {} to pod {}, uid : failed to connect to "
                                                   "localhost:{} inside namespace \"{}\": dial tcp4 127.0.0.1:{}: "
                                                   "connect: {}",
                                                   port, pod, target, ns, target,
                                                   cec ? cec.message() : std::string("the pod is gone")));
      co_await channel.write(std::move(text));
      co_await channel.close();
      finish("refused");
      co_return;
    }
    // Client to target until the client closes; then the target connection goes.
    auto to_target = [&]() -> asio::awaitable<void> {
      for (;;) {
        auto message = co_await channel.read();
        if (!message) break;
        if (message->data.empty() || message->data[0] != kData) continue;
        auto [ec, n] = co_await asio::async_write(*s, asio::buffer(message->data.data() + 1, message->data.size() - 1),
                                                  kTuple);
        if (ec) break;
        std::lock_guard lock(mutex);
        to_pod += n;
      }
      finish("client closed");
      error_code ignored;
      s->close(ignored);
    };
    // Target to client until the target ends; then the session closes.
    auto from_target = [&]() -> asio::awaitable<void> {
      std::array<char, 32 * 1024> buffer;
      for (;;) {
        auto [ec, n] = co_await s->async_read_some(asio::buffer(buffer.data() + 1, buffer.size() - 1), kTuple);
        if (ec) break;
        buffer[0] = kData;
        std::string message(buffer.data(), n + 1);
        if (!co_await channel.write(std::move(message))) break;
        std::lock_guard lock(mutex);
        from_pod += n;
      }
      finish(gone ? "pod deleted" : "target closed");
      co_await channel.close();
    };
    co_await asio::experimental::make_parallel_group(asio::co_spawn(ex, to_target(), asio::deferred),
                                                     asio::co_spawn(ex, from_target(), asio::deferred))
        .async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
  }
};

PortForwards::PortForwards() = default;
PortForwards::~PortForwards() = default;

std::shared_ptr<PortForwards::Session> PortForwards::begin(const std::string& ns, const std::string& pod,
                                                           std::uint16_t port, Rule rule) {
  auto s = std::make_shared<Session>();
  std::lock_guard lock(mutex_);
  s->id = ++next_id_;
  s->ns = ns;
  s->pod = pod;
  s->port = port;
  s->target = rule.target.value_or(port);
  s->rule = std::move(rule);
  sessions_.push_back(s);
  return s;
}

Reply PortForwards::open(const std::string& ns, const std::string& pod, const std::map<std::string, std::string>& query) {
  auto ports = query.find("ports");
  std::uint16_t port = 0;
  if (ports == query.end() || ports->second.empty() ||
      std::from_chars(ports->second.data(), ports->second.data() + ports->second.size(), port).ec != std::errc{} ||
      port == 0)
    return status_reply(400, "query parameter \"port\" is required");
  Rule rule;
  {
    std::lock_guard lock(mutex_);
    if (auto it = rules_.find({ns, pod, port}); it != rules_.end()) rule = it->second;
  }
  auto session = begin(ns, pod, port, std::move(rule));
  Reply r;
  r.status = 101;
  r.upgrade = std::make_shared<Upgrade>();
  r.upgrade->subprotocol = "v4.channel.k8s.io";
  r.upgrade->run = [session](WsChannel& channel) { return session->run(channel); };
  return r;
}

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
  if (path != "/_fake/portforward") return status_reply(404, "no such control endpoint");
  if (method == "DELETE") {
    std::lock_guard lock(mutex_);
    rules_.clear();
    sessions_.clear();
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
  rules_[{text_of(o, "namespace"), text_of(o, "pod"), static_cast<std::uint16_t>(port->get_int64())}] = rule;
  return json_reply(json::object{});
}

}  // namespace tessaryn::fakes
