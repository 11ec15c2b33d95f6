// Loading a context's runtime configuration and the rules a build applies to it.
#include "platform/kube/client_config.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "base/codec.hpp"
#include "fakes/apiserver/test_ca.hpp"
#include "k8s/client.hpp"
#include "platform/kube/auth_provider.hpp"
#include "platform/kube/exec_plugin.hpp"
#include "platform/kube/paths.hpp"
#include "support/kube_support.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace tessaryn {
namespace {

using testing::TempDir;
using Env = std::map<std::string, std::string>;

// The map is captured by value, so a test sees only the variables it lists and not those of the
// process. A name missing from the map gives nullopt, while a name set to "" gives an empty
// string; cases below depend on telling these two apart.
kube::EnvLookup lookup(Env env) {
  return [env = std::move(env)](const std::string& name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
}

// A parse error is recorded with ADD_FAILURE because the fatal ASSERT macros only work in
// functions that return void. The test then goes on with an empty Kubeconfig.
kube::Kubeconfig doc(const std::string& yaml) {
  auto r = kube::parse_kubeconfig(yaml);
  if (auto* e = std::get_if<kube::KubeconfigError>(&r)) ADD_FAILURE() << e->message;
  return std::holds_alternative<kube::Kubeconfig>(r) ? std::get<kube::Kubeconfig>(r) : kube::Kubeconfig{};
}

// The bodies are YAML fragments that must carry their own four-space indent and a newline at the
// end of each line. The one context is "ctx", joining cluster "c" and user "u", and an empty user
// body gives a user without credentials.
std::string one_context(const std::string& cluster_body, const std::string& user_body = "") {
  return testing::kubeconfig_yaml({{"c", cluster_body}}, {{"u", user_body}}, {{"ctx", "c", "u"}});
}

TEST(KubeClientConfig, ProxyChoice) {
  struct Case {
    std::string label, proxy_url;
    Env env;
    std::optional<std::string> proxy;
  } cases[] = {
      {"kubeconfig first", "http://kc:3128", {{"HTTPS_PROXY", "http://env:1"}}, "http://kc:3128"},
      {"then HTTPS_PROXY", "", {{"HTTPS_PROXY", "http://env:1"}, {"https_proxy", "http://lower:2"}}, "http://env:1"},
      {"empty HTTPS_PROXY", "", {{"HTTPS_PROXY", ""}, {"https_proxy", "http://lower:2"}}, "http://lower:2"},
      {"none", "", {}, std::nullopt},
      {"NO_PROXY star", "http://kc:3128", {{"NO_PROXY", " * "}}, std::nullopt},
      {"no_proxy star", "", {{"HTTPS_PROXY", "http://env:1"}, {"no_proxy", "*"}}, std::nullopt},
      {"star among others is a list", "http://kc:3128", {{"NO_PROXY", "*,x"}}, "http://kc:3128"},
  };
  for (const auto& c : cases) {
    std::string cluster = "    server: https://10.0.0.1:6443\n";
    // The key is left out altogether when the case has no address, so those cases test an absent
    // proxy-url and not an empty one.
    if (!c.proxy_url.empty()) cluster += "    proxy-url: " + c.proxy_url + "\n";
    auto cfg = kube::load_client_config(doc(one_context(cluster)), "ctx", lookup(c.env));
    // This has to be fatal because the next check reads through cfg. The streamed error is
    // evaluated only when the assertion fails, so cfg.error() is not touched on success.
    ASSERT_TRUE(cfg) << c.label << ": " << cfg.error()->message;
    EXPECT_EQ(cfg->proxy_url, c.proxy) << c.label;
  }
}

// doc() reports a failure when the YAML itself does not parse, so these texts have to be
// well-formed kubeconfigs whose fault shows only when the context is loaded.
TEST(KubeClientConfig, LoadFailures) {
  // Nothing creates "none" in this directory, so the CA path built from it is sure to be
  // unreadable.
  TempDir dir;
  struct Case {
    std::string label, yaml, context, message;
  } cases[] = {
      {"unknown context", one_context("    server: https://a\n"), "other", "context 'other' was not found in the kubeconfig"},
      {"no server", one_context("    insecure-skip-tls-verify: true\n"), "ctx", "cluster 'c' has no server address"},
      {"bad server", one_context("    server: a-host:6443\n"), "ctx", "invalid cluster URL 'a-host:6443'"},
      {"bad proxy", one_context("    server: https://a\n    proxy-url: not a url\n"), "ctx", "invalid proxy URL 'not a url'"},
      // Addresses in messages lose their user information.
      {"bad server with a password", one_context("    server: ftp://admin:hunter2@a\n"), "ctx",
       "invalid cluster URL 'ftp://***@a'"},
      {"bad proxy with a password", one_context("    server: https://a\n    proxy-url: u:hunter2@proxy:3128\n"), "ctx",
       "invalid proxy URL '***@proxy:3128'"},
      {"unreadable CA file", one_context("    server: https://a\n    certificate-authority: " + (dir / "none").string() + "\n"),
       "ctx", "failed to read the certificate authority file '" + (dir / "none").string() + "'"},
      {"CA data not base64", one_context("    server: https://a\n    certificate-authority-data: '%%%'\n"), "ctx",
       "invalid certificate-authority-data"},
      {"CA data without a certificate", one_context("    server: https://a\n    certificate-authority-data: " +
                                                    base64_encode("hello") + "\n"),
       "ctx", "no certificate found in the certificate authority of the cluster"},
      {"missing cluster", testing::kubeconfig_yaml({}, {{"u", ""}}, {{"ctx", "c", "u"}}), "ctx",
       "cluster 'c' of context 'ctx' was not found in the kubeconfig"},
      {"missing user", testing::kubeconfig_yaml({{"c", "    server: https://a\n"}}, {}, {{"ctx", "c", "u"}}), "ctx",
       "user 'u' of context 'ctx' was not found in the kubeconfig"},
  };
  for (const auto& c : cases) {
    // The empty environment keeps proxy variables out, so a proxy error can come only from the
    // case's own proxy-url.
    auto cfg = kube::load_client_config(doc(c.yaml), c.context, lookup({}));
    ASSERT_FALSE(cfg) << c.label;
    // Only the start of the message is compared, so a detail after the expected text does not fail
    // the case. A message shorter than expected still fails, as substr stops at its end.
    EXPECT_EQ(cfg.error()->message.substr(0, c.message.size()), c.message) << c.label << ": " << cfg.error()->message;
  }
}

TEST(KubeClientConfig, WhatALoadedContextHolds) {
  // The bundle is written leaf first and authority second, so root_certs[0] is the leaf and
  // root_certs[1] the authority in the checks below.
  fakes::TestCa ca;
  auto leaf = ca.issue({.common_name = "api"});
  auto cfg = kube::load_client_config(
      doc(testing::kubeconfig_yaml(
          {{"c", "    server: https://[::1]:6443/prefix\n    certificate-authority-data: " +
                     base64_encode(leaf.cert_pem + ca.cert_pem()) + "\n    tls-server-name: api.internal\n"}},
          {{"u", "    exec:\n      command: plugin\n      provideClusterInfo: true\n"}}, {{"ctx", "c", "u"}})),
      "ctx", lookup({}));
  ASSERT_TRUE(cfg) << cfg.error()->message;
  // The brackets of the IPv6 address belong to the URL syntax, so the parsed host is bare, while
  // the server text given to the plugin further down keeps them.
  EXPECT_EQ(cfg->url.host, "::1");
  EXPECT_EQ(cfg->url.path, "/prefix");
  // The context names no namespace, so this is the fallback value.
  EXPECT_EQ(cfg->default_namespace, "default");
  EXPECT_EQ(cfg->tls_server_name, "api.internal");
  // Fatal, because the next lines index both entries.
  ASSERT_EQ(cfg->root_certs.size(), 2u);
  EXPECT_FALSE(kube::counts_as_authority(cfg->root_certs[0]));
  EXPECT_TRUE(kube::counts_as_authority(cfg->root_certs[1]));
  // Text that cannot be read as a certificate counts as an authority.
  EXPECT_TRUE(kube::counts_as_authority("not a certificate"));
  ASSERT_TRUE(cfg->exec);
  // The user entry gives no apiVersion for the plugin, so v1beta1 is filled in.
  EXPECT_EQ(cfg->exec->api_version, "client.authentication.k8s.io/v1beta1");
  EXPECT_EQ(cfg->exec_cluster_info.at("server"), "https://[::1]:6443/prefix");
  EXPECT_EQ(cfg->timeouts.write, std::chrono::milliseconds(295'000));
  EXPECT_FALSE(cfg->timeouts.read);

  // The authority rule: a bundle with an authority stays whole, a lone leaf goes.
  apply_certificate_rule(*cfg);
  EXPECT_EQ(cfg->root_certs.size(), 2u);
  // Index 1 is the authority, so erasing it leaves the leaf alone for the second call of the rule.
  cfg->root_certs.erase(cfg->root_certs.begin() + 1);
  apply_certificate_rule(*cfg);
  EXPECT_TRUE(cfg->root_certs.empty());
}

TEST(KubeClientConfig, ProxyBypass) {
  struct Case {
    std::string server;
    Env env;
    bool proxied;
  } cases[] = {
      {"https://10.1.2.3:6443", {{"NO_PROXY", "10.0.0.0/8"}}, false},
      {"https://10.1.2.3:6443", {{"NO_PROXY", "10.1.2.3:443"}}, true},
      {"https://10.1.2.3:6443", {{"NO_PROXY", "10.1.2.3"}}, false},
      {"https://api.example.com", {{"NO_PROXY", "example.com"}}, false},
      {"https://myexample.com", {{"NO_PROXY", "example.com"}}, true},
      {"https://example.com", {{"NO_PROXY", ".example.com"}}, true},
      {"https://127.0.0.1:6443", {{"NO_PROXY", "unrelated.host"}}, false},
      {"https://127.0.0.1:6443", {}, true},
      {"https://10.1.2.3:6443", {{"NO_PROXY", ""}, {"no_proxy", "10.1.2.3"}}, false},
  };
  for (const auto& c : cases) {
    kube::ClientConfig cfg;
    // The result is dereferenced unchecked, so a server added to the table has to be a valid URL.
    cfg.url = *net::parse_url(c.server);
    // The proxy is set by hand, skipping the load, so whether it is still present afterwards shows
    // the effect of the bypass alone.
    cfg.proxy_url = "http://proxy:3128";
    apply_proxy_bypass(cfg, lookup(c.env));
    // begin() of an empty map must not be dereferenced, hence the test for the case without
    // variables.
    EXPECT_EQ(cfg.proxy_url.has_value(), c.proxied) << c.server << " " << (c.env.empty() ? "" : c.env.begin()->second);
  }
}

// A bare name is searched for in PATH, and an unset PATH reads as not found. A command given as a
// path is checked directly, so the script's full path passes even with PATH set to /nowhere.
TEST(KubeClientConfig, CredentialPluginChecks) {
  TempDir dir;
  // Only "second" is created. The "first" entry of the PATH below does not exist, so the search
  // has to get past it to find the plugin.
  auto second = dir / "second";
  std::filesystem::create_directories(second);
  testing::write_script(dir, "second/plugin", "exit 0\n");
  std::string path = (dir / "first").string() + ":" + second.string();
  struct Case {
    std::optional<std::string> command;
    Env env;
    std::optional<CommandError> error;
  } cases[] = {
      {std::nullopt, {{"PATH", path}}, CommandError{0, "Missing `command` in kubeconfig exec auth", true}},
      {"/no/such/plugin", {{"PATH", path}},
       CommandError{0, "Unable to authenticate because the executable '/no/such/plugin' was not found.", true}},
      {"plugin", {{"PATH", path}}, std::nullopt},
      {(second / "plugin").string(), {{"PATH", "/nowhere"}}, std::nullopt},
      {"missing", {{"PATH", path}},
       CommandError{0,
                    "executable 'missing' not found in PATH. Change to absolute path in your kubeconfig or update "
                    "your PATH variables.",
                    true}},
      {"plugin", {}, CommandError{0,
                                  "executable 'plugin' not found in PATH. Change to absolute path in your kubeconfig "
                                  "or update your PATH variables.",
                                  true}},
  };
  for (const auto& c : cases) {
    kube::ClientConfig cfg;
    cfg.exec.emplace();
    cfg.exec->command = c.command;
    auto e = adjust_exec_settings(cfg, lookup(c.env));
    EXPECT_EQ(e, c.error) << c.command.value_or("(none)");
    EXPECT_EQ(cfg.exec->command, c.command);  // kept as written
    // The phrases are filled in even for the cases that end in an error.
    EXPECT_EQ(cfg.exec->stop_phrases.size(), 3u);
    EXPECT_TRUE(cfg.exec->env_remove.empty());
  }
  kube::ClientConfig cfg;
  cfg.exec.emplace();
  cfg.exec->command = "plugin";
  // APPIMAGE is set but empty, which shows that its presence matters and not its value. Without
  // it, as in the loop above, no variable is marked for removal.
  adjust_exec_settings(cfg, lookup({{"APPIMAGE", ""}, {"PATH", path}}));
  EXPECT_EQ(cfg.exec->env_remove, (std::vector<std::string>{"PYTHONPATH", "PYTHONHOME"}));
}

// An empty token and a null exec count as absent, so the fifth user reads "exec, auth-provider". A
// client-key alone is enough for "client-certificate", and a username and password merge into one
// entry only when both are there.
TEST(KubeClientConfig, AuthMethodsText) {
  struct Case {
    std::string user, text;
  } cases[] = {
      {R"({"token":"t","client-certificate-data":"c"})", "token, client-certificate"},
      {R"({"username":"u"})", "username"},
      {R"({"username":"u","password":"p"})", "username/password"},
      {R"({"password":"p","tokenFile":"/f"})", "password, token_file"},
      {R"({"token":"","exec":{"command":"x"},"auth-provider":{"name":"oidc"}})", "exec, auth-provider"},
      {R"({"exec":null,"client-key":"k"})", "client-certificate"},
      {R"({})", "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(auth_methods_text(json::parse(c.user)), c.text) << c.user;
}

// The fields run group, version, namespace, resource, name, subresource. An empty group selects
// /api and a named one /apis/<group>, and an empty namespace drops the namespaces part. Reserved
// characters in a namespace or name are percent-encoded, so "x/y?z" stays one segment as
// x%2Fy%3Fz. "." and ".." contain nothing to encode and are refused, since URL handling would
// resolve them as path steps.
TEST(KubeClientConfig, ResourcePaths) {
  using P = kube::ResourcePath;
  struct Case {
    P path;
    std::optional<std::string> text;
  } cases[] = {
      {{"", "v1", "kube-system", "pods", "web-0", "log"}, "/api/v1/namespaces/kube-system/pods/web-0/log"},
      {{"apps", "v1", "", "deployments", "", ""}, "/apis/apps/v1/deployments"},
      {{"rbac.authorization.k8s.io", "v1", "", "clusterroles", "system:node", ""},
       "/apis/rbac.authorization.k8s.io/v1/clusterroles/system%3Anode"},
      {{"", "v1", "a b", "pods", "x/y?z", ""}, "/api/v1/namespaces/a%20b/pods/x%2Fy%3Fz"},
      {{"", "v1", "", "pods", "..", ""}, std::nullopt},
      {{"", "v1", ".", "pods", "", ""}, std::nullopt},
      {{"ex/ample", "v1", "", "things", "", ""}, std::nullopt},
      {{"", "v1/../..", "", "pods", "", ""}, std::nullopt},
      {{"", "v1", "", "pods", "", "status"}, std::nullopt},  // a subresource needs a name
  };
  for (const auto& c : cases) {
    auto p = kube::resource_path(c.path);
    // Fatal, so that *c.text is read only when the case expects a path.
    ASSERT_EQ(p.has_value(), c.text.has_value()) << c.path.name << c.path.namespace_ << c.path.group;
    if (p) EXPECT_EQ(*p, *c.text);
    else EXPECT_EQ(p.error()->kind, FailureKind::Kube);
  }
  EXPECT_EQ(*kube::join_segments({"apis", "a:b"}), "/apis/a%3Ab");
  // An empty segment fails the join and is not skipped, which would otherwise yield a different
  // path.
  EXPECT_FALSE(kube::join_segments({"api", ""}));
}

TEST(KubeClientConfig, ExecCredentialOutput) {
  const std::string v1 = "client.authentication.k8s.io/v1";
  auto ok = kube::parse_exec_credential(
      R"({"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1",
          "status":{"token":"t","expirationTimestamp":"2030-01-02T03:04:05.5+01:00"}})",
      v1);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->token, "t");
  // 03:04:05.5 at +01:00 is 02:04:05.5 in UTC, so both the offset and the half second have to
  // survive parsing.
  EXPECT_EQ(ok->expiry, kube::parse_rfc3339("2030-01-02T02:04:05.5Z"));
  // One day after the epoch is 24 * 3600 = 86400 s. This pins the absolute value, which comparing
  // two results of the same parser cannot do.
  EXPECT_EQ(std::chrono::system_clock::to_time_t(*kube::parse_rfc3339("1970-01-02T00:00:00Z")), 86400);

  // Besides broken JSON, a reply is refused when its apiVersion differs from the one asked for,
  // when its status holds no credential, when a certificate comes without its key, and when an
  // expiry is present but unreadable, even though the token beside it is usable.
  const char* bad[] = {
      "not json",
      R"({"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1beta1","status":{"token":"t"}})",
      R"({"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1","status":{}})",
      R"({"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1","status":{"clientCertificateData":"c"}})",
      R"({"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1","status":{"token":"t","expirationTimestamp":"soon"}})",
      // A day that does not exist, and the date and time apart.
      R"({"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1","status":{"token":"t","expirationTimestamp":"2030-02-31T00:00:00Z"}})",
      R"({"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1","status":{"token":"t","expirationTimestamp":"2030-01-02 03:04:05Z"}})",
  };
  for (const char* b : bad) {
    auto r = kube::parse_exec_credential(b, v1);
    ASSERT_FALSE(r) << b;
    EXPECT_EQ(r.error()->kind, FailureKind::Auth) << b;
  }
}

TEST(KubeClientConfig, ProviderTokens) {
  // {"exp": 4102444800} is 2100-01-01.
  std::string jwt = "eyJhbGciOiJub25lIn0." + base64_encode(R"({"exp":4102444800})") + ".sig";
  while (jwt.find('=') != std::string::npos) jwt.erase(jwt.find('='), 1);
  // The expiry is read from the middle segment alone; the last one is just the text "sig".
  EXPECT_EQ(kube::jwt_expiry(jwt), std::chrono::system_clock::time_point(std::chrono::seconds(4102444800)));
  EXPECT_FALSE(kube::jwt_expiry("opaque-token"));
  auto v = json::parse(R"({"credential":{"access_token":"at","n":3}})");
  EXPECT_EQ(kube::json_path_text(v, "{.credential.access_token}"), "at");
  // A number at the path comes back as its text.
  EXPECT_EQ(kube::json_path_text(v, "{.credential.n}"), "3");
  EXPECT_FALSE(kube::json_path_text(v, "{.missing}"));

  TempDir dir;
  auto helper = testing::write_script(dir, "gcloud", "echo '{\"credential\":{\"access_token\":\"fresh\"}}'\n");
  // The stored expiry lies in the past, so the stored token "old" cannot serve and the helper at
  // cmd-path is run. token-key then picks "fresh" out of the JSON it prints.
  kube::AuthProviderConfig gcp{"gcp", {{"access-token", "old"}, {"expiry", "2000-01-01T00:00:00Z"},
                                       {"cmd-path", helper.string()}, {"token-key", "{.credential.access_token}"}}};
  auto token = testing::on_runtime(kube::auth_provider_token(gcp));
  ASSERT_TRUE(token) << token.error()->message;
  EXPECT_EQ(token->token, "fresh");
  auto unknown = testing::on_runtime(kube::auth_provider_token({"azure", {}}));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error()->message, "the auth provider 'azure' is not supported");
}

TEST(KubeClientConfig, PluginEnvironment) {
  TempDir dir;
  // In the shell, ${NAME-unset} gives "unset" only when the variable does not exist; an empty one
  // would print as nothing. The token therefore shows whether a variable was really removed or
  // only blanked.
  auto plugin = testing::write_script(
      dir, "plugin",
      "printf '{\"kind\":\"ExecCredential\",\"apiVersion\":\"client.authentication.k8s.io/v1\",\"status\":"
      "{\"token\":\"%s|%s|%s\"}}' \"${PYTHONPATH-unset}\" \"${PYTHONHOME-unset}\" \"$EXTRA\"\n");
  // The variables go into this process's own environment because the plugin inherits it, while
  // EXTRA reaches it through the settings.
  testing::ScopedEnvironment environment;
  environment.set("PYTHONPATH", "/p");
  environment.set("PYTHONHOME", "/h");
  kube::ExecSettings s;
  s.api_version = "client.authentication.k8s.io/v1";
  s.command = plugin.string();
  s.env = {{"EXTRA", "x"}};
  auto kept = testing::on_runtime(kube::run_exec_plugin(s, json::object{}));
  // Set only after the first run, so the two runs differ in nothing but the removal.
  s.env_remove = {"PYTHONPATH", "PYTHONHOME"};
  auto removed = testing::on_runtime(kube::run_exec_plugin(s, json::object{}));
  ASSERT_TRUE(kept && removed);
  EXPECT_EQ(kept->token, "/p|/h|x");
  EXPECT_EQ(removed->token, "unset|unset|x");

  // The script writes to both streams, so the checks can tell that the reported text, "bad login",
  // comes from standard error.
  auto failing = testing::write_script(dir, "failing", "echo out; echo 'bad login' >&2; exit 2\n");
  s.command = failing.string();
  auto f = testing::on_runtime(kube::run_exec_plugin(s, json::object{}));
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error()->kind, FailureKind::PluginRun);
  EXPECT_EQ(f.error()->exit_status.code, 2);
  EXPECT_EQ(command_error_from_kube_error(*f.error()), (CommandError{9002, "bad login", false}));
}

// A plugin that never finishes is stopped at the limit, and the answer says so
// instead of naming the signal that stopped it.
TEST(KubeClientConfig, HungPluginIsStoppedAtTheLimit) {
  TempDir dir;
  // Timings are shared by the whole process, so the old values are kept here to be put back after
  // the run.
  Timings saved = timings();
  Timings shortened = saved;
  shortened.credential_plugin_limit = Millis(200);
  set_timings(shortened);
  kube::ExecSettings s;
  s.api_version = "client.authentication.k8s.io/v1";
  // exec replaces the shell with sleep, so stopping the plugin's process stops the sleep itself
  // and leaves no child behind.
  s.command = testing::write_script(dir, "hung", "exec sleep 30\n").string();
  auto f = testing::on_runtime(kube::run_exec_plugin(s, json::object{}));
  // Restored before the first assertion, because a failing ASSERT returns at once and would leave
  // the 200 ms limit in force for later tests.
  set_timings(saved);
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error()->message, "credential plugin '" + *s.command + "' did not finish within 0.2 s");
  EXPECT_EQ(command_error_from_kube_error(*f.error()),
            (CommandError{9002, "The credential plugin did not finish within 0.2 s", false}));
  // Whole seconds are written without a decimal part, unlike the 200 ms above, which read "0.2 s".
  EXPECT_EQ(seconds_text(Millis(300'000)), "300 s");
}

}  // namespace
}  // namespace tessaryn
