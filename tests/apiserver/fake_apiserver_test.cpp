// The fake API server's behaviour, through the network layer.
#include "fakes/apiserver/server.hpp"

#include <gtest/gtest.h>
#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include "fakes/apiserver/api.hpp"
#include "platform/net/encode.hpp"
#include "support/fake_control.hpp"
#include "support/net_support.hpp"
#include "support/run_tool.hpp"

namespace tessaryn::fakes {
namespace {

namespace asio = boost::asio;
using testing::run_io;

// The labels, node and phase are what the selector tests match on; an empty labels object gives a
// pod that has none of them.
json::object pod(std::string ns, std::string name, json::object labels, std::string node, std::string phase) {
  return {{"apiVersion", "v1"},
          {"kind", "Pod"},
          {"metadata", {{"name", name}, {"namespace", ns}, {"labels", labels}}},
          {"spec", {{"nodeName", node}, {"containers", json::array{json::object{{"name", "c"}}}}}},
          {"status", {{"phase", phase}}}};
}

// GET from the fake as the user; the answer's status and parsed body.
std::pair<unsigned, json::value> get_from(FakeApiServer& fake, std::string target,
                                          std::string accept = "application/json",
                                          testing::FakeAuth auth = testing::FakeAuth::Token) {
  // The lambda borrows the arguments, which is fine because run_io hands back the response only
  // after the coroutine has finished.
  auto r = run_io([&](asio::any_io_executor ex) -> asio::awaitable<net::Response> {
    net::HttpClient client(ex, testing::fake_settings(fake, auth));
    net::Request req;
    req.target = target;
    req.headers = testing::fake_auth_headers(fake, auth);
    req.headers.push_back({"Accept", accept});
    co_return co_await client.send(req);
  });
  // json::parse throws for a body that is not JSON, so the requests that expect a 401, 404 or 406
  // also check that errors are answered in JSON.
  return {r.status, json::parse(r.body)};
}

// GoogleTest builds a new fixture for each test, so faults, journal entries and added resource
// types do not carry over from one test to the next. The expected names and counts below depend on
// the four pods and one node loaded here.
class FakeApiServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.start();
    // The pods are loaded in another order than the lists are expected in (cache-1, db-1, web-1,
    // web-2), so the list tests also cover sorting.
    fake.api().load(json::array{
        pod("default", "web-1", {{"app", "web"}, {"tier", "front"}}, "node-a", "Running"),
        pod("default", "web-2", {{"app", "web"}}, "node-b", "Pending"),
        pod("data", "db-1", {{"app", "db"}, {"tier", "back"}}, "node-a", "Running"),
        pod("data", "cache-1", {}, "node-b", "Failed"),
        json::object{{"apiVersion", "v1"}, {"kind", "Node"}, {"metadata", {{"name", "node-a"}}}},
    });
  }

  // GET with the token; the answer's status and parsed body.
  std::pair<unsigned, json::value> get(std::string target, std::string accept = "application/json",
                                       testing::FakeAuth auth = testing::FakeAuth::Token) {
    return get_from(fake, std::move(target), std::move(accept), auth);
  }

  // Lists the names in the order the server gives them. ASSERT cannot be used in a function that
  // returns a value, so a bad status is recorded and an empty list returned, before "items" is
  // looked up in an error body.
  std::vector<std::string> names(const std::string& target) {
    auto [status, body] = get(target);
    EXPECT_EQ(status, 200u) << target << " " << json::serialize(body);
    std::vector<std::string> out;
    if (status != 200) return out;
    for (const auto& item : body.at("items").as_array())
      out.emplace_back(item.at("metadata").at("name").as_string());
    return out;
  }

  FakeApiServer fake;
};

using Names = std::vector<std::string>;

TEST_F(FakeApiServerTest, LabelAndFieldSelectors) {
  // Selector values hold "=", "," and spaces, which would break the query if they were not
  // encoded.
  auto q = [](const char* key, const char* value) {
    return std::string("/api/v1/pods?") + key + "=" + net::encode_query_value(value);
  };
  // A comma joins conditions that must both hold, so "app==web,tier=front" leaves web-1 but not
  // web-2. The negative forms also match objects without the label: cache-1 has no labels at all
  // and still appears for "app!=web", "app notin (web)" and "!tier".
  struct Case {
    std::string target;
    Names expected;
  } cases[] = {
      {"/api/v1/pods", {"cache-1", "db-1", "web-1", "web-2"}},
      {"/api/v1/namespaces/default/pods", {"web-1", "web-2"}},
      {q("labelSelector", "app=web"), {"web-1", "web-2"}},
      {q("labelSelector", "app==web,tier=front"), {"web-1"}},
      {q("labelSelector", "app!=web"), {"cache-1", "db-1"}},
      {q("labelSelector", "app in (web, db)"), {"db-1", "web-1", "web-2"}},
      {q("labelSelector", "app notin (web)"), {"cache-1", "db-1"}},
      {q("labelSelector", "tier"), {"db-1", "web-1"}},
      {q("labelSelector", "!tier"), {"cache-1", "web-2"}},
      {q("fieldSelector", "spec.nodeName=node-a"), {"db-1", "web-1"}},
      {q("fieldSelector", "status.phase!=Running"), {"cache-1", "web-2"}},
      {q("fieldSelector", "metadata.namespace=data,metadata.name=db-1"), {"db-1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(names(c.target), c.expected) << c.target;

  // A set needs parentheses. The malformed selector has to be refused with 400 and not taken as
  // one that matches nothing.
  auto [status, body] = get(q("labelSelector", "app in web"));
  EXPECT_EQ(status, 400u);
  EXPECT_EQ(body.at("reason"), "BadRequest");
}

TEST_F(FakeApiServerTest, PagesFollowTheContinueToken) {
  Names all;
  std::string target = "/api/v1/pods?limit=3";
  auto [status, first] = get(target);
  ASSERT_EQ(status, 200u);
  // Four pods with a limit of 3 leave one for the next page.
  EXPECT_EQ(first.at("metadata").at("remainingItemCount"), 1);
  std::string token(first.at("metadata").at("continue").as_string());
  // The token is treated as opaque text and encoded, since it may hold characters with a meaning
  // in a query. The second page has to start after the third pod, which leaves web-2.
  auto rest = names("/api/v1/pods?limit=3&continue=" + net::encode_query_value(token));
  EXPECT_EQ(rest, Names{"web-2"});
  // A token the server cannot read is an error; it must not start the list again from the
  // beginning.
  auto [bad, body] = get("/api/v1/pods?limit=3&continue=garbage");
  EXPECT_EQ(bad, 400u);
}

TEST_F(FakeApiServerTest, ObjectsTablesAndMetadataByAccept) {
  auto [status, obj] = get("/api/v1/namespaces/data/pods/db-1");
  EXPECT_EQ(status, 200u);
  EXPECT_EQ(obj.at("kind"), "Pod");
  EXPECT_FALSE(obj.at("metadata").at("resourceVersion").as_string().empty());

  // The error body follows the Kubernetes Status form: the message quotes the name, and the
  // details carry the plural resource name.
  auto [missing, st] = get("/api/v1/namespaces/data/pods/nope");
  EXPECT_EQ(missing, 404u);
  EXPECT_EQ(st.at("message"), "pods \"nope\" not found");
  EXPECT_EQ(st.at("details").at("kind"), "pods");

  // The Accept header asks for a table first and names plain JSON as the fallback; the table has
  // to win.
  auto [t, table] = get("/api/v1/namespaces/default/pods", "application/json;as=Table;v=v1;g=meta.k8s.io,application/json");
  EXPECT_EQ(table.at("kind"), "Table");
  EXPECT_EQ(table.at("columnDefinitions").as_array()[1].at("name"), "Ready");
  // The first row is web-1, the first pod of the namespace by name, and its third cell shows the
  // phase it was loaded with.
  EXPECT_EQ(table.at("rows").as_array()[0].at("cells").as_array()[2], "Running");
  EXPECT_EQ(table.at("rows").as_array()[0].at("object").at("kind"), "PartialObjectMetadata");

  auto [m, meta] = get("/api/v1/pods", "application/json;as=PartialObjectMetadataList;v=v1;g=meta.k8s.io");
  EXPECT_EQ(meta.at("kind"), "PartialObjectMetadataList");
  EXPECT_EQ(meta.at("items").as_array().size(), 4u);
  // The metadata form has to drop the spec that the loaded pods do have.
  EXPECT_FALSE(meta.at("items").as_array()[0].as_object().contains("spec"));

  // With YAML as the one accepted type the server refuses and does not fall back to JSON.
  EXPECT_EQ(get("/api/v1/pods", "application/yaml").first, 406u);
  // Nodes belong to no namespace, so none may be filled in, and a path that puts them under one is
  // not found.
  EXPECT_EQ(get("/api/v1/nodes/node-a").second.at("metadata").as_object().contains("namespace"), false);
  EXPECT_EQ(get("/api/v1/namespaces/x/nodes").first, 404u);  // cluster-scoped
}

TEST_F(FakeApiServerTest, DiscoveryByAccept) {
  // Offers v2 first, then v2beta1, then plain JSON; the first one the server knows has to be
  // chosen.
  const std::string aggregated =
      "application/json;g=apidiscovery.k8s.io;v=v2;as=APIGroupDiscoveryList,application/json;g=apidiscovery.k8s.io;"
      "v=v2beta1;as=APIGroupDiscoveryList,application/json";
  auto [s1, apis] = get("/apis", aggregated);
  EXPECT_EQ(apis.at("apiVersion"), "apidiscovery.k8s.io/v2");
  // The core group is served under /api, so the first group listed here is "apps".
  const auto& apps = apis.at("items").as_array()[0];
  EXPECT_EQ(apps.at("metadata").at("name"), "apps");
  const auto& deploy = apps.at("versions").as_array()[0].at("resources").as_array()[0];
  EXPECT_EQ(deploy.at("resource"), "deployments");
  EXPECT_EQ(deploy.at("responseKind").at("kind"), "Deployment");
  EXPECT_EQ(deploy.at("scope"), "Namespaced");

  // A client that asks for v2beta1 alone gets that version and not the newer one.
  auto [s2, core] = get("/api", "application/json;g=apidiscovery.k8s.io;v=v2beta1;as=APIGroupDiscoveryList");
  EXPECT_EQ(core.at("apiVersion"), "apidiscovery.k8s.io/v2beta1");
  // The core group has no name, so the field must be absent.
  EXPECT_FALSE(core.at("items").as_array()[0].at("metadata").as_object().contains("name"));

  // Plain JSON, the default of get, brings the older documents, one for each level: versions,
  // groups, then the resources of one group version.
  EXPECT_EQ(get("/api").second.at("kind"), "APIVersions");
  EXPECT_EQ(get("/apis").second.at("kind"), "APIGroupList");
  auto [s3, list] = get("/apis/apps/v1");
  EXPECT_EQ(list.at("kind"), "APIResourceList");
  EXPECT_EQ(get("/apis/nothere.io/v1").first, 404u);

  // A type added while the server runs has to show up in discovery without a restart.
  fake.api().add_resource_type({.group = "example.io", .version = "v1alpha1", .kind = "Widget", .plural = "widgets"});
  auto [s4, with_crd] = get("/apis/example.io/v1alpha1");
  EXPECT_EQ(with_crd.at("resources").as_array()[0].at("kind"), "Widget");
}

TEST_F(FakeApiServerTest, AuthenticationAndTheControlEndpoint) {
  using testing::FakeAuth;
  // These three requests become journal entries 0 to 2, so their order and number matter for the
  // checks at the end.
  EXPECT_EQ(get("/version", "application/json", FakeAuth::None).first, 401u);
  EXPECT_EQ(get("/version", "application/json", FakeAuth::Basic).first, 200u);
  EXPECT_EQ(get("/version", "application/json", FakeAuth::Certificate).first, 200u);
  // Only the token of the written kubeconfig reaches the control endpoint.
  EXPECT_EQ(get("/_fake/journal", "application/json", FakeAuth::Basic).first, 403u);
  EXPECT_EQ(get("/_fake/journal", "application/json", FakeAuth::Certificate).first, 403u);
  auto [status, journal] = get("/_fake/journal");
  ASSERT_EQ(status, 200u);
  const auto& entries = journal.as_array();
  ASSERT_EQ(entries.size(), 3u);  // control requests are not journaled
  // The refused request is journaled as well, with the status it was given.
  EXPECT_EQ(entries[0].at("status"), 401);
  EXPECT_EQ(entries[1].at("user"), "fake-basic");
  EXPECT_EQ(entries[2].at("user"), "fake-cert");
}

TEST_F(FakeApiServerTest, FaultsAnswerForTheirPathAndCount) {
  // The count is shared by all paths the pattern matches: the pods request and the nodes request
  // use up both, and the third request gets through.
  fake.api().add_fault({.path = "/api/v1/*", .status = 503, .message = "try later", .times = 2});
  EXPECT_EQ(get("/api/v1/pods").first, 503u);
  auto [status, body] = get("/api/v1/nodes");
  EXPECT_EQ(status, 503u);
  EXPECT_EQ(body.at("message"), "try later");
  EXPECT_EQ(get("/api/v1/pods").first, 200u);
  EXPECT_EQ(get("/version").first, 200u);
}

TEST_F(FakeApiServerTest, FaultsForOneUser) {
  using testing::FakeAuth;
  // The numbers are the statuses expected for the token, certificate and basic users. A fault
  // accepts the short name as well as the full one, and a name that fits none of the three leaves
  // them all alone.
  struct Case {
    std::string user;
    unsigned token, cert, basic;
  } cases[] = {
      {"token", 500, 200, 200},
      {"fake-token", 500, 200, 200},
      {"cert", 200, 500, 200},
      {"fake-cert", 200, 500, 200},
      {"basic", 200, 200, 500},
      {"fake-basic", 200, 200, 500},
      {"someone-else", 200, 200, 200},
      {"", 500, 500, 500},
  };
  for (const auto& c : cases) {
    // The fault of the previous row would otherwise still answer 500 for its own user.
    fake.api().clear_faults();
    // Set through the control endpoint and not through fake.api(), so that reading the "user"
    // field from JSON is tested too.
    testing::fake_control(fake, "POST", "/_fake/faults",
                          json::object{{"path", "/api/v1/pods"}, {"status", 500}, {"user", c.user}});
    EXPECT_EQ(get("/api/v1/pods", "application/json", FakeAuth::Token).first, c.token) << c.user;
    EXPECT_EQ(get("/api/v1/pods", "application/json", FakeAuth::Certificate).first, c.cert) << c.user;
    EXPECT_EQ(get("/api/v1/pods", "application/json", FakeAuth::Basic).first, c.basic) << c.user;
    // Only its path: the user's other requests go through.
    EXPECT_EQ(get("/api/v1/nodes", "application/json", FakeAuth::Token).first, 200u) << c.user;
  }
}

TEST(FakeApiServerPrefix, NamesTheClusterContextsAndUsers) {
  using testing::FakeAuth;
  FakeApiServer east(FakeOptions{.context_prefix = "east"});
  east.start();
  std::string config = east.kubeconfig();
  // With a prefix given, the default "fake" must not remain in any name.
  EXPECT_EQ(config.find("fake"), std::string::npos) << config;
  // The line ends are part of the texts looked for: without one, "- name: east" would also be
  // found inside "- name: east-token".
  for (const char* line : {"- name: east\n", "- name: east-token\n", "- name: east-cert\n", "- name: east-basic\n",
                           "    cluster: east\n", "    user: east-cert\n", "current-context: east-token\n"})
    EXPECT_NE(config.find(line), std::string::npos) << line;
  // The order of the logins fixes the order of the journal entries compared below.
  for (auto auth : {FakeAuth::Token, FakeAuth::Certificate, FakeAuth::Basic})
    EXPECT_EQ(get_from(east, "/version", "application/json", auth).first, 200u);
  auto journal = east.api().journal();
  ASSERT_EQ(journal.size(), 3u);
  EXPECT_EQ(journal[0].user, "east-token");
  EXPECT_EQ(journal[1].user, "east-cert");
  EXPECT_EQ(journal[2].user, "east-basic");
}

TEST(FakeApiServerPrefix, TheBinaryRefusesAPrefixThatIsNoPlainName) {
  // The prefix goes unquoted into the kubeconfig's YAML. (A kubeconfig it
  // cannot write ends a server that took the prefix with 1, not 2.)
  for (const char* prefix : {"", "two words", "a:b", "-lead", "x\ny"}) {
    auto run = testing::run_tool(
        {TESSARYN_FAKE_APISERVER_BIN, "--context-prefix", prefix, "--kubeconfig-out", "/nonexistent/kubeconfig"}, {});
    EXPECT_EQ(run.exit_code, 2) << prefix;
    EXPECT_NE(run.err.find("usage:"), std::string::npos) << prefix;
  }
}

// One TLS connection to the fake at the given protocol version: a request, its
// answer, and the session to offer next time.
struct TlsVisit {
  std::string answer;  // the status line, or the failure
  bool resumed = false;
  SSL_SESSION* session = nullptr;  // owned by the caller
};

// Drives OpenSSL directly because the test has to pin the protocol version and carry a session
// from one connection to the next. A failure is not thrown: it shows in the answer, which then
// differs from the expected status line, and the session stays null.
TlsVisit visit_over_tls(const FakeApiServer& fake, int version, SSL_SESSION* offer) {
  TlsVisit v;
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  // Equal lower and upper limits allow exactly this version.
  SSL_CTX_set_min_proto_version(ctx, version);
  SSL_CTX_set_max_proto_version(ctx, version);
  // The fake closes without a TLS close_notify, which would otherwise spoil the session.
  SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
  BIO* pem = BIO_new_mem_buf(fake.ca().cert_pem().data(), static_cast<int>(fake.ca().cert_pem().size()));
  X509* ca = PEM_read_bio_X509(pem, nullptr, nullptr, nullptr);
  // A new context trusts no authority, so with SSL_VERIFY_PEER the handshake succeeds only through
  // the CA added here. The store takes its own reference, which is why ca is still freed below.
  X509_STORE_add_cert(SSL_CTX_get_cert_store(ctx), ca);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  BIO* conn = BIO_new_connect(fmt::format("127.0.0.1:{}", fake.port()).c_str());
  SSL* ssl = SSL_new(ctx);
  if (BIO_do_connect(conn) == 1) {
    timeval limit{10, 0};  // a fake that stops answering fails the test instead of hanging it
    int fd = static_cast<int>(BIO_get_fd(conn, nullptr));
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // From here on ssl owns conn, and SSL_free releases it.
    SSL_set_bio(ssl, conn, conn);
    // The session has to be offered before the handshake starts.
    if (offer) SSL_set_session(ssl, offer);
    std::string request = fmt::format("GET /version HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer {}\r\n"
                                      "Connection: close\r\n\r\n", fake.token());
    if (SSL_connect(ssl) == 1 && SSL_write(ssl, request.data(), static_cast<int>(request.size())) > 0) {
      char buf[4096];
      // Reads until the server closes. Under TLS 1.3 the session tickets come after the handshake
      // and are taken in by these reads, so the session is fetched after the loop.
      int n;
      while ((n = SSL_read(ssl, buf, sizeof buf)) > 0) v.answer.append(buf, static_cast<size_t>(n));
      v.answer = v.answer.substr(0, v.answer.find("\r\n"));
      v.resumed = SSL_session_reused(ssl) == 1;
      // get1 adds a reference, so the session outlives SSL_free below and the caller has to
      // release it.
      v.session = SSL_get1_session(ssl);
      SSL_shutdown(ssl);  // else freeing the connection marks its session as not to be resumed
    } else {
      char err[256];
      ERR_error_string_n(ERR_get_error(), err, sizeof err);
      v.answer = err;
    }
  } else {
    // The connection was never handed to ssl, so it has to be freed separately.
    BIO_free(conn);
  }
  SSL_free(ssl);
  X509_free(ca);
  BIO_free(pem);
  SSL_CTX_free(ctx);
  return v;
}

TEST(FakeTls, ResumesSessions) {
  FakeApiServer fake;
  fake.start();
  // Both versions are tried because they resume differently: 1.2 settles the session within the
  // handshake, 1.3 uses a ticket sent after it.
  for (int version : {TLS1_2_VERSION, TLS1_3_VERSION}) {
    TlsVisit first = visit_over_tls(fake, version, nullptr);
    // Stops here on failure, as there would be no session to offer to the second visit.
    ASSERT_EQ(first.answer, "HTTP/1.1 200 OK") << version;
    TlsVisit second = visit_over_tls(fake, version, first.session);
    EXPECT_EQ(second.answer, "HTTP/1.1 200 OK") << version;
    // A good answer alone proves nothing about resumption: a server that ignores the session still
    // answers after a full handshake.
    EXPECT_TRUE(second.resumed) << version;
    SSL_SESSION_free(first.session);
    // This is null if the second visit failed, which SSL_SESSION_free accepts.
    SSL_SESSION_free(second.session);
  }
}

TEST(FakeKubeconfig, NamesTheThreeContexts) {
  FakeApiServer fake;
  fake.start();
  std::string kc = fake.kubeconfig();
  // The "-data" fields hold the certificates and keys themselves, so the kubeconfig works without
  // further files.
  for (const char* needle : {"current-context: fake-token", "- name: fake-cert", "- name: fake-basic",
                             "certificate-authority-data: ", "client-key-data: "})
    EXPECT_NE(kc.find(needle), std::string::npos) << needle;
  // Token and port have to be those of this running server, else a client that reads the file
  // could not reach it or log in.
  EXPECT_NE(kc.find("token: " + fake.token()), std::string::npos);
  EXPECT_NE(kc.find("server: https://127.0.0.1:" + std::to_string(fake.port())), std::string::npos);
}

}  // namespace
}  // namespace tessaryn::fakes
