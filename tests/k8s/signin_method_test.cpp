/*
 * Checks how a kubeconfig user's exec command is turned into a sign-in method, and what key,
 * label, command and prompt follow from it. Detection looks at the command name, its arguments and
 * the variables given with it; for AWS it also reads a config file, which the tests write
 * themselves. The key is what makes two users count as the same login, so the tests compare keys
 * rather than the methods themselves. A command that offers no sign-in yields no method.
 */
#include "k8s/signin/method.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/scoped_env.hpp"
#include "support/special_files.hpp"
#include "support/watchdog.hpp"

namespace tessaryn {
namespace {

namespace fs = std::filesystem;

// Keeps the process variables that detection reads out of the way.
class SignInDetection : public ::testing::Test {
 protected:
  testing::ScopedEnvironment environment;
  void SetUp() override {
    for (auto v : {"GOOGLE_APPLICATION_CREDENTIALS", "AAD_LOGIN_METHOD", "AWS_PROFILE", "AWS_CONFIG_FILE", "CLOUDSDK_CONFIG",
                   "AZURE_CONFIG_DIR"})
      environment.unset(v);
  }
  std::optional<SignInMethod> detect(std::string command, std::vector<std::string> args,
                                     std::vector<std::pair<std::string, std::string>> env = {}) {
    return detect_sign_in_method({command, std::move(args), std::move(env)});
  }
  std::string key(std::string command, std::vector<std::string> args,
                  std::vector<std::pair<std::string, std::string>> env = {}) {
    auto m = detect(command, args, env);
    return m ? sign_in_key(*m) : "<none>";
  }
};

TEST_F(SignInDetection, PluginsAndTheirKeys) {
  // The expected keys show the rules. The directory, letter case and .exe ending of a command are
  // ignored, and a repeated flag counts by its last value, so tenants a then b give "kubelogin:b".
  // An oidc-login key joins the cache directory, issuer, client and scopes with colons; a part
  // that is not given stays empty, as in "oidc-login:/t:i::".
  struct Case {
    std::string command;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    std::string key;
  } cases[] = {
      {"/usr/local/bin/GKE-GCLOUD-AUTH-PLUGIN.exe", {}, {{"CLOUDSDK_CONFIG", "/c"}}, "gcloud:/c"},
      {"gke-gcloud-auth-plugin", {"--use_application_default_credentials=false"}, {}, "gcloud:"},
      {"gke-gcloud-auth-plugin", {"--use_application_default_credentials"}, {}, "gcloud-adc:"},
      {"gke-gcloud-auth-plugin", {"--use_application_default_credentials"}, {{"GOOGLE_APPLICATION_CREDENTIALS", "/k.json"}}, "<none>"},
      {"kubectl", {"oidc-login", "get-token", "--oidc-issuer-url=idp", "--oidc-client-id", "c", "--oidc-extra-scope", "email",
                   "--oidc-extra-scope=groups", "--grant-type=device-code"}, {}, "oidc-login::idp:c:email,groups"},
      {"kubectl", {"get-token"}, {}, "<none>"},
      {"kubelogin", {"get-token"}, {}, "kubelogin:"},
      {"kubelogin", {"get-token", "--tenant-id=a", "--tenant-id=b"}, {}, "kubelogin:b"},
      {"kubelogin", {"get-token", "--tenant-id"}, {}, "kubelogin:"},
      {"kubelogin", {"get-token"}, {{"AAD_LOGIN_METHOD", "AzureCLI"}}, "az:"},
      {"kubelogin", {"get-token", "--login", "spn"}, {}, "<none>"},
      {"kubelogin", {"get-token", "--oidc-issuer-url", "idp", "--grant-type=authcode"}, {}, "<none>"},
      {"kubelogin", {"get-token", "--oidc-issuer-url", "idp", "--skip-open-browser=false", "--skip-open-browser"}, {}, "oidc-login::idp::"},
      {"kubelogin", {"get-token", "--oidc-issuer-url", "idp", "--skip-open-browser", "--skip-open-browser=0"}, {}, "<none>"},
      {"kubectl-oidc_login", {"get-token", "--oidc-issuer-url=i", "--grant-type", "authcode-keyboard", "--token-cache-dir", "/t"}, {}, "oidc-login:/t:i::"},
      {"/usr/bin/..", {}, {}, "<none>"},
      {"something-else", {}, {}, "<none>"},
  };
  for (const auto& c : cases) EXPECT_EQ(key(c.command, c.args, c.env), c.key) << c.command;
}

TEST_F(SignInDetection, TerminalOnlyPromptsUseKubectl) {
  auto m = detect("kubelogin", {"get-token"});
  ASSERT_TRUE(m);
  // The context name is put in single quotes for the shell, so its double quotes stay as they are
  // there; the backslashes come from the JSON.
  EXPECT_EQ(write_json(sign_in_prompt(*m, "prod \"eu\"")),
            R"({"key":"kubelogin:","label":"Sign in from terminal","reason":"kubelogin needs you to sign in with a device code. Sign in from a terminal, then reconnect.","command":"kubectl version --context 'prod \"eu\"'","inTerminal":true})");
  auto g = detect("gke-gcloud-auth-plugin", {});
  // This tool can be started by the app, so the prompt carries the login command itself and does
  // not mention context "x".
  EXPECT_EQ(sign_in_prompt(*g, "x").at("command"), "gcloud auth login --brief");
}

class AwsSignIn : public SignInDetection {
 protected:
  // The process id in the name keeps test processes that run at the same time from sharing a file.
  fs::path file = fs::temp_directory_path() / ("tessaryn-aws-" + std::to_string(::getpid()));
  void write(const std::string& text) { std::ofstream(file) << text; }
  // Removing a file that is already gone is no error, which matters because one test deletes it
  // itself.
  void TearDown() override { fs::remove(file); }
  std::vector<std::pair<std::string, std::string>> env() { return {{"AWS_CONFIG_FILE", file.string()}}; }
};

TEST_F(AwsSignIn, ProfilesSessionsAndSourceProfiles) {
  // The file holds the cases checked below: dev borrows its login from base, team has both a
  // session and a start URL, two profiles point at each other, and [foo] lacks the "profile"
  // prefix.
  write(R"(
[default]
region = eu-west-1
[profile dev]
source_profile = base
[profile base]
sso_start_url = https://start.example/
s3 =
  max_concurrent_requests = 20
[profile team]
sso_session = corp
sso_start_url = https://ignored/
[sso-session corp]
sso_start_url = https://corp.example/
[profile loop-a]
source_profile = loop-b
[profile loop-b]
source_profile = loop-a
[foo]
sso_start_url = https://dropped/
[profile -x]
sso_start_url = https://x/
)");
  // The later --profile wins over the empty one. The login command names base, where the SSO
  // settings are, while the label keeps dev, the profile the user knows.
  auto dev = detect("aws", {"eks", "get-token", "--profile", "", "--profile", "dev"}, env());
  ASSERT_TRUE(dev);
  EXPECT_EQ(sign_in_command_line(*dev), "aws sso login --profile base");
  EXPECT_EQ(sign_in_label(*dev), "Sign in with AWS SSO (dev)");
  // The key holds the config file and the start URL but no profile name, so profiles with the same
  // URL share a login.
  EXPECT_EQ(sign_in_key(*dev), "aws-sso:" + file.string() + ":url:https://start.example/");
  auto team = detect("aws-iam-authenticator", {"token", "--profile=team"}, env());
  ASSERT_TRUE(team);
  // When a profile has both, the session takes precedence over its own start URL.
  EXPECT_EQ(sign_in_key(*team), "aws-sso:" + file.string() + ":session:corp");
  // Following source_profile around the loop must end without a method instead of running forever.
  EXPECT_FALSE(detect("aws", {"--profile", "loop-a"}, env()));
  // This profile does have a start URL; it is refused for its name, which aws would read as an
  // option.
  EXPECT_FALSE(detect("aws", {"--profile", "-x"}, env()));
  EXPECT_FALSE(detect("aws", {}, env()));  // "default" has no SSO settings
  auto from_env = env();
  // Without --profile the variable decides, with the blanks around its value removed.
  from_env.emplace_back("AWS_PROFILE", " dev ");
  EXPECT_TRUE(detect("aws", {}, from_env));
  fs::remove(file);
  EXPECT_FALSE(detect("aws", {"--profile", "dev"}, env()));
}

TEST_F(SignInDetection, SpecialAwsConfigFilesGiveNoMethod) {
  testing::TempDir dir;
  // Reading a special file may block for good, which no expectation could report, so a watchdog
  // covers the loop.
  testing::Watchdog watchdog("AWS sign-in detection over special files");
  for (const auto& f : testing::special_files(dir, 16 * 1024 * 1024, "16 MiB"))
    EXPECT_FALSE(detect("aws", {"--profile", "dev"}, {{"AWS_CONFIG_FILE", f.path.string()}})) << f.label;
}

TEST(AwsConfigParse, SubBlocksAndUnknownSections) {
  // The indented line belongs to the s3 block and is dropped along with it. The second [profile a]
  // header is accepted despite the text after it, and its k2 joins region in the same profile.
  auto cfg = parse_aws_config("[profile a]\ns3 =\n  max_concurrent_requests = 20\nregion = x\n[foo]\nk = v\n[profile a] trailing\nk2 = v2\n");
  EXPECT_EQ(cfg.profiles["a"], (std::map<std::string, std::string>{{"region", "x"}, {"k2", "v2"}}));
  EXPECT_EQ(cfg.profiles.size(), 1u);
  // A name may have up to 128 characters.
  EXPECT_TRUE(is_valid_aws_name(std::string(128, 'a')));
  EXPECT_FALSE(is_valid_aws_name(std::string(129, 'a')));
  EXPECT_FALSE(is_valid_aws_name("a b"));
}

}  // namespace
}  // namespace tessaryn
