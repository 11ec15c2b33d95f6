// The client cache and client building against the in-process fake API server.
#include "k8s/client.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <fmt/format.h>

#include <chrono>
#include <future>

#include "base/codec.hpp"
#include "base/timings.hpp"
#include "fakes/apiserver/api.hpp"
#include "platform/kube/client_config.hpp"
#include "platform/kube/paths.hpp"
#include "state/app_state.hpp"
#include "support/descriptors.hpp"
#include "support/kube_support.hpp"
#include "support/special_files.hpp"
#include "support/test_app.hpp"
#include "support/watchdog.hpp"

namespace tessaryn {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace testing;

// What the fake server answers to a version request; getting it back shows that a request went
// through with the credentials under test.
constexpr const char* kVersion = "v1.32.4-fake.1";

// Fixture with one fake API server and one temporary directory per test. A test describes extra
// users and clusters to state(), which writes them into a kubeconfig, and then reaches a context
// through get(), which only obtains the client, or version(), which also sends a request with it.
// The difference matters where a test counts plugin runs or expects the failure before any
// request.
class KubeClient : public ::testing::Test {
 protected:
  fakes::FakeApiServer fake;
  TempDir dir;
  // Log to which a plugin adds one line per run, so its line count is the number of runs. It does
  // not exist before the first run.
  fs::path runs = dir / "runs";
  // Timings are shared by the process; this copy is taken before a test changes them and put back
  // in TearDown().
  Timings saved = timings();

  void SetUp() override {
    fake.start();
    // The token that the plugins hand out. The server records its requests under "plugin-user",
    // which tells them apart from those made with the token written in the kubeconfig.
    fake.api().add_token("plugin-token", "plugin-user");
  }
  void TearDown() override { set_timings(saved); }

  // A state whose kubeconfig has the fake's three ways in plus the given users.
  std::shared_ptr<TessarynState> state(std::vector<KubeEntry> users = {}, std::vector<KubeEntry> clusters = {}) {
    std::vector<KubeEntry> all_users = {
        {"token", fmt::format("    token: {}\n", fake.token())},
        {"cert", fmt::format("    client-certificate-data: {}\n    client-key-data: {}\n",
                             base64(fake.client_cert().cert_pem), base64(fake.client_cert().key_pem))},
        {"basic", fmt::format("    username: {}\n    password: {}\n", fake.basic_user(), fake.basic_password())},
    };
    std::vector<KubeEntry> all_clusters = {{"fake", fake_cluster_body(fake)}};
    all_users.insert(all_users.end(), users.begin(), users.end());
    all_clusters.insert(all_clusters.end(), clusters.begin(), clusters.end());
    std::vector<KubeContext> contexts;
    // Pairs every cluster with every user. Contexts on the fake itself are named after the user
    // alone, others after both: "token" on "fake" is "token", and on "wrongca" it is
    // "wrongca-token".
    for (const auto& c : all_clusters)
      for (const auto& u : all_users) contexts.push_back({c.name == "fake" ? u.name : c.name + "-" + u.name, c.name, u.name});
    // The name is fixed, so a test can read dir / "config" again to build a client by hand, and a
    // second call replaces the file of the first.
    auto file = dir.write("config", kubeconfig_yaml(all_clusters, all_users, contexts));
    return state_with_kubeconfig(file);
  }

  static std::string base64(const std::string& s) { return base64_encode(s); }

  std::string plugin_user(const fs::path& plugin, std::string api_version = "client.authentication.k8s.io/v1",
                          std::string extra = "") {
    // The extra text follows the command as it is, so it must bring its own indentation and final
    // newline to stay inside the exec block.
    return fmt::format("    exec:\n      apiVersion: {}\n      command: {}\n{}", api_version, plugin.string(), extra);
  }

  Expected<ClientHandle, CommandError> get(TessarynState& st, const std::string& context) {
    return on_runtime(get_client(st, context));
  }
  Expected<std::string, CommandError> version(TessarynState& st, const std::string& context) {
    // The lambda captures nothing and takes its inputs as parameters, because the coroutine frame
    // keeps parameters while captures live only as long as the closure.
    return on_runtime([](TessarynState& st, std::string ctx) -> asio::awaitable<Expected<std::string, CommandError>> {
      auto h = co_await get_client(st, ctx);
      // A client that cannot be built and a request that fails come out as the same error type, so
      // callers need not tell them apart.
      if (!h) co_return unexpected(h.error());
      co_return co_await kubernetes_version(h->client);
    }(st, context));
  }
};

TEST_F(KubeClient, EachWayOfAuthenticating) {
  // The newline is not part of the token the server knows, so it has to be dropped before the
  // token is sent.
  auto token_file = dir.write("token", "plugin-token\n");
  auto v1 = recording_plugin(dir, "plugin-v1", runs, "plugin-token");
  auto beta = recording_plugin(dir, "plugin-beta", dir / "runs-beta", "plugin-token", "",
                               "client.authentication.k8s.io/v1beta1");
  // Only the first plugin asks for cluster information; the checks at the end expect it there and
  // not for the beta one.
  auto st = state({{"token-file", fmt::format("    tokenFile: {}\n", token_file.string())},
                   {"plugin", plugin_user(v1, "client.authentication.k8s.io/v1", "      provideClusterInfo: true\n")},
                   {"plugin-beta", plugin_user(beta, "client.authentication.k8s.io/v1beta1")}});
  struct Case {
    std::string context, user, auth;
  } cases[] = {
      {"token", "fake-token", "token"},       {"cert", "fake-cert", "certificate"},
      {"basic", "fake-basic", "basic"},       {"token-file", "plugin-user", "token"},
      {"plugin", "plugin-user", "token"},     {"plugin-beta", "plugin-user", "token"},
  };
  for (const auto& c : cases) {
    auto v = version(*st, c.context);
    ASSERT_TRUE(v) << c.context << ": " << v.error().message;
    EXPECT_EQ(*v, kVersion);
    auto journal = fake.api().journal();
    // The last journal entry belongs to the request just made. It shows which user and method the
    // server saw, which a correct version answer alone would not.
    EXPECT_EQ(journal.back().user, c.user) << c.context;
    EXPECT_EQ(journal.back().auth, c.auth) << c.context;
  }
  // The exec information given to the plugin, recorded beside its run log. It must carry the API
  // version that the user entry asks for.
  auto info = json::parse(read_text(fs::path(runs.string() + ".info")));
  EXPECT_EQ(info.at("apiVersion"), "client.authentication.k8s.io/v1");
  EXPECT_EQ(info.at("kind"), "ExecCredential");
  EXPECT_EQ(info.at("spec").at("interactive"), false);
  EXPECT_EQ(info.at("spec").at("cluster").at("server"), json::value(fake.url()));
  auto beta_info = json::parse(read_text(dir / "runs-beta.info"));
  EXPECT_EQ(beta_info.at("apiVersion"), "client.authentication.k8s.io/v1beta1");
  EXPECT_FALSE(beta_info.at("spec").as_object().contains("cluster"));
}

TEST_F(KubeClient, CertificateFailuresSayWhatIsWrong) {
  // An authority that did not sign the fake's certificate; trusting only this one leaves the chain
  // without an issuer.
  fakes::TestCa other("another-ca");
  // This server's own authority is trusted below, so the expiry date is all that can be refused.
  fakes::FakeApiServer expired({.expired_server_cert = true});
  expired.start();
  // Signed by the right authority but not one itself, which makes it unusable as a trust root.
  auto leaf = fake.ca().issue({.common_name = "leaf", .dns_names = {"localhost"}});
  auto st = state({}, {{"wrongca", fake_cluster_body(fake.url(), other.cert_pem())},
                       {"wronghost", fake_cluster_body(fake) + "    tls-server-name: wrong.example\n"},
                       {"expired", fake_cluster_body(expired.url(), expired.ca().cert_pem())},
                       {"leafonly", fake_cluster_body(fake.url(), leaf.cert_pem)},
                       {"insecure", fmt::format("    server: {}\n    insecure-skip-tls-verify: true\n", fake.url())}});
  struct Case {
    std::string context, message;
  } cases[] = {
      {"wrongca-token", "certificate verify failed: unable to get local issuer certificate"},
      {"wronghost-token", "certificate verify failed: the certificate is not valid for 'wrong.example'"},
      {"expired-token", "certificate verify failed: certificate has expired"},
      // A bundle without an authority is dropped: the system's roots do not know the fake.
      {"leafonly-token", "certificate verify failed: unable to get local issuer certificate"},
  };
  for (const auto& c : cases) {
    auto v = version(*st, c.context);
    ASSERT_FALSE(v) << c.context;
    // The handshake fails before there is an HTTP status, hence code 0.
    EXPECT_EQ(v.error().code, 0);
    EXPECT_NE(v.error().message.find(fmt::format("TLS handshake with 127.0.0.1:")), std::string::npos)
        << v.error().message;
    EXPECT_NE(v.error().message.find(c.message), std::string::npos) << c.context << ": " << v.error().message;
  }
  // Same server and still no authority configured: skipping verification is what lets this one
  // through.
  EXPECT_TRUE(version(*st, "insecure-token"));
}

// Certificate, key and token files that are devices, FIFOs, directories or too
// large fail the build at once, naming the file.
TEST_F(KubeClient, SpecialCredentialFilesFailAtOnce) {
  Watchdog watchdog("building clients over special credential files");
  const auto files = special_files(dir, kube::kCredentialFileLimit, "16 MiB");
  std::vector<KubeEntry> users, clusters;
  struct Case {
    std::string context, what;
    const SpecialFile* file;
  };
  std::vector<Case> cases;
  const std::string cert = base64(fake.client_cert().cert_pem), key = base64(fake.client_cert().key_pem);
  // Puts each special file into four roles, as authority, certificate, key and token. The first
  // file gives the contexts "ca0-token", "cert0", "key0" and "tokenfile0"; the authority belongs
  // to the cluster, so its context also needs a user, and the plain token user serves.
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string n = std::to_string(i), path = files[i].path.string();
    clusters.push_back({"ca" + n, fmt::format("    server: {}\n    certificate-authority: {}\n", fake.url(), path)});
    // The other half of the pair is valid inline data, so only the file under test can make the
    // build fail.
    users.push_back({"cert" + n, fmt::format("    client-certificate: {}\n    client-key-data: {}\n", path, key)});
    users.push_back({"key" + n, fmt::format("    client-certificate-data: {}\n    client-key: {}\n", cert, path)});
    users.push_back({"tokenfile" + n, fmt::format("    tokenFile: {}\n", path)});
    // The cases point into files, which is const and outlives them, so the pointers stay valid.
    cases.push_back({"ca" + n + "-token", "certificate authority", &files[i]});
    cases.push_back({"cert" + n, "client certificate", &files[i]});
    cases.push_back({"key" + n, "client key", &files[i]});
    cases.push_back({"tokenfile" + n, "token", &files[i]});
  }
  auto st = state(users, clusters);
  for (const auto& c : cases) {
    // No request is sent: the error has to come from building the client. The watchdog is there
    // for a read that would block, as on a FIFO without a writer.
    auto h = get(*st, c.context);
    ASSERT_FALSE(h) << c.context;
    EXPECT_NE(h.error().message.find(fmt::format("failed to read the {} file '{}', {}", c.what, c.file->path.string(),
                                                 c.file->reason)),
              std::string::npos)
        << c.file->label << ": " << h.error().message;
  }
}

TEST_F(KubeClient, FailedPluginIsNotRunAgainForTenSeconds) {
  auto failing = write_script(dir, "failing",
                              fmt::format("echo run >> '{}'\n"
                                          "echo 'E0101 10:00:00.000000  4242 main.go:12] token expired' >&2\n"
                                          "echo 'run login, then enter the code AB12-CD34' >&2\n"
                                          "exit 3\n",
                                          runs.string()));
  auto st = state({{"failing", plugin_user(failing)}});
  auto first = get(*st, "failing");
  ASSERT_FALSE(first);
  // The log prefix up to the bracket is cut from the first line and the second line is kept whole,
  // since it tells the user what to do.
  EXPECT_EQ(first.error(), (CommandError{9002, "token expired\nrun login, then enter the code AB12-CD34", false}));
  auto second = get(*st, "failing");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), first.error());
  // Still one line after two calls: the second was answered with the remembered error.
  EXPECT_EQ(line_count(runs), 1u);

  Timings t = saved;
  // With a limit of zero the remembered failure counts as too old at once, so the next call runs
  // the plugin without a wait of ten seconds.
  t.exec_failure_memo = Millis(0);  // the memo has run out
  set_timings(t);
  EXPECT_FALSE(get(*st, "failing"));
  EXPECT_EQ(line_count(runs), 2u);
}

// The plugin runs while connections of other clients (and the fake's own
// sockets, which are not close-on-exec) are open: it gets none of them.
TEST_F(KubeClient, ACredentialPluginHoldsOnlyItsStandardStreams) {
  testing::LeakyDescriptors leaked;
  // After listing its descriptors the script must still print a valid credential, or the version
  // request below would fail.
  auto plugin = descriptor_lister(dir / "lister", dir / "fds",
                                  R"(printf '%s' '{"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1",)"
                                  R"("status":{"token":"plugin-token"}}')");
  auto st = state({{"plugin", plugin_user(plugin)}});
  // Comes first so that another client has been built and used before the plugin starts.
  ASSERT_TRUE(version(*st, "token"));
  auto v = version(*st, "plugin");
  ASSERT_TRUE(v) << v.error().message;
  EXPECT_EQ(numbers(listed_descriptors(dir / "fds")), (std::vector<int>{0, 1, 2}));
}

TEST_F(KubeClient, DeviceCodePromptStopsThePlugin) {
  // The prompt comes at once and the script then sleeps for a minute, so waiting for its exit
  // would pass the time limit checked below.
  auto prompt = write_script(dir, "device",
                             "echo 'To sign in, use a web browser to open the page https://login.example/device "
                             "and enter the code ABCD-1234 to authenticate.' >&2\n"
                             "sleep 60\n");
  auto st = state({{"device", plugin_user(prompt)}});
  auto started = std::chrono::steady_clock::now();
  auto r = get(*st, "device");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, 9002);
  // The prompt itself is the error message, so the user sees the page and the code to enter.
  EXPECT_EQ(r.error().message,
            "To sign in, use a web browser to open the page https://login.example/device and enter the code ABCD-1234 "
            "to authenticate.");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));  // not the plugin's minute
}

TEST_F(KubeClient, ConcurrentFirstCallsBuildOneClient) {
  auto plugin = recording_plugin(dir, "plugin", runs, "plugin-token");
  auto st = state({{"plugin", plugin_user(plugin)}});
  std::vector<std::future<std::optional<Expected<ClientHandle, CommandError>>>> calls;
  // All ten calls are started before any result is awaited, so they can meet while the plugin
  // still runs.
  for (int i = 0; i < 10; ++i) calls.push_back(start_on_runtime(get_client(*st, "plugin")));
  std::vector<Expected<ClientHandle, CommandError>> got;
  for (auto& f : calls) got.push_back(*f.get());
  for (auto& g : got) {
    ASSERT_TRUE(g) << g.error().message;
    // The same client alone would not do: the handles must also share one cached entry, and the
    // run count below shows that the plugin ran once for all ten.
    EXPECT_TRUE(g->client.same_client(got[0]->client));
    EXPECT_EQ(g->cached, got[0]->cached);
  }
  EXPECT_EQ(line_count(runs), 1u);
}

TEST_F(KubeClient, ExpiredCredentialsRebuildTheClient) {
  // This token is accepted by the server, but its stated expiry lies five seconds back, so each
  // issue is already out of date when it arrives.
  auto past = recording_plugin(dir, "past", runs, "plugin-token", iso_in(std::chrono::seconds(-5)));
  auto future = recording_plugin(dir, "future", dir / "runs-future", "plugin-token", iso_in(std::chrono::hours(1)));
  auto st = state({{"past", plugin_user(past)}, {"future", plugin_user(future)}});
  // Credentials that expired before their first use are issued again at once.
  auto a = get(*st, "past");
  ASSERT_TRUE(a);
  ASSERT_TRUE(a->client.credential_deadline());
  // Two runs in one call: the first issue had expired, so a second followed.
  EXPECT_EQ(line_count(runs), 2u);
  auto b = get(*st, "past");
  ASSERT_TRUE(b);
  // The deadline has passed, so the cached client is replaced, at the cost of one more run.
  EXPECT_FALSE(b->client.same_client(a->client));
  EXPECT_EQ(line_count(runs), 3u);

  auto c = get(*st, "future");
  auto d = get(*st, "future");
  ASSERT_TRUE(c && d);
  EXPECT_TRUE(d->client.same_client(c->client));
  // An expiry an hour ahead leaves the cached client in use, and the plugin is not asked again.
  EXPECT_EQ(line_count(dir / "runs-future"), 1u);
  // The old client keeps working with the credentials issued again for its requests.
  EXPECT_EQ(*on_runtime(kubernetes_version(a->client)), kVersion);
}

// The script counts the earlier runs before it adds its own line: the first sees 0 and issues a
// token, the second and third see 1 and 2 and fail, and the fourth sees 3 and issues again. The
// token is always past its expiry, so every request needs a new run.
TEST_F(KubeClient, WaitForExecRetryProbesTheVersion) {
  Timings t = saved;
  // Short intervals, because the wait has to go through one failed probe before it succeeds.
  t.exec_retry_first_probe = Millis(1);
  t.exec_retry_interval = Millis(20);
  set_timings(t);
  // Issues an expired token at the first run, fails the next two, then issues again.
  auto plugin = write_script(
      dir, "flaky",
      fmt::format("n=$(cat '{0}' 2>/dev/null | wc -l); echo run >> '{0}'\n"
                  "if [ $n -eq 1 ] || [ $n -eq 2 ]; then echo 'session expired' >&2; exit 1; fi\n"
                  "printf '{{\"kind\":\"ExecCredential\",\"apiVersion\":\"client.authentication.k8s.io/v1\","
                  "\"status\":{{\"token\":\"plugin-token\",\"expirationTimestamp\":\"{1}\"}}}}'\n",
                  runs.string(), iso_in(std::chrono::seconds(-5))));
  auto st = state({{"flaky", plugin_user(plugin)}});
  // The client is built straight from the file and not through get(), so the cache adds no runs to
  // the count.
  auto doc = std::get<kube::Kubeconfig>(kube::read_kubeconfig_file(dir / "config"));
  auto config = kube::load_client_config(doc, "flaky");
  ASSERT_TRUE(config);
  auto client = on_runtime(kube::ApiClient::build(runtime_executor(), *config));
  ASSERT_TRUE(client);
  // The token from the build has expired, so this request runs the plugin a second time and
  // carries its failure.
  auto failed = on_runtime(kubernetes_version(*client));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), (CommandError{9002, "session expired", false}));
  CachedClient cached;
  on_runtime([](CachedClient& c, kube::ApiClient k) -> asio::awaitable<bool> {
    co_await wait_for_exec_retry(c, k);
    co_return true;
  }(cached, *client));
  EXPECT_EQ(line_count(runs), 4u);  // build, the failed request, a failed probe, the probe that passed
  // Once a probe has passed, no retry time may be left in the entry.
  EXPECT_FALSE(*cached.retry.exec_retry_at.lock("exec_retry_at"));
}

TEST_F(KubeClient, CommandsAndForgetting) {
  auto plugin = recording_plugin(dir, "plugin", runs, "plugin-token");
  auto app = std::make_shared<TestApp>();
  app->state = state({{"plugin", plugin_user(plugin)}});
  auto r = call(app, "fetch_kubernetes_version", json::object{{"context", "plugin"}});
  ASSERT_TRUE(r.resolved) << write_json(r.value);
  EXPECT_EQ(r.value, kVersion);
  // Returns the client that the command above had cached, so the plugin has run only once up to
  // here.
  auto held = get(*app->state, "plugin");
  ASSERT_TRUE(held);

  // A name that is not cached and a repeated one are both accepted, and the answer is null.
  EXPECT_EQ(call(app, "forget_clients", json::object{{"contexts", json::array{"plugin", "nope", "plugin"}}}).value,
            nullptr);
  EXPECT_EQ(app->state->client_cache.value.count("plugin"), 0u);
  auto fresh = get(*app->state, "plugin");
  ASSERT_TRUE(fresh);
  EXPECT_FALSE(fresh->client.same_client(held->client));
  // One run for the command and one after forgetting; the held handle cost none.
  EXPECT_EQ(line_count(runs), 2u);
  // Forgetting drops the cache entry only; a client that someone still holds goes on working.
  EXPECT_EQ(*on_runtime(kubernetes_version(held->client)), kVersion);

  auto missing = call(app, "fetch_kubernetes_version", json::object{{"context", "nope"}});
  EXPECT_FALSE(missing.resolved);
  EXPECT_EQ(write_json(missing.value),
            R"({"code":0,"log":true,"message":"Kubernetes context 'nope' was not found in loaded kubeconfig locations."})");
  EXPECT_EQ(app->state->client_cache.value.count("nope"), 1u);  // an entry with an empty slot
}

TEST_F(KubeClient, ErrorAnswersOfTheServerAndTheNetwork) {
  // Nothing is expected to listen on port 1, so the connection is refused before TLS or HTTP
  // begins.
  auto st = state({}, {{"closed", fake_cluster_body("https://127.0.0.1:1", fake.ca().cert_pem())}});
  // A single use, so the fault is spent by this request and does not reach the next one.
  fake.api().add_fault({.path = "/version", .status = 403, .message = "no version for you", .times = 1});
  auto denied = version(*st, "token");
  ASSERT_FALSE(denied);
  // The server's text and the reason are joined by a colon, and the HTTP status becomes the code.
  EXPECT_EQ(denied.error(), (CommandError{403, "no version for you: Forbidden", false}));

  // Twice: a request that fails on a reused connection is sent once more.
  fake.api().add_fault({.path = "/version", .drop = true, .times = 2});
  auto dropped = version(*st, "token");
  ASSERT_FALSE(dropped);
  EXPECT_EQ(dropped.error().code, 0);
  EXPECT_NE(dropped.error().message.find("connection closed before message completed"), std::string::npos)
      << dropped.error().message;

  auto refused = version(*st, "closed-token");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, 0);
  EXPECT_NE(refused.error().message.find("tcp connect error to 127.0.0.1:1"), std::string::npos)
      << refused.error().message;

  // A read that runs out of time is a 408.
  auto doc = std::get<kube::Kubeconfig>(kube::read_kubeconfig_file(dir / "config"));
  auto config = kube::load_client_config(doc, "token");
  ASSERT_TRUE(config);
  // The limit is set before the client is built and is far below the 3000 ms delay of the fault,
  // so the read always ends first.
  config->timeouts.read = std::chrono::milliseconds(100);
  auto client = on_runtime(kube::ApiClient::build(runtime_executor(), *config));
  ASSERT_TRUE(client);
  fake.api().add_fault({.path = "/version", .delay = std::chrono::milliseconds(3000), .times = 1});
  auto slow = on_runtime(kubernetes_version(*client));
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error().code, 408);
}

TEST_F(KubeClient, ListsInEachFormAndStreams) {
  json::array pods;
  // p0 gets the tier "web", p1 and p2 get "back end", so the selector below should find two of the
  // three.
  for (int i = 0; i < 3; ++i)
    pods.push_back(json::object{{"apiVersion", "v1"},
                                {"kind", "Pod"},
                                {"metadata", json::object{{"name", fmt::format("p{}", i)},
                                                          {"namespace", "default"},
                                                          {"labels", json::object{{"tier", i ? "back end" : "web"}}}}}});
  fake.api().load(pods);
  auto st = state();
  auto h = get(*st, "token");
  ASSERT_TRUE(h);
  auto path = *kube::resource_path({"", "v1", "default", "pods", "", ""});
  auto plain = on_runtime(h->client.list(path, {{"labelSelector", "tier in (back end)"}}));
  ASSERT_TRUE(plain) << plain.error()->message;
  EXPECT_EQ(plain->at("items").as_array().size(), 2u);
  // The selector has to be percent-encoded in the query: a space becomes %20 and the parentheses
  // %28 and %29.
  EXPECT_EQ(fake.api().journal().back().query, "labelSelector=tier%20in%20%28back%20end%29");
  auto table = on_runtime(h->client.list(path, {}, kube::ListAs::Table));
  ASSERT_TRUE(table);
  EXPECT_EQ(table->at("kind"), "Table");
  // Three pods match and the limit is 2, so two items show that the parameter is sent in this form
  // as well.
  auto meta = on_runtime(h->client.list(path, {{"limit", "2"}}, kube::ListAs::Metadata));
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->at("kind"), "PartialObjectMetadataList");
  EXPECT_EQ(meta->at("items").as_array().size(), 2u);

  auto lines = on_runtime([](kube::ApiClient c, std::string path) -> asio::awaitable<std::vector<std::string>> {
    kube::ApiRequest r;
    r.path = path;
    auto s = co_await c.stream(std::move(r));
    std::vector<std::string> out;
    // A stream that fails to open gives an empty list, which the size check below reports.
    if (!s) co_return out;
    // Two different ends: the loop condition fails on a read error, while an empty inner value
    // means that the stream is finished.
    while (auto line = co_await s->read_line(1 << 20)) {
      if (!*line) break;
      out.push_back(**line);
    }
    co_return out;
  }(h->client, path));
  ASSERT_EQ(lines.size(), 1u);  // the fake answers compact JSON
  EXPECT_EQ(json::parse(lines[0]).at("items").as_array().size(), 3u);

  auto missing = on_runtime(h->client.request({.path = *kube::resource_path({"", "v1", "default", "pods", "nope", ""})}));
  ASSERT_FALSE(missing);
  // The path names a pod that does not exist. The raw error is converted here because request()
  // reports it in the client's own type.
  EXPECT_EQ(command_error_from_kube_error(*missing.error()), (CommandError{404, "pods \"nope\" not found: NotFound", false}));
}

TEST_F(KubeClient, ResolutionOverTheRealClient) {
  fakes::ResourceType widget;
  widget.group = "example.com";
  widget.version = "v1";
  widget.kind = "Widget";
  widget.plural = "widgets";
  fake.api().add_resource_type(widget);
  // The same object is reused, so group and version stay; only the names and the scope differ,
  // which makes this one a cluster-wide kind.
  widget.kind = "Gizmo";
  widget.plural = "gizmos";
  widget.namespaced = false;
  fake.api().add_resource_type(widget);
  auto st = state();
  auto handle = get(*st, "token");
  ASSERT_TRUE(handle);
  // Emptied after the client exists, so that only requests made by the resolutions are counted at
  // the end.
  fake.api().clear_journal();

  std::vector<std::future<std::optional<Expected<ResolvedResource, CommandError>>>> calls;
  // Five resolutions are started together, with two kinds asked twice and one that does not exist,
  // so that they overlap on discovery.
  for (const char* kind : {"Widget", "Gizmo", "Widget", "Nothing", "Gizmo"})
    calls.push_back(start_on_runtime(resolve_api_resource(*st, handle->client, "token", "example.com/v1", kind)));
  std::vector<Expected<ResolvedResource, CommandError>> got;
  for (auto& f : calls) got.push_back(*f.get());
  ASSERT_TRUE(got[0]);
  // The plural and the scope are not in the call; they come from what the server says about its
  // types.
  EXPECT_EQ(*got[0], (ResolvedResource{"example.com", "v1", "example.com/v1", "Widget", "widgets", ResourceScope::Namespaced}));
  ASSERT_TRUE(got[1]);
  EXPECT_EQ(got[1]->scope, ResourceScope::Cluster);
  ASSERT_FALSE(got[3]);
  EXPECT_EQ(got[3].error(),
            (CommandError{404, "'Nothing' (example.com/v1) was not found on this cluster. This usually means the "
                               "apiVersion isn't installed, or the apiVersion/kind is misspelled.", false}));
  // Each comparison adds 1 when it is true. Five lookups, the failed one included, must share a
  // single read of each discovery root.
  int apis = 0, api = 0;
  for (const auto& e : fake.api().journal()) {
    apis += e.path == "/apis";
    api += e.path == "/api";
  }
  EXPECT_EQ(apis, 1);
  EXPECT_EQ(api, 1);
}

}  // namespace
}  // namespace tessaryn
