#include "fakes/webservice/service.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>

#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace tessaryn::fakes {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);

namespace {
constexpr std::size_t kHeadLimit = 64 * 1024;
constexpr std::size_t kBodyLimit = std::size_t{64} << 20;

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string reason(unsigned status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

std::string head(unsigned status, const std::string& content_type, std::optional<std::size_t> length, bool close) {
  std::string h = fmt::format("HTTP/1.1 {} {}\r\n", status, reason(status));
  if (!content_type.empty()) h += "Content-Type: " + content_type + "\r\n";
  if (length) h += fmt::format("Content-Length: {}\r\n", *length);
  if (close) h += "Connection: close\r\n";
  return h + "\r\n";
}

std::map<std::string, std::string> query_of(const std::string& target) {
  std::map<std::string, std::string> out;
  auto q = target.find('?');
  if (q == std::string::npos) return out;
  std::istringstream in(target.substr(q + 1));
  std::string pair;
  while (std::getline(in, pair, '&')) {
    auto eq = pair.find('=');
    out[pair.substr(0, eq)] = eq == std::string::npos ? "" : pair.substr(eq + 1);
  }
  return out;
}

WebScript::Mode mode_of(std::string_view m) {
  if (m == "none") return WebScript::Mode::None;
  if (m == "notJson") return WebScript::Mode::NotJson;
  if (m == "drop") return WebScript::Mode::Drop;
  return WebScript::Mode::Body;
}
}  // namespace

json::object WebRequest::to_json() const {
  json::array hs;
  for (const auto& [n, v] : headers) hs.push_back(json::array{json::string(n), json::string(v)});
  return {{"method", method}, {"target", target}, {"headers", std::move(hs)}, {"body", body}};
}

struct FakeWebService::Impl : std::enable_shared_from_this<Impl> {
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  std::thread thread;
  mutable std::mutex m;
  std::map<std::string, WebScript> scripts;
  std::map<std::string, Artefact> artefacts;
  std::vector<WebRequest> journal;

  struct Answer {
    WebScript script;
    std::optional<Artefact> artefact;
  };

  Answer answer_for(const WebRequest& req) {
    std::string path = req.target.substr(0, req.target.find('?'));
    std::lock_guard lk(m);
    if (path.starts_with("/_fake/")) return {control(path, req), std::nullopt};
    journal.push_back(req);
    if (auto it = scripts.find(path); it != scripts.end()) return {it->second, std::nullopt};
    if (path.starts_with("/artefacts/")) {
      auto it = artefacts.find(path.substr(11));
      if (it != artefacts.end()) return {{}, it->second};
      return {{WebScript::Mode::Body, 404, R"({"message":"no such artefact"})"}, std::nullopt};
    }
    if (path == "/api/latest") return {{WebScript::Mode::None, 204, ""}, std::nullopt};
    if (path == "/api/versions") return {{WebScript::Mode::Body, 200, "[]"}, std::nullopt};
    return {WebScript{}, std::nullopt};
  }

  // Control requests, under the lock; they are not journalled.
  WebScript control(const std::string& path, const WebRequest& req) {
    WebScript ok{WebScript::Mode::Body, 200, "{}"};
    if (path == "/_fake/journal" && req.method == "GET") {
      json::array out;
      for (const auto& r : journal) out.push_back(r.to_json());
      ok.body = json::serialize(out);
      return ok;
    }
    if (path == "/_fake/journal" && req.method == "DELETE") {
      journal.clear();
      return ok;
    }
    if (path == "/_fake/reset") {
      scripts.clear();
      artefacts.clear();
      journal.clear();
      return ok;
    }
    if (path == "/_fake/script") {
      boost::system::error_code ec;
      auto v = json::parse(req.body, ec);
      if (ec || !v.is_object() || !v.as_object().contains("path") || !v.at("path").is_string())
        return {WebScript::Mode::Body, 400, R"({"message":"expected {path, status?, mode?, body?}"})"};
      const auto& o = v.as_object();
      WebScript s;
      if (auto* st = o.if_contains("status"); st && st->is_number()) s.status = st->to_number<unsigned>();
      if (auto* md = o.if_contains("mode"); md && md->is_string()) s.mode = mode_of(md->as_string());
      if (auto* b = o.if_contains("body")) s.body = b->is_string() ? std::string(b->as_string()) : json::serialize(*b);
      if (auto* ct = o.if_contains("contentType"); ct && ct->is_string()) s.content_type = ct->as_string();
      scripts[std::string(o.at("path").as_string())] = std::move(s);
      return ok;
    }
    if (path == "/_fake/artefact") {
      auto q = query_of(req.target);
      if (q["name"].empty()) return {WebScript::Mode::Body, 400, R"({"message":"expected ?name="})"};
      Artefact a;
      a.bytes = req.body;
      a.with_length = q["length"] != "0";
      std::istringstream pieces(q["pieces"]);
      for (std::string p; std::getline(pieces, p, ',');)
        if (!p.empty()) a.pieces.push_back(std::stoul(p));
      if (!q["delayMs"].empty()) a.piece_delay = std::chrono::milliseconds(std::stol(q["delayMs"]));
      if (!q["cutAfter"].empty()) a.cut_after = std::stoul(q["cutAfter"]);
      a.tampered = q["tamper"] == "1";
      artefacts[q["name"]] = std::move(a);
      return ok;
    }
    return {WebScript::Mode::Body, 404, R"({"message":"unknown control path"})"};
  }

  static asio::awaitable<bool> write(tcp::socket& s, std::string_view data) {
    auto [ec, n] = co_await asio::async_write(s, asio::buffer(data), tuple_awaitable);
    co_return !ec;
  }

  // Returns whether the connection may carry another request.
  static asio::awaitable<bool> send_artefact(tcp::socket& s, Artefact a) {
    std::string bytes = std::move(a.bytes);
    if (a.tampered && !bytes.empty()) bytes[bytes.size() / 2] ^= 0x01;
    std::size_t end = a.cut_after ? std::min(*a.cut_after, bytes.size()) : bytes.size();
    bool close = !a.with_length || a.cut_after;
    if (!co_await write(s, head(200, "application/octet-stream",
                                a.with_length ? std::optional(bytes.size()) : std::nullopt, close)))
      co_return false;
    asio::steady_timer timer(s.get_executor());
    std::size_t at = 0, piece = 0;
    // Each piece after the delay, so that the reader gets it (and the head) on its own.
    while (at < end) {
      if (a.piece_delay.count() > 0) {
        timer.expires_after(a.piece_delay);
        co_await timer.async_wait(tuple_awaitable);
      }
      std::size_t n = piece < a.pieces.size() ? a.pieces[piece++] : end - at;
      n = std::min(n, end - at);
      if (!co_await write(s, std::string_view(bytes).substr(at, n))) co_return false;
      at += n;
    }
    co_return !close;
  }

  static asio::awaitable<bool> send_script(tcp::socket& s, const WebScript& sc) {
    switch (sc.mode) {
      case WebScript::Mode::Drop: co_return false;
      case WebScript::Mode::None: co_return co_await write(s, head(sc.status, "", 0, false));
      case WebScript::Mode::NotJson: {
        std::string body = "<html>not json</html>";
        co_return co_await write(s, head(sc.status, "text/html", body.size(), false) + body);
      }
      case WebScript::Mode::Body: break;
    }
    co_return co_await write(s, head(sc.status, sc.content_type, sc.body.size(), false) + sc.body);
  }

  asio::awaitable<void> session(tcp::socket s) {
    asio::streambuf buf(kHeadLimit + kBodyLimit);
    for (;;) {
      auto [ec, head_len] = co_await asio::async_read_until(s, buf, "\r\n\r\n", tuple_awaitable);
      if (ec || head_len > kHeadLimit) co_return;
      std::string head_text(asio::buffers_begin(buf.data()), asio::buffers_begin(buf.data()) + head_len);
      buf.consume(head_len);
      WebRequest req;
      std::istringstream in(head_text);
      std::string line;
      std::getline(in, line);
      std::istringstream first(line);
      first >> req.method >> req.target;
      std::size_t length = 0;
      while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) break;
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        req.headers.emplace_back(line.substr(0, colon), value);
        if (lower(line.substr(0, colon)) == "content-length") length = std::stoul(value);
      }
      if (length > kBodyLimit) co_return;
      if (buf.size() < length) {
        auto [bec, bn] = co_await asio::async_read(s, buf, asio::transfer_exactly(length - buf.size()), tuple_awaitable);
        if (bec) co_return;
      }
      req.body.assign(asio::buffers_begin(buf.data()), asio::buffers_begin(buf.data()) + length);
      buf.consume(length);
      auto answer = answer_for(req);
      bool again = answer.artefact ? co_await send_artefact(s, std::move(*answer.artefact))
                                   : co_await send_script(s, answer.script);
      if (!again) co_return;
    }
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(tuple_awaitable);
      if (ec) co_return;
      socket.set_option(tcp::no_delay(true));
      asio::co_spawn(io, session(std::move(socket)), asio::detached);
    }
  }
};

FakeWebService::FakeWebService(std::uint16_t port) : impl_(std::make_shared<Impl>()) {
  tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), port);
  impl_->acceptor.open(ep.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(ep);
  impl_->acceptor.listen();
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  impl_->thread = std::thread([impl = impl_] { impl->io.run(); });
}

FakeWebService::~FakeWebService() {
  impl_->io.stop();
  impl_->thread.join();
}

std::uint16_t FakeWebService::port() const { return impl_->acceptor.local_endpoint().port(); }
std::string FakeWebService::url() const { return fmt::format("http://127.0.0.1:{}", port()); }

void FakeWebService::script(std::string path, WebScript script) {
  std::lock_guard lk(impl_->m);
  impl_->scripts[std::move(path)] = std::move(script);
}

void FakeWebService::artefact(std::string name, Artefact artefact) {
  std::lock_guard lk(impl_->m);
  impl_->artefacts[std::move(name)] = std::move(artefact);
}

void FakeWebService::reset() {
  std::lock_guard lk(impl_->m);
  impl_->scripts.clear();
  impl_->artefacts.clear();
  impl_->journal.clear();
}

std::vector<WebRequest> FakeWebService::journal() const {
  std::lock_guard lk(impl_->m);
  return impl_->journal;
}

void FakeWebService::clear_journal() {
  std::lock_guard lk(impl_->m);
  impl_->journal.clear();
}

}  // namespace tessaryn::fakes
