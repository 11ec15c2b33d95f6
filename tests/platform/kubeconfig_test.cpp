/*
 * Checks how kubeconfigs are read, merged and written as JSON, and how YAML becomes JSON, by
 * comparing exact values and exact error texts. Cases that need only text go to parse_kubeconfig,
 * while those that depend on a folder or on the operating system's errors go through
 * read_kubeconfig_file, with data under kData or in a TempDir. Both yield a variant of Kubeconfig
 * or KubeconfigError. The helpers unpack it: parsed() reports an unwanted error, and error_of()
 * turns an unwanted success into a text that no case expects.
 */
#include "platform/kube/kubeconfig.hpp"

#include <gtest/gtest.h>

#include "platform/kube/yaml_json.hpp"
#include "support/special_files.hpp"
#include "support/temp_dir.hpp"
#include "support/watchdog.hpp"

namespace tessaryn::kube {
namespace {

using tessaryn::testing::TempDir;

const std::filesystem::path kData = std::filesystem::path(TESSARYN_TEST_DATA) / "kubeconfig";

// A parse error is recorded as a non-fatal failure and an empty Kubeconfig comes back, so the
// calling test runs on. Callers that need an entry should reach it with a checked access such as
// at(0).
Kubeconfig parsed(std::string_view yaml) {
  auto r = parse_kubeconfig(yaml);
  if (auto* e = std::get_if<KubeconfigError>(&r)) ADD_FAILURE() << e->message;
  return std::holds_alternative<Kubeconfig>(r) ? std::get<Kubeconfig>(r) : Kubeconfig{};
}

// The placeholder lets a comparison with an expected message fail readably when the result holds a
// Kubeconfig.
std::string error_of(const KubeconfigResult& r) {
  auto* e = std::get_if<KubeconfigError>(&r);
  return e ? e->message : "<no error>";
}

// Keeps list order and duplicates, so comparing the result checks both.
std::vector<std::string> names(const std::vector<NamedContext>& list) {
  std::vector<std::string> out;
  for (const auto& c : list) out.push_back(c.name);
  return out;
}

TEST(Kubeconfig, ReadsEveryEntryAndMasksSecretsForDisplay) {
  auto read = read_kubeconfig_file(kData / "full.yaml");
  ASSERT_TRUE(std::holds_alternative<Kubeconfig>(read)) << error_of(read);
  const auto& k = std::get<Kubeconfig>(read);
  EXPECT_EQ(k.current_context, "dev");
  ASSERT_EQ(k.clusters.size(), 2u);
  // An entry without a cluster still counts in the list, with an empty optional. The same goes for
  // contexts below.
  EXPECT_FALSE(k.clusters[1].cluster.has_value());
  // File paths are expected under the folder that holds full.yaml, not under the working directory
  // of the test.
  EXPECT_EQ(k.clusters[0].cluster->certificate_authority, (kData / "certs/ca.crt").string());
  EXPECT_EQ(k.users[0].user->client_key, (kData / "keys/client.key").string());
  EXPECT_FALSE(k.contexts[1].context.has_value());
  EXPECT_EQ(k.users[3].user->exec->command, "gke-gcloud-auth-plugin");

  // The clear form proves that the token was read; without this, its absence from the masked text
  // could also mean that it was dropped.
  auto clear = kubeconfig_to_json(k, Secrets::Clear);
  EXPECT_EQ(clear.at("users").at(0).at("user").at("token"), "secret-token-value");

  auto masked = kubeconfig_to_json(k, Secrets::Masked);
  const json::value mask(kSecretMask);
  const auto& users = masked.at("users").as_array();
  EXPECT_EQ(users.size(), 4u);
  EXPECT_EQ(users[0].at("user").at("token"), mask);
  EXPECT_EQ(users[0].at("user").at("client-key-data"), mask);
  // A certificate is public, so it stays readable, while the key that belongs to it is masked.
  EXPECT_EQ(users[0].at("user").at("client-certificate-data"), "Q0VSVA==");
  EXPECT_EQ(users[1].at("user").at("username"), "admin");
  EXPECT_EQ(users[1].at("user").at("password"), mask);
  // The provider's config is masked key by key: identifiers and the issuer stay, the secret and
  // the token do not.
  const auto& provider = users[2].at("user").at("auth-provider").at("config");
  EXPECT_EQ(provider.at("client-id"), "app");
  EXPECT_EQ(provider.at("idp-issuer-url"), "https://issuer");
  EXPECT_EQ(provider.at("client-secret"), mask);
  EXPECT_EQ(provider.at("id-token"), mask);
  const auto& exec = users[3].at("user").at("exec");
  EXPECT_EQ(exec.at("env").at(0), json::parse(R"({"name":"API_KEY","value":"********"})"));
  EXPECT_EQ(exec.at("args"), json::parse(R"(["--flag"])"));
  // Searching the whole text also catches a secret that slips out through a field not compared
  // above.
  EXPECT_EQ(write_json(masked).find("secret-token-value"), std::string::npos);
  EXPECT_EQ(write_json(masked).find("hunter2"), std::string::npos);
  EXPECT_EQ(write_json(masked).find("plugin-secret"), std::string::npos);

  // Everything but the secrets is as in the clear form.
  EXPECT_EQ(masked.at("contexts"), clear.at("contexts"));
  EXPECT_EQ(masked.at("clusters"), clear.at("clusters"));
  // Extensions have no fixed shape, so numbers, the empty string and the order of a mixed list
  // must survive unchanged.
  EXPECT_EQ(masked.at("contexts").at(0).at("context").at("extensions").at(0).at("extension"),
            json::parse(R"({"order":5,"tags":["blue","",7,"green"]})"));
  EXPECT_EQ(masked.at("extensions"), json::parse(R"([{"name":"top","extension":42}])"));
  EXPECT_EQ(masked.at("preferences"), json::parse(R"({"colors":true})"));
}

TEST(Kubeconfig, FailuresNameTheirCause) {
  // Only the prefix is compared; the wording after it is left open.
  EXPECT_TRUE(error_of(read_kubeconfig_file(kData / "not-yaml.yaml")).starts_with("failed to parse kubeconfig YAML: "));
  struct Case {
    std::string yaml;
    std::string error;
  };
  // Messages carry the path to the offending field, with list positions counted from 0, as in
  // `contexts[0]`. The last case holds two documents in one text: they are merged under the same
  // rules as separate configs, so the error is that of the merge and lacks the parse prefix.
  const Case cases[] = {
      {"- a\n- b\n", "failed to parse kubeconfig YAML: invalid type: sequence, expected struct Kubeconfig"},
      {"clusters: 5\n", "failed to parse kubeconfig YAML: clusters: invalid type: scalar, expected a sequence"},
      {"contexts:\n- context: {cluster: c}\n", "failed to parse kubeconfig YAML: contexts[0]: missing field `name`"},
      {"clusters:\n- name: a\n  cluster: {insecure-skip-tls-verify: maybe}\n",
       "failed to parse kubeconfig YAML: clusters[0].cluster.insecure-skip-tls-verify: invalid type: scalar `maybe`, "
       "expected a boolean"},
      {"kind: Config\n---\nkind: Other\n", "kubeconfigs with mismatching kind cannot be merged"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(parse_kubeconfig(c.yaml)), c.error) << c.yaml;

  TempDir dir;
  // The numbers in these messages are Linux errno values: 2 is ENOENT and 21 is EISDIR.
  EXPECT_EQ(error_of(read_kubeconfig_file(dir / "missing")),
            "failed to read kubeconfig from \"" + (dir / "missing").string() +
                "\": No such file or directory (os error 2)");
  EXPECT_EQ(error_of(read_kubeconfig_file(dir.path())),
            "failed to read kubeconfig from \"" + dir.path().string() + "\": Is a directory (os error 21)");
  // The byte 0xFF never occurs in UTF-8. The text is refused while reading, before any YAML
  // parsing, hence "failed to read" and not "failed to parse".
  auto bad = dir.write("bad", "kind: \xFF\n");
  EXPECT_EQ(error_of(read_kubeconfig_file(bad)),
            "failed to read kubeconfig from \"" + bad.string() + "\": stream did not contain valid UTF-8");
}

TEST(Kubeconfig, SpecialFilesFailAtOnce) {
  TempDir dir;
  // Set up before the first read, because a read that blocks would never get as far as an
  // expectation.
  tessaryn::testing::Watchdog watchdog("reading special files as kubeconfigs");
  // The size is passed as a number and as the text used in messages, so the two must be changed
  // together.
  for (const auto& f : tessaryn::testing::special_files(dir, kKubeconfigFileLimit, "64 MiB"))
    EXPECT_EQ(error_of(read_kubeconfig_file(f.path)),
              "failed to read kubeconfig from \"" + f.path.string() + "\": " + f.reason)
        << f.label;
}

TEST(Kubeconfig, RelativeExecCommandsWithASlashAreFilesBesideTheKubeconfig) {
  TempDir dir;
  // The folder is put in front as is, without tidying the path: "./plugin" becomes the folder
  // followed by "/./plugin".
  const struct {
    std::string command, read;
  } cases[] = {
      {"plugin", "plugin"},  // a bare name is looked up on PATH
      {"/usr/bin/plugin", "/usr/bin/plugin"},
      {"bin/plugin", (dir / "bin/plugin").string()},
      {"./plugin", (dir / "./plugin").string()},
      {"../tools/plugin", (dir / "../tools/plugin").string()},
  };
  // All commands go into one file as users u0, u1 and so on, so the index ties a user to its case.
  // That is why the sizes are compared before the last loop.
  std::string yaml = "users:\n";
  for (std::size_t i = 0; i < std::size(cases); ++i)
    yaml += "- name: u" + std::to_string(i) + "\n  user: {exec: {command: '" + cases[i].command + "'}}\n";
  // The file is written into dir itself, which makes dir the base of the expected paths.
  auto read = read_kubeconfig_file(dir.write("config", yaml));
  ASSERT_TRUE(std::holds_alternative<Kubeconfig>(read)) << error_of(read);
  const auto& users = std::get<Kubeconfig>(read).users;
  ASSERT_EQ(users.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(users[i].user->exec->command, cases[i].read) << cases[i].command;
}

// An entry is dropped when its name or its value is missing. A value that is present but empty or
// null is kept as an empty string, so three of the six entries remain, in order.
TEST(Kubeconfig, ExecEnvEntriesNeedANameAndAValue) {
  auto k = parsed(R"(users:
- name: u
  user:
    exec:
      command: plugin
      env:
      - {name: KEPT, value: "1"}
      - {name: NO_VALUE}
      - {value: no-name}
      - {name: EMPTY, value: ""}
      - {name: NULL_VALUE, value: null}
      - {}
)");
  std::vector<std::pair<std::string, std::string>> env;
  for (const auto& e : *k.users.at(0).user->exec->env) env.emplace_back(e.name, e.value);
  EXPECT_EQ(env, (std::vector<std::pair<std::string, std::string>>{{"KEPT", "1"}, {"EMPTY", ""}, {"NULL_VALUE", ""}}));
}

TEST(Kubeconfig, EmptyTextsAreEmptyDocuments) {
  // No text at all, a lone comment, a bare document marker and explicit nulls must all give the
  // same result.
  for (std::string_view yaml : {"", "# only a comment\n", "---\n", "clusters: null\ncontexts: ~\n"}) {
    auto k = parsed(yaml);
    EXPECT_TRUE(k.contexts.empty()) << yaml;
    // The three lists are written even when empty, whereas unset fields such as kind or
    // current-context are left out.
    EXPECT_EQ(kubeconfig_to_json(k, Secrets::Masked), json::parse(R"({"clusters":[],"users":[],"contexts":[]})"));
  }
}

TEST(Kubeconfig, MergeKeepsTheFirstDefinition) {
  // The name x appears twice here, so the first definition has to win within one config as well as
  // across two.
  auto base = parsed(R"(
apiVersion: v1
clusters: [{name: c1, cluster: {server: https://first}}]
users: [{name: u1, user: {token: first}}]
contexts: [{name: x, context: {cluster: c1, user: u1}}, {name: x, context: {cluster: later-in-same-file}}]
)");
  auto next = parsed(R"(
kind: Config
current-context: y
clusters: [{name: c1, cluster: {server: https://second}}, {name: c2, cluster: {server: https://c2}}]
users: [{name: u1, user: {token: second}}, {name: u2}]
contexts: [{name: y, context: {cluster: c2}}, {name: x, context: {cluster: c2}}]
)");
  // Merging starts from an empty config, so base passes through the same rules as next. An empty
  // return value means success.
  Kubeconfig merged;
  ASSERT_FALSE(merge_kubeconfig(merged, base));
  ASSERT_FALSE(merge_kubeconfig(merged, next));
  // From next only y is added; its x is dropped because base already defined one.
  EXPECT_EQ(names(merged.contexts), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(find_context(merged, "x")->context->cluster, "c1");
  EXPECT_EQ(find_cluster(merged, "c1")->cluster->server, "https://first");
  EXPECT_EQ(find_user(merged, "u1")->user->token, "first");
  EXPECT_EQ(merged.clusters.size(), 2u);
  // Single fields are filled when still unset: kind and current-context come from next, apiVersion
  // from base.
  EXPECT_EQ(merged.kind, "Config");
  EXPECT_EQ(merged.api_version, "v1");
  EXPECT_EQ(merged.current_context, "y");

  // This config has no kind, which is no conflict; only two set values that differ are refused.
  auto other_version = parsed("apiVersion: v2\n");
  EXPECT_EQ(merge_kubeconfig(merged, other_version)->message, "kubeconfigs with mismatching api version cannot be merged");
  auto other_kind = parsed("kind: List\n");
  EXPECT_EQ(merge_kubeconfig(merged, other_kind)->message, "kubeconfigs with mismatching kind cannot be merged");
}

TEST(YamlJson, PlainScalarsFollowTheCoreSchema) {
  struct Case {
    std::string yaml;
    json::value expected;
  };
  // Quotes or a !!str tag make a string of what would otherwise be a number or boolean. Integers
  // stay exact up to UINT64_MAX; the larger 99999999999999999999 turns into the double 1e20.
  const Case cases[] = {
      {"5", 5},
      {"-3", -3},
      {"+7", 7},
      {"0x1F", 31},
      {"0o17", 15},
      {"2.5", 2.5},
      {"1e3", 1000.0},
      {"'5'", "5"},
      {"\"true\"", "true"},
      {"true", true},
      {"False", false},
      {"~", nullptr},
      {"null", nullptr},
      {"nulls", "nulls"},
      {"9223372036854775807", INT64_MAX},
      {"18446744073709551615", UINT64_MAX},
      {"99999999999999999999", 1e20},
      {"!!str 5", "5"},
      {"{a: [1, x]}", json::parse(R"({"a":[1,"x"]})")},
  };
  for (const auto& c : cases) {
    auto v = yaml_to_json(YAML::Load(c.yaml));
    ASSERT_TRUE(v) << c.yaml;
    EXPECT_EQ(*v, c.expected) << c.yaml << " gave " << write_json(*v);
  }
}

// Each level lists the one before it ten times: a has 10 scalars, l0 stands for 100, and l7 for
// 10^9, all from a text of about 500 bytes.
TEST(YamlJson, AliasExpansionIsBounded) {
  std::string yaml = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  std::string prev = "a";
  for (int i = 0; i < 8; ++i) {
    std::string name = "l" + std::to_string(i);
    yaml += name + ": &" + name + " [";
    for (int j = 0; j < 10; ++j) yaml += (j ? ", *" : "*") + prev;
    yaml += "]\n";
    prev = name;
  }
  std::string reason;
  // Loading is cheap because aliases share one node; the growth would come only when the
  // conversion writes each alias out in full.
  EXPECT_FALSE(yaml_to_json(YAML::Load(yaml), &reason));
  EXPECT_EQ(reason, "document expands into too many nodes");
}

}  // namespace
}  // namespace tessaryn::kube
