/*
 * Negotiates a tunnel to the target over a socket that is already connected to a proxy.
 * open_tunnel picks the protocol: an HTTP CONNECT for Kind::Http, a SOCKS5 exchange for every
 * other kind. Both are strict sequences of one write and then the matching read, so nothing else
 * may use the socket until the coroutine ends. Failures of the exchange are returned, not thrown,
 * and null means that the proxy agreed. No path closes the socket, so after a failure it is left
 * open in the middle of the exchange.
 */
#include "platform/net/detail/tunnel.hpp"

#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>
#include <openssl/evp.h>

namespace tessaryn::net::detail {

namespace {
std::string base64(std::string_view in) {
  // Base64 turns each started group of 3 bytes into 4 characters, so 5 bytes give 4 * ((5 + 2) /
  // 3) = 8. EVP_EncodeBlock also writes a terminating NUL after them, which lands on the string's
  // own terminator, and returns the length without it.
  std::string out(4 * ((in.size() + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// Puts the proxy's host and port in front of the message, but not its user name or password, so
// the text can be shown.
FailurePtr proxy_failure(const ProxySettings& proxy, std::string message, FailurePtr cause = nullptr) {
  return make_failure(FailureKind::Other,
                      fmt::format("proxy {}:{}: {}", proxy.host, proxy.port, std::move(message)), std::move(cause));
}

asio::awaitable<FailurePtr> http_connect(tcp::socket& socket, const ProxySettings& proxy, const Endpoint& target) {
  std::string authority = target.authority();
  std::string req = fmt::format("CONNECT {0} HTTP/1.1\r\nHost: {0}\r\n", authority);
  if (!proxy.username.empty())
    req += "Proxy-Authorization: Basic " + base64(proxy.username + ":" + proxy.password) + "\r\n";
  req += "\r\n";
  auto [wec, wn] = co_await asio::async_write(socket, asio::buffer(req), tuple_awaitable);
  if (wec) co_return proxy_failure(proxy, "could not send the CONNECT request", system_cause(wec));
  std::string head;
  // Reads up to the blank line that ends the answer's head. A head that reaches 16384 bytes
  // without one ends with an error and is reported as no answer, which bounds what a proxy can
  // make this buffer hold.
  auto [rec, rn] = co_await asio::async_read_until(socket, asio::dynamic_buffer(head, 16384), "\r\n\r\n",
                                                   tuple_awaitable);
  if (rec) co_return proxy_failure(proxy, "no answer to the CONNECT request", system_cause(rec));
  // "HTTP/1.1 200 Connection established"
  std::string_view line(head.data(), head.find("\r\n"));
  // For "HTTP/1.1 200 Connection established" the first space is at 8 and status becomes "200
  // Connection established". Any 2xx code is accepted. Without a space status stays empty, and the
  // whole line goes into the message instead.
  auto sp = line.find(' ');
  std::string_view status = sp == line.npos ? std::string_view{} : line.substr(sp + 1);
  if (!line.starts_with("HTTP/1.") || status.size() < 3 || status[0] != '2')
    co_return proxy_failure(proxy, fmt::format("the tunnel to {} was refused: {}", authority,
                                               status.empty() ? std::string(line) : std::string(status)));
  co_return nullptr;
}

std::string_view socks_reply_text(unsigned char code) {
  switch (code) {
    case 1: return "general SOCKS server failure";
    case 2: return "connection not allowed by ruleset";
    case 3: return "network unreachable";
    case 4: return "host unreachable";
    case 5: return "connection refused";
    case 6: return "TTL expired";
    case 7: return "command not supported";
    case 8: return "address type not supported";
    default: return "unknown SOCKS reply";
  }
}

asio::awaitable<FailurePtr> socks5(tcp::socket& socket, const ProxySettings& proxy, const Endpoint& target) {
  bool with_password = !proxy.username.empty();
  // The bytes are version 5, the number of methods, then the methods: 0 for no authentication, 2
  // for user name and password. The explicit lengths are needed because the literals contain NUL
  // bytes, at which a plain conversion would stop.
  std::string hello = with_password ? std::string("\x05\x02\x00\x02", 4) : std::string("\x05\x01\x00", 3);
  auto [e1, n1] = co_await asio::async_write(socket, asio::buffer(hello), tuple_awaitable);
  if (e1) co_return proxy_failure(proxy, "could not greet the SOCKS5 proxy", system_cause(e1));
  unsigned char choice[2];
  auto [e2, n2] = co_await asio::async_read(socket, asio::buffer(choice), tuple_awaitable);
  if (e2) co_return proxy_failure(proxy, "no answer to the SOCKS5 greeting", system_cause(e2));
  if (choice[0] != 5) co_return proxy_failure(proxy, "not a SOCKS5 proxy");
  // A proxy that picks method 2 although no user name was offered falls through to the refusal
  // below. Each credential is sent after a single length byte, hence the limit of 255.
  if (choice[1] == 2 && with_password) {
    if (proxy.username.size() > 255 || proxy.password.size() > 255)
      co_return proxy_failure(proxy, "the SOCKS5 user name or password is longer than 255 bytes");
    std::string auth;
    auth += '\x01';
    auth += static_cast<char>(proxy.username.size());
    auth += proxy.username;
    auth += static_cast<char>(proxy.password.size());
    auth += proxy.password;
    auto [e3, n3] = co_await asio::async_write(socket, asio::buffer(auth), tuple_awaitable);
    if (e3) co_return proxy_failure(proxy, "could not send the SOCKS5 credentials", system_cause(e3));
    unsigned char status[2];
    auto [e4, n4] = co_await asio::async_read(socket, asio::buffer(status), tuple_awaitable);
    if (e4) co_return proxy_failure(proxy, "no answer to the SOCKS5 credentials", system_cause(e4));
    if (status[1] != 0) co_return proxy_failure(proxy, "the SOCKS5 proxy refused the credentials");
  } else if (choice[1] != 0) {
    co_return proxy_failure(proxy, "the SOCKS5 proxy accepts none of the offered authentication methods");
  }

  std::string req("\x05\x01\x00", 3);
  error_code aec;
  // An error here only means that the host is a name and not an address literal. Kind::Socks5 then
  // looks it up locally, while the other kinds keep aec set and send the name for the proxy to
  // resolve.
  auto addr = asio::ip::make_address(target.host, aec);
  if (aec && proxy.kind == ProxySettings::Kind::Socks5) {
    // socks5: the client resolves the name itself
    tcp::resolver resolver(socket.get_executor());
    auto [rec, results] = co_await resolver.async_resolve(target.host, std::to_string(target.port), tuple_awaitable);
    if (rec || results.empty())
      co_return make_failure(FailureKind::Other, fmt::format("failed to look up '{}'", target.host),
                             make_failure(FailureKind::Other, rec.message()));
    addr = results.begin()->endpoint().address();
    // Clearing the error makes the branches below send the address just found; only the first
    // result is tried.
    aec = {};
  }
  if (!aec && addr.is_v4()) {
    req += '\x01';
    auto b = addr.to_v4().to_bytes();
    req.append(reinterpret_cast<const char*>(b.data()), b.size());
  } else if (!aec) {
    req += '\x04';
    auto b = addr.to_v6().to_bytes();
    req.append(reinterpret_cast<const char*>(b.data()), b.size());
  } else {
    if (target.host.size() > 255) co_return proxy_failure(proxy, "the host name is longer than 255 bytes");
    req += '\x03';
    req += static_cast<char>(target.host.size());
    req += target.host;
  }
  // The port goes out high byte first: 6443 is 0x192B and is sent as 0x19, 0x2B.
  req += static_cast<char>(target.port >> 8);
  req += static_cast<char>(target.port & 0xFF);
  auto [e5, n5] = co_await asio::async_write(socket, asio::buffer(req), tuple_awaitable);
  if (e5) co_return proxy_failure(proxy, "could not send the SOCKS5 request", system_cause(e5));
  unsigned char reply[4];
  auto [e6, n6] = co_await asio::async_read(socket, asio::buffer(reply), tuple_awaitable);
  if (e6) co_return proxy_failure(proxy, "no answer to the SOCKS5 request", system_cause(e6));
  if (reply[1] != 0)
    co_return proxy_failure(proxy, fmt::format("SOCKS5 connect to {} failed: {}", target.authority(),
                                               socks_reply_text(reply[1])));
  // The reply ends with the bound address and a 2-byte port: 6 bytes for IPv4, 18 for IPv6, and
  // for a name its length byte followed by that many bytes plus 2. They are unused but must be
  // read, or they would appear as the first bytes from the target.
  size_t rest = reply[3] == 1 ? 4 + 2 : reply[3] == 4 ? 16 + 2 : 0;
  if (reply[3] == 3) {
    unsigned char len = 0;
    auto [e7, n7] = co_await asio::async_read(socket, asio::buffer(&len, 1), tuple_awaitable);
    if (e7) co_return proxy_failure(proxy, "incomplete SOCKS5 reply", system_cause(e7));
    rest = len + 2u;
  }
  if (rest == 0) co_return proxy_failure(proxy, "malformed SOCKS5 reply");
  std::string bound(rest, '\0');
  auto [e8, n8] = co_await asio::async_read(socket, asio::buffer(bound), tuple_awaitable);
  if (e8) co_return proxy_failure(proxy, "incomplete SOCKS5 reply", system_cause(e8));
  co_return nullptr;
}
}  // namespace

asio::awaitable<FailurePtr> open_tunnel(tcp::socket& socket, const ProxySettings& proxy, const Endpoint& target) {
  if (proxy.kind == ProxySettings::Kind::Http) co_return co_await http_connect(socket, proxy, target);
  co_return co_await socks5(socket, proxy, target);
}

}  // namespace tessaryn::net::detail
