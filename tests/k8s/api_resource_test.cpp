#include "k8s/api_resource.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "state/app_state.hpp"

namespace tessaryn {
namespace {

namespace asio = boost::asio;

TEST(ApiResource, BuiltinTableAndPlurals) {
  struct Case {
    std::string api_version, kind;
    std::optional<std::string> plural;
  } cases[] = {
      {"v1", "Pod", "pods"},
      {"apps/v1", "Deployment", "deployments"},
      {"v1", "Endpoints", "endpoints"},
      {"networking.k8s.io/v1", "NetworkPolicy", "networkpolicies"},
      {"networking.k8s.io/v1", "Ingress", "ingresses"},
      {"storage.k8s.io/v1", "StorageClass", "storageclasses"},
      {"gateway.networking.k8s.io/v1", "Gateway", std::nullopt},
      {"apps/v1beta9", "Anything", "anythings"},
      {" apps / v1 ", "Gateway", "gateways"},
      {"apps/", "Deployment", std::nullopt},
      {"argoproj.io/v1alpha1", "Application", "applications"},
      {"argoproj.io/v1alpha1", "AppProject", std::nullopt},
      {"cert-manager.io/v1beta1", "Certificate", std::nullopt},
      {"Apps/v1", "Deployment", std::nullopt},
      {"v1", "", "s"},
      {"metrics.k8s.io/v1beta1", "PodMetrics", std::nullopt},
      {"batch/v1", "CronJob", "cronjobs"},
      {"v1", "ComponentStatus", "componentstatuses"},
      {"v1", "Y", "ys"},
      {"v1", "Mesh", "meshes"},
  };
  for (const auto& c : cases) {
    auto r = builtin_resource(c.api_version, c.kind);
    ASSERT_EQ(r.has_value(), c.plural.has_value()) << c.api_version << " " << c.kind;
    if (r) {
      EXPECT_EQ(r->plural, *c.plural);
      EXPECT_EQ(r->kind, c.kind);
      EXPECT_FALSE(r->scope);
    }
  }
  EXPECT_EQ(plural_for_kind("PodMetrics"), "pods");
  auto apps = builtin_resource(" apps / v1 ", "Deployment");
  EXPECT_EQ(apps->api_version, "apps/v1");
  EXPECT_EQ(apps->group, "apps");
  EXPECT_EQ(builtin_resource("v1", "Pod")->api_version, "v1");
  EXPECT_EQ(split_api_version("a/b/c").version, "b/c");
}

// Answers discovery documents from memory, counting requests.
class FakeDiscovery : public DiscoveryClient {
 public:
  std::map<std::string, json::value> answers;
  FailurePtr failure;  // returned for every request while set
  std::vector<std::string> requests;
  asio::awaitable<Expected<json::value, FailurePtr>> get_json(std::string path, std::string accept) override {
    requests.push_back(path);
    // Let other coroutines run in between, as a real request would.
    co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
    if (failure) co_return unexpected(failure);
    auto it = answers.find(path);
    if (it == answers.end()) co_return unexpected(make_api_failure(404, "not found", "NotFound"));
    co_return it->second;
  }
};

const char* kApis = R"({"kind":"APIGroupDiscoveryList","items":[
  {"metadata":{"name":"example.com"},"versions":[{"version":"v1","resources":[
    {"resource":"widgets","responseKind":{"group":"example.com","version":"v1","kind":"Widget"},"scope":"Namespaced"},
    {"resource":"clusterwidgets","responseKind":{"kind":"ClusterWidget"},"scope":"Cluster"}]}]}]})";
const char* kApi = R"({"kind":"APIGroupDiscoveryList","items":[{"metadata":{},"versions":[{"version":"v1","resources":[
    {"resource":"pods","responseKind":{"kind":"Pod"},"scope":"Namespaced"}]}]}]})";
const char* kGadgets = R"({"groupVersion":"other.io/v2","resources":[
    {"name":"gadgets/status","kind":"Gadget","namespaced":true},{"name":"gadgets","kind":"Gadget","namespaced":false}]})";

using Result = Expected<ResolvedResource, CommandError>;

std::vector<Result> resolve_all(TessarynState& st, FakeDiscovery& d, std::vector<std::pair<std::string, std::string>> asks) {
  asio::io_context io;
  std::vector<std::optional<Result>> out(asks.size());
  for (size_t i = 0; i < asks.size(); ++i)
    asio::co_spawn(io, [&, i]() -> asio::awaitable<void> {
      out[i] = co_await resolve_api_resource(st, d, "ctx", asks[i].first, asks[i].second);
    }, asio::detached);
  io.run();
  std::vector<Result> r;
  for (auto& o : out) r.push_back(std::move(*o));
  return r;
}

TEST(ApiResource, ConcurrentFirstLookupsShareOneDiscovery) {
  auto st = make_state("", "", "");
  FakeDiscovery d;
  d.answers["/apis"] = json::parse(kApis);
  d.answers["/api"] = json::parse(kApi);
  d.answers["/apis/other.io/v2"] = json::parse(kGadgets);
  auto r = resolve_all(*st, d, {{"example.com/v1", "Widget"}, {"example.com/v1", "ClusterWidget"},
                                {"other.io/v2", "Gadget"}, {"v1", "Pod"}});
  ASSERT_TRUE(r[0]);
  EXPECT_EQ(*r[0], (ResolvedResource{"example.com", "v1", "example.com/v1", "Widget", "widgets", ResourceScope::Namespaced}));
  EXPECT_EQ(r[1]->scope, ResourceScope::Cluster);
  ASSERT_TRUE(r[2]);
  EXPECT_EQ(r[2]->plural, "gadgets");  // the subresource entry is skipped
  EXPECT_EQ(r[2]->scope, ResourceScope::Cluster);
  EXPECT_EQ(d.requests, (std::vector<std::string>{"/apis", "/api", "/apis/other.io/v2"}));

  auto missing = resolve_all(*st, d, {{"example.com/v1", "Nothing"}, {" example.com/v1", "Widget"}});
  ASSERT_FALSE(missing[0]);
  EXPECT_EQ(missing[0].error(),
            (CommandError{404, "'Nothing' (example.com/v1) was not found on this cluster. This usually means the "
                               "apiVersion isn't installed, or the apiVersion/kind is misspelled.", false}));
  EXPECT_FALSE(missing[1]);  // untrimmed key misses the catalogue; the trimmed group list is not served here
}

TEST(ApiResource, CredentialFailuresAreNotCachedOtherFailuresFallBack) {
  auto st = make_state("", "", "");
  FakeDiscovery d;
  auto plugin = std::make_shared<Failure>();
  plugin->kind = FailureKind::PluginRun;
  std::string err = "login expired";
  plugin->plugin_stderr.assign(err.begin(), err.end());
  d.failure = plugin;
  auto first = resolve_all(*st, d, {{"example.com/v1", "Widget"}});
  ASSERT_FALSE(first[0]);
  EXPECT_EQ(first[0].error().code, 9002);
  size_t after_first = d.requests.size();

  d.failure = make_transport_failure(TransportKind::Connection);
  auto second = resolve_all(*st, d, {{"example.com/v1", "Widget"}});  // runs discovery again
  EXPECT_GT(d.requests.size(), after_first + 1);
  EXPECT_EQ(second[0].error().code, 404);
  d.failure = nullptr;
  d.answers["/apis/other.io/v2"] = json::parse(kGadgets);
  auto third = resolve_all(*st, d, {{"other.io/v2", "Gadget"}});  // empty catalogue: straight to the group list
  EXPECT_TRUE(third[0]);
  EXPECT_EQ(d.requests.back(), "/apis/other.io/v2");
}

}  // namespace
}  // namespace tessaryn
