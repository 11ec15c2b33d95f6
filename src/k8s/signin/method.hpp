#pragma once
// Which cloud login an exec credential plugin depends on, its identity, and
// the tool that renews it.
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "k8s/signin/aws_config.hpp"

namespace tessaryn {

// The exec section of a kubeconfig user, as detection reads it.
struct ExecSpec {
  std::optional<std::string> command;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;  // entries with both name and value, in order
};

namespace signin {
struct Gcloud {};
struct GcloudAdc {};
struct AwsSso {
  std::string profile;
  AwsSsoSettings sso_settings;
};
struct AzureCli {};
struct KubeloginDeviceCode {
  std::string tenant_id;
};
struct OidcLogin {
  std::string issuer_url, client_id, extra_scopes, token_cache_dir;
};
}  // namespace signin

struct SignInMethod {
  std::variant<signin::Gcloud, signin::GcloudAdc, signin::AwsSso, signin::AzureCli, signin::KubeloginDeviceCode,
               signin::OidcLogin>
      kind;
  std::string plugin_command;
  std::vector<std::pair<std::string, std::string>> plugin_env;

  bool terminal_only() const {
    return std::holds_alternative<signin::KubeloginDeviceCode>(kind) || std::holds_alternative<signin::OidcLogin>(kind);
  }
};

std::optional<SignInMethod> detect_sign_in_method(const ExecSpec& exec);
std::string sign_in_key(const SignInMethod& m);
std::string sign_in_program(const SignInMethod& m);
std::vector<std::string> sign_in_args(const SignInMethod& m);
// The tool's command line as a shell reads it.
std::string sign_in_command_line(const SignInMethod& m);
// The command line that a terminal runs to sign in to the context with a terminal-only method.
std::string sign_in_terminal_command(const std::string& context);
std::string sign_in_label(const SignInMethod& m);
std::string sign_in_reason(const SignInMethod& m);

// The get_sign_in answer for a context with this method.
json::value sign_in_prompt(const SignInMethod& m, const std::string& context);

}  // namespace tessaryn
