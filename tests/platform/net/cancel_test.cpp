// Every awaitable operation of the network layer, cancelled while it waits on
// a peer that stopped answering, through each way a caller cancels: a bound
// cancellation slot, operator|| and a parallel group. The operation ends as
// cancelled, and what it leaves behind is usable or fails at once: never a
// hang, a crash, or a use of freed memory (the sanitizer job runs these).
#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <functional>
#include <optional>

#include "platform/net/error.hpp"
#include "platform/net/http.hpp"
#include "platform/net/websocket.hpp"
#include "support/stall_server.hpp"

namespace tessaryn::net {
namespace {

namespace asio = boost::asio;
using testing::StallServer;
using Stall = StallServer::Stall;

// The order must match the forms array in case_name, which is indexed by these values.
enum class Form { Slot, Or, Group };

constexpr std::size_t kLarge = 16u << 20;  // more than the socket buffers of both ends take

// What one case runs: the operation under cancellation, then the follow-up.
struct Ctx {
  asio::any_io_executor ex;
  Form form;
  ConnectSettings settings;
  std::function<bool()> stalled;  // the server reached its stall (read on ex)
  asio::steady_timer gate;        // fires once the operation runs and the server stalled
  // Set by record() when the operation's coroutine starts; the gate needs this as well as the
  // server's stall.
  bool entered = false;
  bool open = false;  // the gate fired
  // Stays empty while the operation has not ended, and also when it ended with an exception that
  // went to foreign.
  std::optional<FailurePtr> outcome;  // the operation's failure; nullptr: it ended normally
  std::string foreign;                // an exception other than NetError

  // The gate's expiry is never reached in practice, so its wait ends by cancellation: from
  // check_gate(), or from the form under test.
  Ctx(asio::any_io_executor e, Form f) : ex(e), form(f), gate(e, asio::steady_timer::time_point::max()) {}

  // Called from both sides, by record() when the operation starts and by the server's notice.
  // Whichever comes second opens the gate, and later calls do nothing.
  void check_gate() {
    if (open || !entered || !stalled()) return;
    open = true;
    gate.cancel();
  }

  // Keeps the operation's failure here instead of letting it out, so that the body can go on to
  // its follow-up checks and the test can inspect the outcome afterwards.
  asio::awaitable<void> record(asio::awaitable<void> op) {
    // Entered from the operation's own coroutine: a bound slot's emission
    // then comes once the operation waits.
    entered = true;
    // Opens the gate at once if the server stalled earlier, as can happen in the rows that connect
    // before calling cancel_during().
    check_gate();
    try {
      co_await std::move(op);
      outcome = nullptr;
    } catch (const NetError& e) {
      outcome = e.failure;
    } catch (const std::exception& e) {
      foreign = e.what();
    }
  }

  asio::awaitable<void> wait_gate() {
    // Cancelling a timer wakes only the waits already pending. A wait begun after the gate opened
    // would never end, which the flag prevents.
    if (open) co_return;
    // The cancelled wait reports an error code, and as_tuple returns it as a value. If it were
    // thrown, operator|| would count this side as failed and keep waiting for the operation
    // instead of cancelling it.
    auto [ec] = co_await gate.async_wait(asio::as_tuple(asio::use_awaitable));
    (void)ec;
  }

  // Runs op and cancels it, in this case's form, once it waits on the stalled peer.
  asio::awaitable<void> cancel_during(asio::awaitable<void> op) {
    using namespace asio::experimental::awaitable_operators;
    switch (form) {
      case Form::Slot: {
        asio::cancellation_signal signal;
        // The emission needs a coroutine of its own, since this one is suspended below until the
        // operation ends.
        asio::co_spawn(
            ex,
            [&]() -> asio::awaitable<void> {
              co_await wait_gate();
              // A coroutine started with co_spawn reacts only to terminal cancellation unless it
              // asks for more.
              signal.emit(asio::cancellation_type::terminal);
            },
            asio::detached);
        // Binding the slot to the completion token passes the signal on to whatever the spawned
        // coroutine is waiting for at that moment.
        co_await asio::co_spawn(ex, record(std::move(op)), asio::bind_cancellation_slot(signal.slot(), asio::use_awaitable));
        break;
      }
      case Form::Or:
        // Once the gate's side finishes, the other one is cancelled, and the expression completes
        // only when both have ended. The outcome is therefore set on return.
        co_await (record(std::move(op)) || wait_gate());
        break;
      case Form::Group: {
        // The deferred operations start when the group is awaited. The first to finish, even with
        // an error, cancels the other, and the group still waits for both. The exceptions it
        // returns are ignored because record() has already stored the outcome.
        auto [order, e0, e1] = co_await asio::experimental::make_parallel_group(
                                   asio::co_spawn(ex, record(std::move(op)), asio::deferred),
                                   asio::co_spawn(ex, wait_gate(), asio::deferred))
                                   .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
        (void)order, (void)e0, (void)e1;
        break;
      }
    }
  }
};

// The follow-up on what a cancelled operation left: it must fail at once.
asio::awaitable<bool> fails(asio::awaitable<void> op) {
  // Only a NetError counts as the expected failure. Other exceptions travel on to the completion
  // handler in the test, and an operation that hangs runs into the time limit there.
  try {
    co_await std::move(op);
  } catch (const NetError&) {
    co_return true;
  }
  co_return false;
}

asio::awaitable<void> connect_only(Ctx& c) { (void)co_await Stream::connect(c.ex, c.settings); }

// The request is taken by value so that it lives in this coroutine's frame for as long as the
// client uses it.
asio::awaitable<void> open_only(Ctx& c, Request r) {
  HttpClient client(c.ex, ClientSettings{c.settings});
  // The lambda is called on the spot, and its closure lives until the whole co_await expression
  // ends, so its captures stay valid while the operation runs.
  co_await c.cancel_during([&]() -> asio::awaitable<void> { (void)co_await client.open(r); }());
  // A connection with a half-finished exchange must not be kept for reuse.
  EXPECT_EQ(client.idle_connections(), 0u);
}

// The body has to call cancel_during(), or the outcome stays empty and the case fails. Whatever it
// awaits before that is setup and must succeed.
struct Row {
  const char* name;
  Stall stall;
  bool tls;
  std::function<asio::awaitable<void>(Ctx&)> body;
};

// Built anew for the suite's size, for each case name and for each test. The index is the only
// link between them, so the order must be the same on every call.
std::vector<Row> rows() {
  std::vector<Row> out;
  out.push_back({"TcpConnect", Stall::Backlog, false,
                 [](Ctx& c) -> asio::awaitable<void> { co_await c.cancel_during(connect_only(c)); }});
  out.push_back({"ProxyTunnel", Stall::Head, false, [](Ctx& c) -> asio::awaitable<void> {
                   // The stall server plays the proxy here. Its port has to be copied before the
                   // endpoint is replaced on the next line.
                   c.settings.proxy = ProxySettings{ProxySettings::Kind::Http, "127.0.0.1", c.settings.endpoint.port};
                   // Names under .invalid are reserved and never resolve, so the client must leave
                   // the lookup to the proxy.
                   c.settings.endpoint = {false, "cluster.invalid", 6443};
                   co_await c.cancel_during(connect_only(c));
                 }});
  out.push_back({"TlsHandshake", Stall::Silent, true,
                 [](Ctx& c) -> asio::awaitable<void> { co_await c.cancel_during(connect_only(c)); }});
  for (bool tls : {false, true}) {
    out.push_back({tls ? "RequestWriteTls" : "RequestWrite", Stall::Reading, tls, [](Ctx& c) -> asio::awaitable<void> {
                     Request r;
                     r.method = "PUT";
                     r.body.assign(kLarge, 'x');
                     co_await open_only(c, std::move(r));
                   }});
    out.push_back({tls ? "ResponseHeadTls" : "ResponseHead", Stall::Head, tls,
                   [](Ctx& c) -> asio::awaitable<void> { co_await open_only(c, Request{}); }});
    out.push_back({tls ? "ResponseBodyTls" : "ResponseBody", Stall::BodyLine, tls, [](Ctx& c) -> asio::awaitable<void> {
                     HttpClient client(c.ex, ClientSettings{c.settings});
                     auto body = co_await client.open(Request{});
                     // Taking the first line leaves the next read with nothing to return, which is
                     // the wait to be cancelled.
                     EXPECT_EQ(co_await body.read_line(1024), "line");
                     co_await c.cancel_during([&]() -> asio::awaitable<void> { (void)co_await body.read_line(1024); }());
                     EXPECT_TRUE(co_await fails([&]() -> asio::awaitable<void> { (void)co_await body.read_line(1024); }()));
                     EXPECT_EQ(client.idle_connections(), 0u);
                   }});
    out.push_back({tls ? "StreamWriteTls" : "StreamWrite", Stall::Reading, tls, [](Ctx& c) -> asio::awaitable<void> {
                     auto stream = co_await Stream::connect(c.ex, c.settings);
                     std::string data(kLarge, 'x');
                     co_await c.cancel_during(stream.write(data));
                     // Part of the data may already be sent, so the stream cannot carry anything
                     // else and must be closed.
                     EXPECT_FALSE(stream.is_open());
                     EXPECT_TRUE(co_await fails(stream.write("x")));
                   }});
    out.push_back({tls ? "StreamReadTls" : "StreamRead", Stall::Reading, tls, [](Ctx& c) -> asio::awaitable<void> {
                     auto stream = co_await Stream::connect(c.ex, c.settings);
                     char buf[64];
                     co_await c.cancel_during([&]() -> asio::awaitable<void> { (void)co_await stream.read_some(buf, 64); }());
                     EXPECT_FALSE(stream.is_open());
                     EXPECT_TRUE(co_await fails([&]() -> asio::awaitable<void> { (void)co_await stream.read_some(buf, 64); }()));
                   }});
    out.push_back({tls ? "WebSocketUpgradeTls" : "WebSocketUpgrade", Stall::Head, tls, [](Ctx& c) -> asio::awaitable<void> {
                     co_await c.cancel_during([&]() -> asio::awaitable<void> {
                       WebSocketRequest request;
                       (void)co_await WebSocket::connect(c.ex, c.settings, request);
                     }());
                   }});
    out.push_back({tls ? "WebSocketReadTls" : "WebSocketRead", Stall::Upgraded, tls, [](Ctx& c) -> asio::awaitable<void> {
                     WebSocketRequest request;
                     auto ws = co_await WebSocket::connect(c.ex, c.settings, request);
                     // The upgrade has completed by now, so it is the wait for a message that gets
                     // cancelled.
                     co_await c.cancel_during([&]() -> asio::awaitable<void> { (void)co_await ws.read(); }());
                     EXPECT_TRUE(co_await fails([&]() -> asio::awaitable<void> { (void)co_await ws.read(); }()));
                   }});
    out.push_back({tls ? "WebSocketWriteTls" : "WebSocketWrite", Stall::Upgraded, tls, [](Ctx& c) -> asio::awaitable<void> {
                     WebSocketRequest request;
                     auto ws = co_await WebSocket::connect(c.ex, c.settings, request);
                     std::string data(kLarge, 'x');
                     co_await c.cancel_during(ws.write(data));
                     EXPECT_TRUE(co_await fails(ws.write("x")));
                   }});
  }
  return out;
}

class NetCancel : public ::testing::TestWithParam<std::tuple<std::size_t, Form>> {};

TEST_P(NetCancel, EndsAsCanceledAndLeavesNothingHalfDone) {
  auto [index, form] = GetParam();
  Row row = rows()[index];
  asio::io_context io;
  Ctx ctx(io.get_executor(), form);
  bool stalled = false;
  // The Backlog case counts as stalled from the start and does not wait for the server's notice.
  ctx.stalled = [&] { return stalled || row.stall == Stall::Backlog; };
  // The callback only posts to io, so the flag and ctx are touched solely by the thread that runs
  // io.
  StallServer server(row.stall, row.tls, [&] {
    asio::post(io, [&] {
      stalled = true;
      ctx.check_gate();
    });
  });
  ctx.settings.endpoint = {row.tls, "127.0.0.1", server.port()};
  if (row.tls) {
    TlsSettings tls;
    // The client is given the server's own CA, so that certificate checks pass and the TLS rows
    // get as far as their stall.
    tls.ca_data = server.ca_pem();
    ctx.settings.tls = TlsConfig::build(tls);
  }
  bool finished = false;
  // Failures during setup or follow-up arrive here, apart from that of the cancelled operation,
  // which record() keeps.
  asio::co_spawn(io, row.body(ctx), [&](std::exception_ptr e) {
    finished = true;
    try {
      if (e) std::rethrow_exception(e);
    } catch (const std::exception& x) {
      ADD_FAILURE() << "the case failed outside the cancelled operation: " << x.what();
    }
  });
  // Returns early once no work is left, so the limit is used up only when something hangs.
  io.run_for(std::chrono::seconds(20));
  ASSERT_TRUE(finished) << "still waiting after 20 s";
  // The context stops by itself when it runs out of work; if the time limit ended the run, it is
  // not stopped.
  EXPECT_TRUE(io.stopped()) << "operations still pending after the case ended";
  EXPECT_EQ(ctx.foreign, "");
  ASSERT_TRUE(ctx.outcome.has_value());
  ASSERT_TRUE(*ctx.outcome) << "the operation ended normally";
  EXPECT_EQ((*ctx.outcome)->kind, FailureKind::Transport) << (*ctx.outcome)->message;
  EXPECT_EQ((*ctx.outcome)->transport_kind, TransportKind::Canceled) << (*ctx.outcome)->message;
}

// Gives names such as "RequestWriteTls_OrOperator". They must be unique, hence the Tls suffix on
// the rows that exist in both variants.
std::string case_name(const ::testing::TestParamInfo<NetCancel::ParamType>& info) {
  static const char* forms[] = {"BoundSlot", "OrOperator", "ParallelGroup"};
  return std::string(rows()[std::get<0>(info.param)].name) + "_" + forms[static_cast<int>(std::get<1>(info.param))];
}

// Every row runs in each of the three forms: 3 single rows and 8 in two variants make 19, so 57
// cases.
INSTANTIATE_TEST_SUITE_P(States, NetCancel,
                         ::testing::Combine(::testing::Range<std::size_t>(0, rows().size()),
                                            ::testing::Values(Form::Slot, Form::Or, Form::Group)),
                         case_name);

}  // namespace
}  // namespace tessaryn::net
