// Port forwards end to end: the commands against the in-process fake API
// server, whose pods' ports lead to loopback servers of the test.
#include "k8s/portforward.hpp"

#include <gtest/gtest.h>
#include <fmt/format.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "base/timings.hpp"
#include "fakes/apiserver/api.hpp"
#include "fakes/apiserver/server.hpp"
#include "state/app_state.hpp"
#include "state/reset.hpp"
#include "support/captured_log.hpp"
#include "support/fake_control.hpp"
#include "support/kube_support.hpp"
#include "support/kubectl.hpp"
#include "support/loopback_peer.hpp"
#include "support/run_tool.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_app.hpp"

namespace tessaryn {
namespace {

using namespace tessaryn::testing;
using namespace std::chrono_literals;

// Waits for the condition, polling; false after the bound.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds bound = 10s) {
  // The condition is tried once more after the deadline, so a change that came between the last
  // poll and the deadline still counts.
  auto until = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < until) {
    if (condition()) return true;
    std::this_thread::yield();
  }
  return condition();
}

// The protocol names as the fake's session records give them: the tunnel, and the one used when
// the tunnel is not offered.
constexpr const char* kTunnel = "SPDY/3.1+portforward.k8s.io";
constexpr const char* kV4 = "v4.channel.k8s.io";

// Reads the request to its end of stream, then answers how many bytes came, and body.
std::function<void(int)> answer_after_end(std::string body) {
  // The body is moved into the returned function, which keeps it for as long as a server may call
  // it.
  return [body = std::move(body)](int fd) {
    std::size_t got = 0;
    char buf[65536];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) got += static_cast<std::size_t>(n);
    // The count goes ahead of the body, so one comparison in the test covers both directions: 3
    // MiB received gives "3145728\n" and then the body.
    write_all(fd, fmt::format("{}\n", got) + body);
  };
}

// Sends back what it reads until the end of stream.
void echo_to_end(int fd) {
  char buf[65536];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
    if (!write_all(fd, std::string(buf, static_cast<std::size_t>(n)))) return;
}

// The directory iterator holds a descriptor of its own and counts it as well. That is the same on
// each call, so two results can be compared.
std::size_t open_descriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Shortens a timing for the test's length.
struct ShortTimings {
  // The member's initializer runs before this body, so `saved` already holds the old values when
  // the changed copy is set. The destructor puts them back, also when an ASSERT leaves the test
  // early.
  explicit ShortTimings(const std::function<void(Timings&)>& change) {
    Timings t = saved;
    change(t);
    set_timings(t);
  }
  ~ShortTimings() { set_timings(saved); }
  Timings saved = timings();
};

// Reads up to the end of an HTTP request head, then answers `body` and closes.
std::function<void(int)> http_answer(std::string body) {
  // One byte is read at a time to stop exactly at the blank line. A connection that ends earlier
  // also ends the loop, and the answer is then still attempted.
  return [body = std::move(body)](int fd) {
    std::string request;
    char c;
    while (request.find("\r\n\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1) request += c;
    write_all(fd, fmt::format("HTTP/1.0 200 OK\r\nContent-Length: {}\r\n\r\n{}", body.size(), body));
  };
}

// Joins three parts: the fake API server, the application state with its commands, and loopback
// servers that stand for the pods' ports. A test starts a LoopbackServer, sets pod_port, adds a
// pod and calls forward, then talks to the local port it gets. What happened is read from the
// app's events and from the fake's session records and journal.
class PortForwardCluster : public ::testing::Test {
 protected:
  fakes::FakeApiServer fake;
  TempDir dir;
  std::shared_ptr<TestApp> app = std::make_shared<TestApp>();

  void SetUp() override {
    fake.start();
    use_kubeconfig(fake_cluster_body(fake));
  }
  // Stops the forwards a test left running while the app state and the fake are still alive.
  void TearDown() override { stop_watchers_and_forwards(*app->state); }

  // The context "ctx" of the cluster and user; the fake's token when no user is given.
  void use_kubeconfig(const std::string& cluster_body, std::string user_body = "") {
    if (user_body.empty()) user_body = fmt::format("    token: {}\n", fake.token());
    auto file = dir.write("config", kubeconfig_yaml({{"fake", cluster_body}}, {{"user", user_body}},
                                                    {{"ctx", "fake", "user"}}));
    // Replaces the whole state, so this has to come before a forward is started: TearDown stops
    // the forwards of the current state, not those of an earlier one.
    app->state = state_with_kubeconfig(file);
  }
  // The label is what a selector such as "app=web" matches, and the port is named "http" so that a
  // target can be given by name. The doubled braces are the format string's way to write single
  // ones.
  void add_pod(const std::string& name, std::uint16_t port, const std::string& app_label = "web") {
    fake.api().load(json::parse(fmt::format(
        R"({{"apiVersion":"v1","kind":"Pod","metadata":{{"name":"{}","namespace":"default","labels":{{"app":"{}"}}}},
            "spec":{{"containers":[{{"name":"main","ports":[{{"name":"http","containerPort":{}}}]}}]}},
            "status":{{"phase":"Running"}}}})",
        name, app_label, port)));
  }
  // With the tunnel off, the fake leaves v4 as the protocol for new sessions, which is how the
  // tests reach the fallback.
  void serve_tunnel(bool enabled) {
    fake_control(fake, "POST", "/_fake/portforward/tunnel", json::object{{"enabled", enabled}});
  }
  // True when there are exactly `count` sessions and none is open. Too many sessions keep it
  // false, so a connection that opened two would not pass.
  bool sessions_ended(std::size_t count) {
    auto s = sessions();
    if (s.size() != count) return false;
    for (const auto& one : s)
      if (one.at("open") == true) return false;
    return true;
  }
  // Runs the start command with its result unchecked, so that tests can look at rejections too.
  // `target` is a port number as text or the name of a port.
  Answer start(const std::string& id, const std::string& kind, const std::string& name, const std::string& selector,
               const std::string& target, std::uint16_t local) {
    return call(app, "start_portforward",
                json::object{{"id", id}, {"context", "ctx"}, {"kind", kind}, {"namespace", "default"},
                             {"resourceName", name}, {"labelSelector", selector}, {"targetPort", target},
                             {"localPort", local}, {"apiVersion", "v1"}});
  }
  // Starts a forward to the pod "web" and answers its local port.
  std::uint16_t forward(const std::string& id, std::uint16_t local = 0) {
    // Uses pod_port, so a test has to set it and add the pod "web" before calling this.
    auto a = start(id, "Pod", "web", "", std::to_string(pod_port), local);
    EXPECT_TRUE(a.resolved) << write_json(a.value);
    // The start command answers null. The chosen local port is found in the latest event, whose
    // payload is the list of all forwards.
    auto list = forward_events().back().as_array();
    for (const auto& f : list)
      if (f.at("id").as_string() == id) return static_cast<std::uint16_t>(f.at("local_port").to_number<int>());
    ADD_FAILURE() << "no forward " << id;
    return 0;
  }
  // The payloads in the order they were sent, so back() is the current list and size() tells
  // whether a command sent an event.
  std::vector<json::value> forward_events() const {
    std::vector<json::value> out;
    for (const auto& e : app->events())
      if (e.name == "tessaryn:portforward") out.push_back(e.payload);
    return out;
  }
  json::array sessions() { return fake_control(fake, "GET", "/_fake/portforward/sessions").as_array(); }
  // Reads until the other side closes. "<refused>" sets a port nobody listens on apart from a
  // connection that was accepted and closed without a byte, which gives "".
  std::string fetch(std::uint16_t port, const std::string& request = "GET / HTTP/1.0\r\n\r\n", bool shut = false) {
    int fd = connect_loopback(port);
    if (fd < 0) return "<refused>";
    write_all(fd, request);
    // Closes the sending direction alone, so the answer can still be read.
    if (shut) ::shutdown(fd, SHUT_WR);
    auto got = read_to_end(fd);
    ::close(fd);
    return got;
  }
  // The loopback server's port. The same number is the pod's port, as the fake leads a forward to
  // that port of this machine.
  std::uint16_t pod_port = 0;
};

// An answer without the blank line, such as "<refused>", gives an empty body.
std::string http_body(const std::string& answer) {
  auto at = answer.find("\r\n\r\n");
  return at == std::string::npos ? std::string() : answer.substr(at + 4);
}

TEST_F(PortForwardCluster, SelectorAndPortNameReachThePodByteExact) {
  const std::string payload = pattern(10 << 20);
  LoopbackServer server([&](int fd) { write_all(fd, payload); });
  add_pod("web", server.port());
  // A pod the selector must pass over. Its port is 1, so picking it would not bring the payload.
  add_pod("other", 1, "other");
  auto answer = start("a", "Deployment", "web-deploy", "app=web", "http", 0);
  ASSERT_TRUE(answer.resolved) << write_json(answer.value);
  EXPECT_TRUE(answer.value.is_null());
  auto events = forward_events();
  ASSERT_EQ(events.size(), 1u);
  ASSERT_EQ(events[0].as_array().size(), 1u);
  auto f = events[0].as_array()[0].as_object();
  auto local = static_cast<std::uint16_t>(f.at("local_port").to_number<int>());
  EXPECT_NE(local, 0);
  // The name stays that of the Deployment, while pod_name and target_port show what the selector
  // and the port name "http" were resolved to.
  EXPECT_EQ(write_json(f), fmt::format(R"({{"id":"a","context":"ctx","kind":"Deployment","namespace":"default",)"
                                       R"("name":"web-deploy","pod_name":"web","target_port":{},"local_port":{}}})",
                                       server.port(), local));
  EXPECT_EQ(write_json(call(app, "list_all_portforward", json::object{}).value), write_json(events[0]));

  int fd = connect_loopback(local);
  ASSERT_GE(fd, 0);
  auto got = read_to_end(fd);
  ::close(fd);
  EXPECT_EQ(got.size(), payload.size());
  // Compared with == inside EXPECT_TRUE so that a failure does not print 10 MiB twice. The size
  // check above gives the useful number.
  EXPECT_TRUE(got == payload);
}

// The local end of stream reaches the pod, whose answer still comes back whole.
TEST_F(PortForwardCluster, AnAnswerAfterTheLocalEndOfStreamComesBackWhole) {
  const std::string body = pattern(4 << 20);
  LoopbackServer server(answer_after_end(body));
  pod_port = server.port();
  add_pod("web", pod_port);
  auto local = forward("a");
  // 3 << 20 is 3145728, the number the server reports first. The server answers nothing before it
  // has seen the end of stream, so this passes only if that end reached the pod and left the way
  // back open.
  EXPECT_TRUE(fetch(local, pattern(3 << 20), true) == "3145728\n" + body);
  ASSERT_EQ(sessions().size(), 1u);
  EXPECT_EQ(sessions()[0].at("protocol"), kTunnel);
  // A session ends some time after the local connection does, hence the polling.
  EXPECT_TRUE(eventually([&] { return sessions_ended(1); }));
}

// A server without the tunnel is spoken to in v4, which carries bytes but
// cannot pass on the local end of stream: a pod waiting for it never answers,
// and the connection is closed once the pod has been quiet for the limit.
TEST_F(PortForwardCluster, WithoutTheTunnelV4CarriesBytesAndClosesAQuietHalfClosedConnection) {
  // Shortens how long a half-closed connection may be quiet. The second connection below waits
  // that time out.
  ShortTimings quick([](Timings& t) { t.port_forward_half_close_idle = Millis(300); });
  const std::string body = pattern(1 << 20);
  LoopbackServer server([&](int fd) {
    std::string line;
    char c;
    while (::recv(fd, &c, 1, 0) == 1 && c != '\n') line += c;
    // The first line picks the behaviour: "send" is answered at once, which works over v4, while
    // other lines wait for an end of stream that v4 cannot carry.
    if (line == "send") write_all(fd, body);
    else answer_after_end("never")(fd);
  });
  pod_port = server.port();
  add_pod("web", pod_port);
  serve_tunnel(false);
  auto local = forward("a");
  EXPECT_TRUE(fetch(local, "send\n") == body);
  int fd = connect_loopback(local);
  ASSERT_GE(fd, 0);
  write_all(fd, "wait for the end\n");
  ::shutdown(fd, SHUT_WR);
  char c;
  // 0 is an orderly end of stream. The pod is still waiting at this point, so the close comes from
  // the relay's limit.
  EXPECT_EQ(::recv(fd, &c, 1, 0), 0) << "the quiet connection was not closed";
  ::close(fd);
  auto s = sessions();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].at("protocol"), kV4);
  EXPECT_TRUE(eventually([&] { return sessions_ended(2); }));
}

// Clients that connect and close at once leave nothing behind: the pod
// learns of the end through the tunnel, and v4 closes after the quiet time.
TEST_F(PortForwardCluster, ClientsThatConnectAndCloseLeaveNoSessionOrDescriptor) {
  // In the v4 round each session lasts at least until this limit, so a long one would take up the
  // time allowed below.
  ShortTimings quick([](Timings& t) { t.port_forward_half_close_idle = Millis(200); });
  LoopbackServer server([](int fd) {
    char buf[4096];
    while (::recv(fd, buf, sizeof buf, 0) > 0) {
    }
  });
  pod_port = server.port();
  add_pod("web", pod_port);
  constexpr std::size_t kClients = 300;
  for (bool tunnel : {true, false}) {
    SCOPED_TRACE(tunnel ? kTunnel : kV4);
    // Clears the records of the round before, because sessions_ended wants exactly kClients of
    // them. The protocol is set after this and before the new forward starts.
    fake_control(fake, "DELETE", "/_fake/portforward");
    serve_tunnel(tunnel);
    auto local = forward(tunnel ? "tunnel" : "v4");
    // Taken after the forward started, so its listening socket is part of the baseline, and before
    // the first client connects.
    auto before = open_descriptors();
    for (std::size_t i = 0; i < kClients; ++i) {
      int fd = connect_loopback(local);
      ASSERT_GE(fd, 0);
      ::close(fd);
    }
    // Both have to hold at the same moment: the fake has seen 300 sessions end, and this process
    // has let go of their sockets. Fewer descriptors than before are fine, as something unrelated
    // may have closed one.
    EXPECT_TRUE(eventually([&] { return sessions_ended(kClients) && open_descriptors() <= before; }, 60s))
        << sessions().size() << " sessions, " << open_descriptors() << " descriptors against " << before;
    EXPECT_EQ(sessions()[0].at("protocol"), tunnel ? kTunnel : kV4);
    call(app, "abort_portforward", json::object{{"id", tunnel ? "tunnel" : "v4"}});
  }
}

// kubectl speaks the tunnel to the fake: bytes go both ways, and its local
// end of stream reaches the pod.
TEST_F(PortForwardCluster, KubectlPortForwardCarriesBytesBothWays) {
  LoopbackServer server(echo_to_end);
  pod_port = server.port();
  add_pod("web", pod_port);
  TempDir home;
  process::Child kubectl;
  auto opts = kubectl_options((dir / "config").string(), home.path(),
                              {"--context", "ctx", "port-forward", "pod/web", fmt::format(":{}", pod_port),
                               "--address", "127.0.0.1"});
  // Nothing here reads kubectl's stderr, and a pipe that nobody empties could fill up and block
  // it.
  opts.pipe_stderr = false;
  ASSERT_EQ(process::spawn(opts, kubectl), nullptr);
  int out = kubectl.take_stdout();
  std::string printed;
  std::uint16_t local = 0;
  auto until = std::chrono::steady_clock::now() + 60s;
  // Each poll waits at most 100 ms, so the deadline is checked even while kubectl prints nothing.
  while (local == 0 && std::chrono::steady_clock::now() < until) {
    pollfd p{out, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[512];
    ssize_t n = ::read(out, buf, sizeof buf);
    if (n <= 0) break;
    printed.append(buf, static_cast<std::size_t>(n));
    // "Forwarding from 127.0.0.1:PORT -> POD_PORT"
    auto at = printed.find("127.0.0.1:");
    auto end = printed.find(" -> ", at == std::string::npos ? 0 : at);
    if (at != std::string::npos && end != std::string::npos)
      local = static_cast<std::uint16_t>(std::stoi(printed.substr(at + 10, end - at - 10)));
  }
  ASSERT_NE(local, 0) << printed;
  int fd = connect_loopback(local);
  ASSERT_GE(fd, 0);
  const std::string data = pattern(1 << 20);
  // The echo comes back while the data is still going out. Sending 1 MiB from the reading thread
  // could fill the buffers both ways and leave each side waiting for the other.
  std::thread writer([&] {
    write_all(fd, data);
    ::shutdown(fd, SHUT_WR);
  });
  auto back = read_to_end(fd);
  // The writer uses the socket, so it has to be finished before the socket is closed.
  writer.join();
  ::close(fd);
  EXPECT_EQ(back.size(), data.size());
  EXPECT_TRUE(back == data);
  auto s = sessions();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].at("protocol"), kTunnel);
  EXPECT_EQ(s[0].at("toPod"), data.size());
  // Ends kubectl, which would go on listening, and then collects its exit.
  kubectl.kill(SIGTERM);
  kubectl.wait();
  ::close(out);
}

TEST_F(PortForwardCluster, AbortEndsATransferAndFreesThePort) {
  LoopbackServer server([](int fd) {
    const std::string chunk = pattern(64 * 1024);
    // The server never stops by itself, so the end seen by the client can only come from the
    // abort.
    while (write_all(fd, chunk)) {
    }
  });
  pod_port = server.port();
  add_pod("web", pod_port);
  auto local = forward("a");
  int fd = connect_loopback(local);
  ASSERT_GE(fd, 0);
  char buf[65536];
  std::size_t seen = 0;
  // 1 MiB received shows that the transfer is under way when the abort comes.
  while (seen < (1u << 20)) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    ASSERT_GT(n, 0);
    seen += static_cast<std::size_t>(n);
  }
  auto aborted_at = std::chrono::steady_clock::now();
  EXPECT_TRUE(call(app, "abort_portforward", json::object{{"id", "a"}}).resolved);
  read_to_end(fd);  // what was in flight, then the end
  EXPECT_LT(std::chrono::steady_clock::now() - aborted_at, 1s);
  ::close(fd);
  // The listener may close a moment after the command has answered, so the refusal is polled for.
  EXPECT_TRUE(eventually([&] { return connect_loopback(local) < 0; }));
  EXPECT_EQ(write_json(forward_events().back()), "[]");
}

TEST_F(PortForwardCluster, ReplacementOnTheSamePortCarriesTraffic) {
  LoopbackServer first(http_answer("first")), second(http_answer("second"));
  pod_port = first.port();
  add_pod("web", pod_port);
  auto local = forward("a");
  EXPECT_EQ(http_body(fetch(local)), "first");
  // The pod still declares the first server's port only. A target given as a number is used as it
  // is, without a lookup in the pod's list of ports.
  pod_port = second.port();
  // Same id and same local port: the old forward has to give up the port before the new one can
  // bind it.
  EXPECT_EQ(forward("a", local), local);
  ASSERT_EQ(forward_events().back().as_array().size(), 1u);
  EXPECT_EQ(forward_events().back().as_array()[0].at("target_port"), second.port());
  EXPECT_EQ(http_body(fetch(local)), "second");
}

TEST_F(PortForwardCluster, ReplacementThatFailsBeforeTheBindKeepsTheOldForward) {
  LoopbackServer server(http_answer("old"));
  pod_port = server.port();
  add_pod("web", pod_port);
  auto local = forward("a");
  // The selector matches no pod, so the start fails while its target is being resolved, before it
  // touches the running forward. The event count stays at one and the old forward still answers.
  auto failed = start("a", "Deployment", "x", "app=nothing", "http", local);
  EXPECT_FALSE(failed.resolved);
  EXPECT_EQ(write_json(failed.value), R"({"code":404,"log":false,"message":"No pods found"})");
  EXPECT_EQ(forward_events().size(), 1u);
  EXPECT_EQ(http_body(fetch(local)), "old");
}

TEST_F(PortForwardCluster, ATakenPortRejectsTheStart) {
  // Holds the port that the forwards below ask for, which makes their bind fail.
  LoopbackServer taken([](int) {});
  pod_port = taken.port();
  add_pod("web", pod_port);
  auto rejected = start("b", "Pod", "web", "", "80", taken.port());
  EXPECT_FALSE(rejected.resolved);
  // The text after the colon is the system's own reason, so only the part before it is fixed.
  auto prefix = fmt::format("Failed to bind 127.0.0.1:{}: ", taken.port());
  EXPECT_EQ(rejected.value.at("message").as_string().subview().substr(0, prefix.size()), prefix)
      << write_json(rejected.value);
  EXPECT_EQ(rejected.value.at("code"), 0);
  EXPECT_EQ(rejected.value.at("log"), false);
  EXPECT_TRUE(forward_events().empty());
  // Looks into the state directly: a failed bind must leave no entry behind, besides sending no
  // event.
  EXPECT_TRUE(app->state->port_forwards.lock("x")->empty());

  // The answer follows the real state of the port: taken by another server, free, and then taken
  // by a forward of our own.
  EXPECT_EQ(call(app, "is_port_available", json::object{{"port", taken.port()}}).value, false);
  auto free_port = unused_port();
  EXPECT_EQ(call(app, "is_port_available", json::object{{"port", free_port}}).value, true);
  auto local = forward("a", free_port);
  EXPECT_EQ(call(app, "is_port_available", json::object{{"port", local}}).value, false);

  // A replacement whose bind fails leaves neither forward listed.
  auto replaced = start("a", "Pod", "web", "", "80", taken.port());
  EXPECT_FALSE(replaced.resolved);
  EXPECT_EQ(write_json(forward_events().back()), "[]");
  EXPECT_TRUE(eventually([&] { return connect_loopback(local) < 0; }));
}

TEST_F(PortForwardCluster, LocalPortZeroBindsAFreePortAndTheStartLineNamesIt) {
  // Captures from the debug level up, so the start line is seen at whichever level it is written.
  CapturedLog log(logging::Level::Debug);
  LoopbackServer server(http_answer("hello"));
  pod_port = server.port();
  add_pod("web", pod_port);
  auto local = forward("a", 0);
  EXPECT_NE(local, 0);
  // The line must name the port that was bound and not the 0 that was asked for.
  EXPECT_EQ(log.count(fmt::format("port-forward 'a' started for context 'ctx' pod 'default/web:{}' -> {}", pod_port,
                                  local)),
            1u);
  EXPECT_EQ(http_body(fetch(local)), "hello");
}

// Each case must be refused with exactly this error and leave no forward and no event. A target
// that cannot be resolved is refused before the permission question is sent. A port name is looked
// up only for targets found by selector: "http" for a pod given directly is not found, although
// the pod has a port of that name.
TEST_F(PortForwardCluster, StartRejections) {
  add_pod("web", 8080);
  struct Case {
    const char* name;
    json::value rule;  // an access-review rule, or null
    std::string kind, selector, target;
    std::string rejection;
    // Whether the cluster must have been asked for permission.
    bool reviewed;
  } cases[] = {
      {"denied", json::parse(R"({"allowed":false})"), "Pod", "", "80",
       R"({"code":403,"log":false,"message":"You do not have permission to port-forward pod 'web' in namespace 'default'."})",
       true},
      {"denied with reasons", json::parse(R"({"allowed":false,"reason":"no","evaluationError":"down"})"), "Pod", "",
       "80", R"j({"code":403,"log":false,"message":"no (down)"})j", true},
      {"no status", json::parse(R"({"noStatus":true})"), "Pod", "", "80",
       R"({"code":500,"log":true,"message":"Port-forward permission check returned no status for pod 'web' in namespace 'default'."})",
       true},
      {"no pods", nullptr, "Deployment", "app=none", "http", R"({"code":404,"log":false,"message":"No pods found"})",
       false},
      {"unknown port name", nullptr, "Deployment", "app=web", "web2",
       R"({"code":404,"log":false,"message":"Port web2 not found in pod web"})", false},
      {"name for a pod", nullptr, "Pod", "", "http",
       R"({"code":404,"log":false,"message":"Port http not found in pod web"})", false},
      {"port zero", nullptr, "Pod", "", "0", R"({"code":404,"log":false,"message":"Port 0 not found in pod web"})",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rule and the journal of the previous case would otherwise decide this one and make its
    // review seem to have been sent.
    fake_control(fake, "DELETE", "/_fake/access-review");
    fake_control(fake, "DELETE", "/_fake/journal");
    if (!c.rule.is_null()) {
      auto rule = c.rule.as_object();
      // Limits the rule to the question about port forwarding.
      rule["subresource"] = "portforward";
      fake_control(fake, "POST", "/_fake/access-review", rule);
    }
    auto a = start("a", c.kind, "web", c.selector, c.target, 0);
    EXPECT_FALSE(a.resolved);
    EXPECT_EQ(write_json(a.value), c.rejection);
    bool reviewed = false;
    for (const auto& e : fake.api().journal())
      reviewed |= e.path == "/apis/authorization.k8s.io/v1/selfsubjectaccessreviews";
    EXPECT_EQ(reviewed, c.reviewed);
  }
  EXPECT_TRUE(forward_events().empty());
  EXPECT_TRUE(app->state->port_forwards.lock("x")->empty());

  fake_control(fake, "DELETE", "/_fake/access-review");
  fake_control(fake, "DELETE", "/_fake/journal");
  // After the rules are gone the same pod can be forwarded to, so the refusals came from the
  // cases. "+08080" is read as 8080.
  ASSERT_TRUE(start("a", "Pod", "web", "", "+08080", 0).resolved);
  EXPECT_EQ(forward_events().back().as_array()[0].at("target_port"), 8080);
  std::string body;
  // Keeps the body of the last review, which belongs to the start just above because the journal
  // was cleared before it.
  for (const auto& e : fake.api().journal())
    if (e.path == "/apis/authorization.k8s.io/v1/selfsubjectaccessreviews") body = e.body;
  EXPECT_EQ(body, R"({"apiVersion":"authorization.k8s.io/v1","kind":"SelfSubjectAccessReview","metadata":{},)"
                  R"("spec":{"resourceAttributes":{"namespace":"default","verb":"create","resource":"pods",)"
                  R"("subresource":"portforward","name":"web"}}})");
}

// One forward goes through five kinds of failure in each of the two protocols. Every time the
// local client sees an empty close and one new log line, and the forward goes on taking
// connections.
TEST_F(PortForwardCluster, SessionFailuresCloseTheConnectionEmptyAndAreLogged) {
  CapturedLog log;
  LoopbackServer server(http_answer("never"));
  pod_port = server.port();
  add_pod("web", pod_port);
  add_pod("ghost-free", pod_port, "other");
  const std::string path = "/api/v1/namespaces/default/pods/web/portforward";
  // Adds the pod and port to a fault, so the fake applies it to this forward's sessions.
  auto rule = [&](json::object r) {
    r["namespace"] = "default";
    r["pod"] = "web";
    r["port"] = pod_port;
    fake_control(fake, "POST", "/_fake/portforward", r);
  };
  struct Case {
    const char* name;
    std::function<void()> setup;
    // A bad frame is noticed in a different place by each protocol, so that case has two texts.
    // The other cases read the same in both.
    std::string logged_tunnel, logged_v4 = {};  // one text for both when the second is empty
  } cases[] = {
      {"forbidden upgrade",
       [&] { fake_control(fake, "POST", "/_fake/faults", json::object{{"path", path}, {"status", 403}, {"times", 1}}); },
       "failed to forward connection: 403: "},
      {"unauthorized upgrade",
       [&] { fake_control(fake, "POST", "/_fake/faults", json::object{{"path", path}, {"status", 401}, {"times", 1}}); },
       "failed to forward connection: 401: "},
      {"bad frame", [&] { rule({{"badFrame", true}}); },
       "failed to forward connection: 0: port-forward failed: the port-forward session sent a header block that "
       "does not inflate",
       fmt::format("failed to forward connection: 0: port-forward failed: the port-forward session opened channel 0 "
                   "for port {}, not {}",
                   pod_port + 1, pod_port)},
      {"error text", [&] { rule({{"errorText", "boom"}}); },
       "failed to forward connection: 0: port-forward failed: boom"},
      {"refusing target", [&] { rule({{"target", unused_port()}}); },
       fmt::format("failed to forward connection: 0: port-forward failed: error forwarding port {} to pod web",
                   pod_port)},
  };
  auto local = forward("a");
  for (bool tunnel : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (tunnel ? " (tunnel)" : " (v4)"));
      fake_control(fake, "DELETE", "/_fake/portforward");
      serve_tunnel(tunnel);
      c.setup();
      const auto& logged = tunnel || c.logged_v4.empty() ? c.logged_tunnel : c.logged_v4;
      // The same text is logged in the tunnel round and again in the v4 round, so the test looks
      // for one more than before and not for a total.
      auto seen = log.count(logged);
      EXPECT_EQ(fetch(local), "");
      EXPECT_TRUE(eventually([&] { return log.count(logged) == seen + 1; })) << log.text();
    }
  }
  // The pod is gone: later connections are closed and logged; the forward stays.
  fake_control(fake, "DELETE", "/_fake/portforward");
  // The forward settled on its pod when it started, so it does not look for another one: the next
  // upgrade asks for the removed pod and gets 404.
  ASSERT_TRUE(fake.api().remove_object("v1", "Pod", "default", "web"));
  EXPECT_EQ(fetch(local), "");
  EXPECT_TRUE(eventually([&] { return log.count("failed to forward connection: 404: ") == 1; })) << log.text();
  EXPECT_EQ(call(app, "list_all_portforward", json::object{}).value.as_array().size(), 1u);
  // None of the failed sessions reached the pod's port.
  EXPECT_EQ(server.accepted(), 0);
}

TEST_F(PortForwardCluster, EachConnectionHasItsOwnSession) {
  LoopbackServer server([](int fd) {
    std::string line;
    char c;
    while (::recv(fd, &c, 1, 0) == 1 && c != '\n') line += c;
    write_all(fd, "echo " + line);
  });
  pod_port = server.port();
  add_pod("web", pod_port);
  auto local = forward("a");
  // Both connections are opened before either sends. If they shared a session or were served in
  // turn, the second could not be answered while the first is silent.
  int one = connect_loopback(local), two = connect_loopback(local);
  ASSERT_GE(one, 0);
  ASSERT_GE(two, 0);
  write_all(two, "two\n");
  EXPECT_EQ(read_to_end(two), "echo two");  // while the first is still open and idle
  write_all(one, "one\n");
  EXPECT_EQ(read_to_end(one), "echo one");
  ::close(one);
  ::close(two);
  EXPECT_EQ(sessions().size(), 2u);
}

TEST_F(PortForwardCluster, AnUpgradeSlowerThanItsLimitFailsTheConnection) {
  CapturedLog log;
  Timings saved = timings(), t = saved;
  t.websocket_upgrade_limit = Millis(100);
  set_timings(t);
  // The deleter runs when the test is left by any path, although the pointer is null. It refers to
  // `saved`, which is declared earlier and so still exists then.
  std::shared_ptr<void> restore(nullptr, [&](void*) { set_timings(saved); });
  LoopbackServer server(http_answer("too late"));
  pod_port = server.port();
  add_pod("web", pod_port);
  auto local = forward("a");
  // Set after the forward started, so the delay hits the connection's upgrade. 5000 ms is far
  // above the limit of 100 ms, so the limit ends the wait.
  fake_control(fake, "POST", "/_fake/faults",
               json::object{{"path", "/api/v1/namespaces/default/pods/web/portforward"}, {"delay_ms", 5000}});
  EXPECT_EQ(fetch(local), "");
  EXPECT_TRUE(eventually([&] { return log.count("timed out") == 1; })) << log.text();
  EXPECT_EQ(server.accepted(), 0);
}

TEST_F(PortForwardCluster, AbortWhileTheUpgradeIsDelayedRelaysNothing) {
  // Written on the server's side and read by the test, hence atomic. It is declared before the
  // server, so it outlives it.
  std::atomic<std::size_t> received{0};
  LoopbackServer server([&](int fd) {
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) received += static_cast<std::size_t>(n);
  });
  pod_port = server.port();
  add_pod("web", pod_port);
  auto local = forward("a");
  const std::string path = "/api/v1/namespaces/default/pods/web/portforward";
  fake_control(fake, "POST", "/_fake/faults", json::object{{"path", path}, {"delay_ms", 500}});
  int fd = connect_loopback(local);
  ASSERT_GE(fd, 0);
  write_all(fd, "must not arrive");
  // Waits until the fake has noted the upgrade request, so that the abort falls into the 500 ms
  // delay and not before the request.
  ASSERT_TRUE(eventually([&] {
    for (const auto& e : fake.api().journal())
      if (e.path == path) return true;
    return false;
  }));
  call(app, "abort_portforward", json::object{{"id", "a"}});
  EXPECT_EQ(read_to_end(fd), "");
  ::close(fd);
  // The streams may or may not have reached the fake before the close; none carried a byte.
  ASSERT_TRUE(eventually([&] {
    auto s = sessions();
    return s.size() <= 1 && (s.empty() || s[0].at("open") == false);
  }));
  // Checked at both places: the fake counted nothing sent to the pod, and the pod's server
  // received nothing.
  for (const auto& s : sessions()) EXPECT_EQ(s.at("toPod"), 0);
  EXPECT_EQ(received.load(), 0u);
}

TEST_F(PortForwardCluster, ResetStopsEveryForwardWithoutAnEvent) {
  LoopbackServer server(http_answer("x"));
  pod_port = server.port();
  add_pod("web", pod_port);
  auto a = forward("a"), b = forward("b");
  auto before = forward_events().size();
  ScopedEnvironment environment;
  environment.set("SHELL", "/bin/true");
  EXPECT_TRUE(call(app, "reset_state", json::object{}).resolved);
  // An abort sends the shortened list as an event; a reset sends none, so the number of events
  // must not change.
  EXPECT_EQ(forward_events().size(), before);
  EXPECT_TRUE(eventually([&] { return connect_loopback(a) < 0 && connect_loopback(b) < 0; }));
  EXPECT_EQ(write_json(call(app, "list_all_portforward", json::object{}).value), "[]");
}

TEST_F(PortForwardCluster, ThroughAConnectProxy) {
  auto proxy = ProxyProcess::tinyproxy(dir);
  ScopedEnvironment environment;
  environment.unset("NO_PROXY");
  environment.unset("no_proxy");
  use_kubeconfig(fake_cluster_body(fake) + fmt::format("    proxy-url: http://127.0.0.1:{}\n", proxy.port));
  LoopbackServer server(http_answer("proxied"));
  pod_port = server.port();
  add_pod("web", pod_port);
  auto local = forward("a");
  EXPECT_EQ(http_body(fetch(local)), "proxied");
  std::ifstream in(proxy.log);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The right body alone would prove little, since the server can also be reached directly. The
  // proxy's log shows the CONNECT request.
  EXPECT_NE(text.find("CONNECT"), std::string::npos) << text;
}

// The upgrade is sent like every request: it acts as the kubeconfig's user
// and issues the plugin's credentials again once they expired.
TEST_F(PortForwardCluster, UpgradeImpersonatesAndReissuesExpiredCredentials) {
  fake.api().add_token("plugin-token", "plugin-user");
  auto runs = dir.path() / "runs";
  // The expiry lies five seconds in the past, so the credentials are already out of date each time
  // they are issued.
  auto plugin = recording_plugin(dir, "plugin", runs, "plugin-token", iso_in(std::chrono::seconds(-5)));
  use_kubeconfig(fake_cluster_body(fake), fmt::format("    exec:\n      apiVersion: client.authentication.k8s.io/v1\n"
                                                      "      command: {}\n    as: alice\n    as-groups: [devs, ops]\n",
                                                      plugin.string()));
  LoopbackServer server(http_answer("as alice"));
  pod_port = server.port();
  add_pod("web", pod_port);
  auto local = forward("a");
  // Starting the forward ran the plugin too. The count and the cleared journal leave only what the
  // connection itself causes.
  auto issued = line_count(runs);
  fake.api().clear_journal();
  EXPECT_EQ(http_body(fetch(local)), "as alice");
  // Expired at once, the credentials were issued again for the upgrade.
  EXPECT_EQ(line_count(runs), issued + 1);
  auto journal = fake.api().journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].path, "/api/v1/namespaces/default/pods/web/portforward");
  // The token still identifies the plugin's user. Alice and her groups travel separately as
  // impersonation headers, with the groups in the kubeconfig's order.
  EXPECT_EQ(journal[0].user, "plugin-user");
  EXPECT_EQ(journal[0].impersonation,
            (std::vector<std::string>{"impersonate-user: alice", "impersonate-group: devs", "impersonate-group: ops"}));
}

// A local reader that takes nothing holds the pod's sender back: the relay
// takes no more than the buffers between the two (the sockets', its own two
// pieces and the fake's) and queues nothing of its own.
TEST_F(PortForwardCluster, AReaderThatTakesNothingHoldsThePodBack) {
  // 512 MiB, far more than the buffers on the way can take, so a sender that gets rid of all of it
  // was not held back.
  constexpr std::size_t kOffered = 512u << 20;
  std::atomic<std::size_t> sent{0};
  std::atomic<bool> held{false};
  LoopbackServer server([&](int fd) {
    // Sends until the peer took nothing for a while, or everything went.
    const std::string block = pattern(1 << 20);
    // A small send buffer in the kernel keeps the sender's own socket from hiding much of what the
    // relay took.
    int small = 64 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    for (std::size_t at = 0; sent < kOffered;) {
      pollfd p{fd, POLLOUT, 0};
      // 0 means the socket took nothing for 300 ms, which counts as being held back.
      if (::poll(&p, 1, 300) == 0) {
        held = true;
        return;
      }
      // Sends without blocking, so that waiting happens only in the poll above with its time
      // limit. A full buffer, EAGAIN, leads to another poll; a closed connection ends the loop
      // without a signal.
      auto n = ::send(fd, block.data() + at, block.size() - at, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n < 0 && errno != EAGAIN) return;
      if (n <= 0) continue;
      sent += static_cast<std::size_t>(n);
      // Continues in the block where the partial send stopped and wraps at its end: at 1048000,
      // sending 576 bytes reaches 1048576 and starts again from 0.
      at = (at + static_cast<std::size_t>(n)) % block.size();
    }
  });
  pod_port = server.port();
  add_pod("web", pod_port);
  auto local = forward("a");
  int fd = connect_loopback(local);
  ASSERT_GE(fd, 0);
  // Ends the wait on either outcome, so a relay that takes everything fails at the next check
  // without using up the time limit.
  EXPECT_TRUE(eventually([&] { return held.load() || sent == kOffered; }));
  EXPECT_TRUE(held) << sent << " bytes went to a reader that read none";
  // 96 MiB leaves room for the buffers between the two ends while staying far below the 512 MiB on
  // offer.
  EXPECT_LT(sent.load(), 96u << 20);
  ::close(fd);
}

// Real clients of the fake: python3-kubernetes speaks v4, the protocol we fall
// back to; kubectl's permission question follows the fake's rules.
TEST_F(PortForwardCluster, RealClientsAgreeWithTheFake) {
  const std::string body = pattern(256 * 1024);
  LoopbackServer server(http_answer(body));
  pod_port = server.port();
  add_pod("web", pod_port);
  auto kubeconfig = (dir / "config").string();
  // Fetches the body through the Python client's own port forward and prints its SHA-256. The port
  // goes in twice: as the port to open and as the socket to use.
  const std::string script = fmt::format(R"py(
import hashlib, sys
from kubernetes import client, config
from kubernetes.stream import portforward
config.load_kube_config(config_file="{}", context="ctx")
pf = portforward(client.CoreV1Api().connect_get_namespaced_pod_portforward, "web", "default", ports="{}")
s = pf.socket({})
s.setblocking(True)
s.sendall(b"GET / HTTP/1.0\r\n\r\n")
data = b""
while True:
    chunk = s.recv(65536)
    if not chunk:
        break
    data += chunk
print(hashlib.sha256(data.split(b"\r\n\r\n", 1)[1]).hexdigest())
)py",
                                         kubeconfig, pod_port, pod_port);
  auto python = run_tool({"/usr/bin/python3", "-c", script}, {});
  ASSERT_EQ(python.exit_code, 0) << python.err;
  auto ours = http_body(fetch(forward("a")));
  auto digest = run_tool({"/usr/bin/sha256sum"}, {}, ours);
  // A SHA-256 in hex is 64 characters. What follows them, a line break or sha256sum's file name,
  // differs between the tools and is cut off.
  EXPECT_EQ(python.out.substr(0, 64), digest.out.substr(0, 64));

  TempDir home;
  auto can = run_kubectl(kubeconfig, home.path(), {"--context", "ctx", "auth", "can-i", "create", "pods",
                                                   "--subresource=portforward"});
  EXPECT_EQ(can.out, "yes\n") << can.err;
  // Added after the first question, so kubectl's answer turns from yes to no because of this rule
  // alone.
  fake_control(fake, "POST", "/_fake/access-review", json::object{{"subresource", "portforward"}, {"allowed", false}});
  auto cannot = run_kubectl(kubeconfig, home.path(), {"--context", "ctx", "auth", "can-i", "create", "pods",
                                                      "--subresource=portforward"});
  EXPECT_EQ(cannot.out, "no\n") << cannot.err;
}

}  // namespace
}  // namespace tessaryn
