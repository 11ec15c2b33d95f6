#include "platform/net/proxy.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/process/process.hpp"
#include "support/net_support.hpp"

namespace tessaryn::net {
namespace {

namespace asio = boost::asio;
using testing::failure_of;
using testing::run_io;

// A proxy program started on 127.0.0.1 for one test; killed at the end.
struct ProxyProcess {
  process::Child child;
  std::uint16_t port = 0;
};

bool start(ProxyProcess& p, std::vector<std::string> argv) {
  process::SpawnOptions opts;
  opts.argv = std::move(argv);
  opts.pipe_stdout = false;
  opts.pipe_stderr = false;
  if (process::spawn(opts, p.child)) return false;
  return testing::wait_for_listener(p.port, std::chrono::seconds(10));
}

bool start_tinyproxy(ProxyProcess& p, const testing::TempDir& dir) {
  if (!std::filesystem::exists("/usr/bin/tinyproxy")) return false;
  p.port = testing::free_port();
  auto conf = dir.path() / "tinyproxy.conf";
  std::ofstream(conf) << "Port " << p.port << "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\nLogLevel Critical\n"
                      << "MaxClients 20\n";
  return start(p, {"/usr/bin/tinyproxy", "-d", "-c", conf.string()});
}

bool start_microsocks(ProxyProcess& p, bool with_password) {
  if (!std::filesystem::exists("/usr/bin/microsocks")) return false;
  p.port = testing::free_port();
  std::vector<std::string> argv{"/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(p.port)};
  if (with_password) argv.insert(argv.end(), {"-u", "proxyuser", "-P", "proxypass"});
  return start(p, argv);
}

asio::awaitable<std::string> version_through(asio::any_io_executor ex, ClientSettings settings,
                                             const fakes::FakeApiServer& fake) {
  HttpClient client(ex, std::move(settings));
  auto r = co_await client.send(testing::fake_request(fake, "/version"));
  co_return std::to_string(r.status);
}

class NetProxyTunnel : public ::testing::Test {
 protected:
  void SetUp() override { fake.start(); }
  fakes::FakeApiServer fake;
  testing::TempDir dir;
};

TEST_F(NetProxyTunnel, HttpsThroughHttpConnect) {
  ProxyProcess proxy;
  if (!start_tinyproxy(proxy, dir)) GTEST_SKIP() << "tinyproxy is not installed (scripts/setup installs it)";
  auto settings = testing::fake_settings(fake);
  settings.connect.proxy = parse_proxy_url("http://127.0.0.1:" + std::to_string(proxy.port));
  EXPECT_EQ(run_io([&](asio::any_io_executor ex) { return version_through(ex, settings, fake); }), "200");

  // A tunnel to a port nothing listens on is refused by the proxy.
  auto closed = settings;
  closed.connect.endpoint.port = testing::free_port();
  auto f = failure_of([&](asio::any_io_executor ex) { return version_through(ex, closed, fake); });
  ASSERT_TRUE(f);
  std::string prefix = "proxy 127.0.0.1:" + std::to_string(proxy.port) + ": the tunnel to 127.0.0.1:" +
                       std::to_string(closed.connect.endpoint.port) + " was refused: ";
  EXPECT_EQ(f->message.substr(0, prefix.size()), prefix) << f->message;
}

TEST_F(NetProxyTunnel, HttpsThroughSocks5WithAndWithoutPassword) {
  ProxyProcess open_proxy, guarded;
  if (!start_microsocks(open_proxy, false) || !start_microsocks(guarded, true))
    GTEST_SKIP() << "microsocks is not installed (scripts/setup installs it)";
  auto settings = testing::fake_settings(fake);
  for (std::string url : {"socks5://127.0.0.1:" + std::to_string(open_proxy.port),
                          "socks5h://127.0.0.1:" + std::to_string(open_proxy.port),
                          "socks5://proxyuser:proxypass@127.0.0.1:" + std::to_string(guarded.port)}) {
    settings.connect.proxy = parse_proxy_url(url);
    EXPECT_EQ(run_io([&](asio::any_io_executor ex) { return version_through(ex, settings, fake); }), "200") << url;
  }

  settings.connect.proxy = parse_proxy_url("socks5://proxyuser:wrong@127.0.0.1:" + std::to_string(guarded.port));
  auto refused = failure_of([&](asio::any_io_executor ex) { return version_through(ex, settings, fake); });
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->message, "proxy 127.0.0.1:" + std::to_string(guarded.port) +
                                  ": the SOCKS5 proxy refused the credentials");

  settings.connect.proxy = parse_proxy_url("socks5://127.0.0.1:" + std::to_string(open_proxy.port));
  settings.connect.endpoint.port = testing::free_port();
  auto closed = failure_of([&](asio::any_io_executor ex) { return version_through(ex, settings, fake); });
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->message, "proxy 127.0.0.1:" + std::to_string(open_proxy.port) + ": SOCKS5 connect to 127.0.0.1:" +
                                 std::to_string(settings.connect.endpoint.port) + " failed: connection refused");
}

}  // namespace
}  // namespace tessaryn::net
