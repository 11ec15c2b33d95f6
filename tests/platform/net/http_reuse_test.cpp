// Which idle connection a request reuses when the client is shared by tasks
// on different io_contexts (the runtime's threads).
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <optional>
#include <thread>

#include "fakes/apiserver/api.hpp"
#include "fakes/apiserver/server.hpp"
#include "platform/net/http.hpp"
#include "platform/net/tls.hpp"

namespace tessaryn::net {
namespace {

namespace asio = boost::asio;

struct Loop {
  asio::io_context io{1};
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  std::thread thread{[this] { io.run(); }};
  ~Loop() {
    work.reset();
    thread.join();
  }
  template <class T>
  T run(asio::awaitable<T> a) {
    return asio::co_spawn(io, std::move(a), asio::use_future).get();
  }
};

TEST(HttpReuse, ARequestTakesAnIdleConnectionOfItsOwnContextFirst) {
  install_tls_provider();
  fakes::FakeApiServer fake;
  fake.start();
  ClientSettings settings;
  settings.connect.endpoint = *endpoint_of(*parse_url(fake.url()));
  TlsSettings tls;
  tls.ca_data = fake.ca().cert_pem();
  settings.connect.tls = TlsConfig::build(tls);
  asio::io_context elsewhere;  // the context the client was made with, never run
  // The loops outlive the client: its idle connections belong to their contexts.
  Loop b, c;
  HttpClient client(elsewhere.get_executor(), settings);
  auto request = [&] {
    Request r;
    r.target = "/version";
    r.headers.push_back({"Authorization", "Bearer " + fake.token()});
    return r;
  };
  auto open = [&]() -> asio::awaitable<std::optional<ResponseStream>> { co_return co_await client.open(request()); };
  auto finish = [](ResponseStream& s) -> asio::awaitable<bool> {
    co_await s.read_rest();
    co_return true;
  };

  // Two connections at once, one opened from each context; the one of b goes idle last.
  auto on_b = b.run(open());
  auto on_c = c.run(open());
  c.run(finish(*on_c));
  b.run(finish(*on_b));
  ASSERT_EQ(client.idle_connections(), 2u);
  auto again = c.run(open());
  c.run(finish(*again));

  auto journal = fake.api().journal();
  ASSERT_EQ(journal.size(), 3u);
  EXPECT_NE(journal[0].connection, journal[1].connection);
  EXPECT_EQ(journal[2].connection, journal[1].connection) << "c reused the connection of b";
}

}  // namespace
}  // namespace tessaryn::net
