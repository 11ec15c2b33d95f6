#pragma once
// Helpers for tests of the network layer: running a coroutine to its end,
// catching the failure it throws, client settings for the fake API server, a
// scripted TCP server, and free ports and temporary directories.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_future.hpp>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "fakes/apiserver/server.hpp"
#include "platform/net/error.hpp"
#include "platform/net/http.hpp"
#include "support/temp_dir.hpp"

namespace tessaryn::testing {

// Runs make(executor) on a fresh io_context until it ends; rethrows its exception.
template <class F>
auto run_io(F make) {
  boost::asio::io_context io;
  auto fut = boost::asio::co_spawn(io, make(io.get_executor()), boost::asio::use_future);
  io.run();
  return fut.get();
}

// The failure a coroutine throws as NetError; nullptr when it ends normally.
template <class F>
FailurePtr failure_of(F make) {
  try {
    run_io(make);
  } catch (const net::NetError& e) {
    return e.failure;
  }
  return nullptr;
}

// The failure's message and those of its causes, joined with ", ".
std::string chain_text(const FailurePtr& f);

enum class FakeAuth { Token, Certificate, Basic, None };

// Client settings that reach the fake (TLS with its CA); the auth header is separate.
net::ClientSettings fake_settings(const fakes::FakeApiServer& fake, FakeAuth auth = FakeAuth::Token);
// The Authorization header for the auth, if it uses one.
net::Headers fake_auth_headers(const fakes::FakeApiServer& fake, FakeAuth auth = FakeAuth::Token);

// A GET (or other) request to the fake with the token.
net::Request fake_request(const fakes::FakeApiServer& fake, std::string target, std::string accept = "application/json");

// A plain TCP server on 127.0.0.1 that answers each request head with what
// respond returns (raw bytes), on its own thread. An empty answer closes the
// connection; close_after closes it after each answer. A flood makes an
// answer that never ends (up to its cap).
class ScriptedServer {
 public:
  using Respond = std::function<std::string(const std::string& request_head)>;
  // After the answer to a request, the piece sent again and again until cap
  // bytes of it went out or the client closed; then the connection is closed.
  struct Flood {
    std::string piece;
    std::size_t cap = 0;
  };
  using FloodAfter = std::function<std::optional<Flood>(const std::string& request_head)>;
  explicit ScriptedServer(Respond respond, bool close_after = false, FloodAfter flood = nullptr);
  ~ScriptedServer();
  std::uint16_t port() const { return port_; }
  int connections() const { return connections_; }

 private:
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  Respond respond_;
  FloodAfter flood_;
  bool close_after_;
  std::uint16_t port_ = 0;
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// A port nothing listens on right now.
std::uint16_t free_port();

// Waits until something accepts connections on 127.0.0.1:port; false after limit.
bool wait_for_listener(std::uint16_t port, std::chrono::milliseconds limit);

}  // namespace tessaryn::testing
