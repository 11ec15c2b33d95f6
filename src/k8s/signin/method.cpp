/*
 * Works out from a kubeconfig exec plugin which login the user has to renew, and builds the prompt
 * for it. Detection matches the plugin's file name, then reads its arguments, its own environment
 * and the process environment, and for AWS also the configuration file. The result keeps the
 * plugin's environment because the key is computed from it later. Key, program, arguments, label
 * and reason are each chosen by the kind of method, and the prompt joins them. Plugins that are
 * not recognised, or whose login can't be renewed this way, give no method.
 */
#include "k8s/signin/method.hpp"

#include <fmt/format.h>

#include <cstdlib>

#include "base/shell_quote.hpp"
#include "base/text.hpp"
#include "platform/host/dirs.hpp"
#include "platform/host/files.hpp"
#include "platform/process/environment.hpp"

namespace tessaryn {

namespace {

using Args = std::vector<std::string>;
using Env = std::vector<std::pair<std::string, std::string>>;

// The AWS configuration file is read up to this size; a larger one gives no method.
constexpr std::size_t kAwsConfigLimit = 16 * 1024 * 1024;

std::string lower(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool blank(std::string_view s) { return trim_ascii(s).empty(); }

// A value that is not valid UTF-8 counts as unset.
std::optional<std::string> process_env(const char* name) {
  auto v = process::environment_variable(name);
  if (!v || !is_valid_utf8(*v)) return std::nullopt;
  return v;
}

// The last occurrence wins, in either form: for "-t a --tenant-id=b" the result is b. A flag at
// the very end without a value clears an earlier one, and a blank result counts as absent.
std::optional<std::string> arg_value(const Args& args, std::initializer_list<std::string_view> names) {
  std::optional<std::string> found;
  for (size_t i = 0; i < args.size(); ++i) {
    const auto& a = args[i];
    bool exact = false;
    for (auto n : names) exact = exact || a == n;
    if (exact) {
      found = i + 1 < args.size() ? std::optional<std::string>(args[i + 1]) : std::nullopt;
      // Steps over the value, so that one which looks like a flag is not matched as a flag too.
      ++i;
      continue;
    }
    auto eq = a.find('=');
    if (eq == std::string::npos) continue;
    for (auto n : names)
      if (std::string_view(a).substr(0, eq) == n) found = a.substr(eq + 1);
  }
  if (found && blank(*found)) return std::nullopt;
  return found;
}

bool args_begin(const Args& args, std::initializer_list<std::string_view> words) {
  if (args.size() < words.size()) return false;
  size_t i = 0;
  for (auto w : words)
    if (args[i++] != w) return false;
  return true;
}

const std::string* env_entry(const Env& env, std::string_view name) {
  for (const auto& [k, v] : env)
    if (k == name) return &v;
  return nullptr;
}

// An entry in the plugin's environment hides the process variable even when it is empty.
std::string env_value(const Env& env, const char* name) {
  if (auto* v = env_entry(env, name)) return *v;
  return process_env(name).value_or("");
}

bool truthy(std::string_view v) {
  auto l = lower(std::string(v));
  return l == "true" || l == "1" || l == "t";
}

bool uses_application_default_credentials(const Args& args) {
  for (const auto& a : args) {
    if (a.empty() || a[0] != '-') continue;
    // All leading dashes are dropped, so the one-dash and two-dash spellings are equal. The '='
    // test below keeps longer flag names with the same beginning from matching.
    std::string_view s(a);
    while (!s.empty() && s[0] == '-') s.remove_prefix(1);
    constexpr std::string_view name = "use_application_default_credentials";
    if (s == name) return true;
    if (s.starts_with(name) && s.size() > name.size() && s[name.size()] == '=' && truthy(s.substr(name.size() + 1)))
      return true;
  }
  return false;
}

// The environment outranks the arguments, and the plugin's own entry outranks the process
// variable; a blank one falls through to the next source. Trimming and lower-casing let " AzureCLI
// " compare equal to "azurecli".
std::optional<std::string> azure_login_method(const Args& args, const Env& env) {
  std::optional<std::string> m;
  if (auto* v = env_entry(env, "AAD_LOGIN_METHOD"); v && !blank(*v)) m = *v;
  else if (auto p = process_env("AAD_LOGIN_METHOD"); p && !blank(*p)) m = *p;
  else m = arg_value(args, {"-l", "--login"});
  if (!m) return std::nullopt;
  return lower(std::string(trim_ascii(*m)));
}

// Gives a method only when the login needs a terminal: a device-code or keyboard grant, or a
// browser that must not be opened. The last --skip-open-browser decides, and the bare flag means
// true.
std::optional<signin::OidcLogin> oidc_sign_in_method(const Args& args) {
  auto grant = arg_value(args, {"--grant-type"});
  bool terminal = grant && (*grant == "device-code" || *grant == "authcode-keyboard");
  if (!terminal) {
    bool skip = false;
    for (const auto& a : args) {
      if (a == "--skip-open-browser") skip = true;
      else if (a.starts_with("--skip-open-browser=")) skip = truthy(std::string_view(a).substr(20));
    }
    if (!skip) return std::nullopt;
  }
  signin::OidcLogin o;
  o.issuer_url = arg_value(args, {"--oidc-issuer-url"}).value_or("");
  o.client_id = arg_value(args, {"--oidc-client-id"}).value_or("");
  o.token_cache_dir = arg_value(args, {"--token-cache-dir"}).value_or("");
  std::vector<std::string> scopes;
  // Scopes may repeat, so arg_value, which keeps just one, won't do. Two flags with email and
  // groups give "email,groups"; order and duplicates are kept, so they affect the key.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--oidc-extra-scope") {
      if (i + 1 < args.size()) scopes.push_back(args[++i]);
    } else if (args[i].starts_with("--oidc-extra-scope=")) {
      scopes.push_back(args[i].substr(19));
    }
  }
  for (size_t i = 0; i < scopes.size(); ++i) o.extra_scopes += (i ? "," : "") + scopes[i];
  return o;
}

std::optional<std::string> aws_config_path(const Env& env) {
  std::optional<std::string> v;
  // A blank entry in the plugin's environment still hides the process variable, and then leads to
  // the default path under the home directory.
  if (auto* e = env_entry(env, "AWS_CONFIG_FILE")) v = *e;
  else v = process_env("AWS_CONFIG_FILE");
  auto home = process::environment_variable("HOME");
  if (v && !blank(*v)) {
    // substr(1) drops only the tilde: with HOME as /home/u, "~/aws.ini" becomes "/home/u/aws.ini".
    // Without HOME the path is used as written.
    if ((v->starts_with("~/") || v->starts_with("~\\")) && home && !home->empty()) return *home + v->substr(1);
    return *v;
  }
  auto h = host::home_dir();
  if (h.empty()) return std::nullopt;
  return (h / ".aws" / "config").string();
}

std::optional<signin::AwsSso> aws_method(const Args& args, const Env& env) {
  std::optional<std::string> profile;
  // Unlike arg_value, this takes the first --profile that is not empty. Only when there is none do
  // AWS_PROFILE and then "default" apply.
  for (size_t i = 0; i < args.size() && !profile; ++i) {
    if (args[i] == "--profile") {
      if (i + 1 >= args.size()) break;
      if (!args[i + 1].empty()) profile = args[i + 1];
      ++i;
    } else if (args[i].starts_with("--profile=") && args[i].size() > 10) {
      profile = args[i].substr(10);
    }
  }
  if (!profile) {
    if (auto* e = env_entry(env, "AWS_PROFILE"); e && !blank(*e)) profile = std::string(trim_ascii(*e));
    else if (auto p = process_env("AWS_PROFILE"); p && !blank(*p)) profile = *p;
    else profile = "default";
  }
  auto path = aws_config_path(env);
  if (!path) return std::nullopt;
  auto file = host::read_regular_file(*path, kAwsConfigLimit);
  if (!file.ok()) return std::nullopt;
  const std::string& text = file.data;
  if (!is_valid_utf8(text)) return std::nullopt;
  auto settings = aws_sso_settings(parse_aws_config(text), *profile);
  // Both names are checked because they can differ: when dev points to base through
  // source_profile, dev is shown to the user and base goes into the login command.
  if (!settings || !is_valid_aws_name(*profile) || !is_valid_aws_name(settings->profile)) return std::nullopt;
  return signin::AwsSso{*profile, *settings};
}

// The file stem of the command's last path component, lower-cased; empty when it is no plain name.
std::string plugin_name(const std::string& command) {
  // Example: "/opt/bin/Kubelogin.exe" gives "kubelogin". A dot at the start is no extension, so
  // ".aws" stays whole.
  std::string_view c(command);
  while (c.size() > 1 && c.back() == '/') c.remove_suffix(1);
  auto slash = c.rfind('/');
  std::string_view last = slash == std::string_view::npos ? c : c.substr(slash + 1);
  if (last.empty() || last == "." || last == ".." || last == "/") return "";
  auto dot = last.rfind('.');
  std::string_view stem = (dot == std::string_view::npos || dot == 0) ? last : last.substr(0, dot);
  return lower(utf8_lossy(stem));
}

// Merges several lambdas into one visitor for std::visit. A lambda for an exact type beats a const
// auto& one, so a new kind of method silently takes the generic branch where there is one, and
// fails to compile in visitors without it.
template <class... F>
struct overloaded : F... {
  using F::operator()...;
};
template <class... F>
overloaded(F...) -> overloaded<F...>;

}  // namespace

std::optional<SignInMethod> detect_sign_in_method(const ExecSpec& exec) {
  if (!exec.command) return std::nullopt;
  const Args& args = exec.args;
  const Env& env = exec.env;
  SignInMethod m;
  // Set before any branch, since each successful return hands out this same m with only the kind
  // added.
  m.plugin_command = *exec.command;
  m.plugin_env = env;
  std::string name = plugin_name(*exec.command);
  auto oidc = [&]() -> std::optional<SignInMethod> {
    auto o = oidc_sign_in_method(args);
    if (!o) return std::nullopt;
    m.kind = *o;
    return m;
  };
  if (name == "gke-gcloud-auth-plugin") {
    if (!uses_application_default_credentials(args)) {
      m.kind = signin::Gcloud{};
      return m;
    }
    // Application default credentials are looked up in this variable first, so a new login would
    // not be used while it names a file. Here a blank plugin entry does not hide the process
    // variable: either one being set is enough.
    auto* creds = env_entry(env, "GOOGLE_APPLICATION_CREDENTIALS");
    bool from_env = creds && !blank(*creds);
    auto proc = process_env("GOOGLE_APPLICATION_CREDENTIALS");
    if (from_env || (proc && !blank(*proc))) return std::nullopt;
    m.kind = signin::GcloudAdc{};
    return m;
  }
  if (name == "aws" || name == "aws-iam-authenticator") {
    auto a = aws_method(args, env);
    if (!a) return std::nullopt;
    m.kind = *a;
    return m;
  }
  if (name == "kubelogin") {
    // Two different tools go by this name, and the issuer URL flag marks the OIDC one. Otherwise
    // the Azure rules apply, where no stated login method means device code, and methods other
    // than devicecode and azurecli give nothing.
    if (arg_value(args, {"--oidc-issuer-url"})) return oidc();
    auto method = azure_login_method(args, env);
    if (!method || *method == "devicecode") {
      m.kind = signin::KubeloginDeviceCode{arg_value(args, {"-t", "--tenant-id"}).value_or("")};
      return m;
    }
    if (*method == "azurecli") {
      m.kind = signin::AzureCli{};
      return m;
    }
    return std::nullopt;
  }
  if (name == "kubectl") return args_begin(args, {"oidc-login", "get-token"}) ? oidc() : std::nullopt;
  if (name == "kubectl-oidc_login") return args_begin(args, {"get-token"}) ? oidc() : std::nullopt;
  return std::nullopt;
}

// Names the login rather than the context, so contexts that share a login share a key. Two AWS
// profiles using session corp in one configuration file both end in ":session:corp"; the profile
// name is left out on purpose of that sharing.
std::string sign_in_key(const SignInMethod& m) {
  return std::visit(
      overloaded{
          [&](const signin::Gcloud&) { return "gcloud:" + env_value(m.plugin_env, "CLOUDSDK_CONFIG"); },
          [&](const signin::GcloudAdc&) { return "gcloud-adc:" + env_value(m.plugin_env, "CLOUDSDK_CONFIG"); },
          [&](const signin::AwsSso& a) {
            std::string path = utf8_lossy(aws_config_path(m.plugin_env).value_or(""));
            if (a.sso_settings.session) return fmt::format("aws-sso:{}:session:{}", path, *a.sso_settings.session);
            return fmt::format("aws-sso:{}:url:{}", path, a.sso_settings.start_url);
          },
          [&](const signin::AzureCli&) { return "az:" + env_value(m.plugin_env, "AZURE_CONFIG_DIR"); },
          [&](const signin::KubeloginDeviceCode& k) { return "kubelogin:" + k.tenant_id; },
          [&](const signin::OidcLogin& o) {
            return fmt::format("oidc-login:{}:{}:{}:{}", o.token_cache_dir, o.issuer_url, o.client_id, o.extra_scopes);
          },
      },
      m.kind);
}

// Must stay in step with sign_in_args, as the two are joined into one command. The generic branch
// covers device code and OIDC logins.
std::string sign_in_program(const SignInMethod& m) {
  return std::visit(overloaded{
                        [](const signin::Gcloud&) { return std::string("gcloud"); },
                        [](const signin::GcloudAdc&) { return std::string("gcloud"); },
                        [](const signin::AwsSso&) { return std::string("aws"); },
                        [](const signin::AzureCli&) { return std::string("az"); },
                        [](const auto&) { return std::string("kubectl"); },
                    },
                    m.kind);
}

std::vector<std::string> sign_in_args(const SignInMethod& m) {
  return std::visit(overloaded{
                        [](const signin::Gcloud&) { return Args{"auth", "login", "--brief"}; },
                        [](const signin::GcloudAdc&) { return Args{"auth", "application-default", "login"}; },
                        [](const signin::AwsSso& a) { return Args{"sso", "login", "--profile", a.sso_settings.profile}; },
                        [](const signin::AzureCli&) { return Args{"login", "--output", "none"}; },
                        [](const auto&) { return Args{"version"}; },
                    },
                    m.kind);
}

std::string sign_in_command_line(const SignInMethod& m) {
  std::vector<std::string> words{sign_in_program(m)};
  for (auto& a : sign_in_args(m)) words.push_back(std::move(a));
  return shell_command_line(words);
}

// Asking for the server version makes kubectl contact the cluster, which runs the exec plugin in a
// terminal where it can prompt. The context is named so that the right user's plugin runs.
std::string sign_in_terminal_command(const std::string& context) {
  return shell_command_line({"kubectl", "version", "--context", context});
}

std::string sign_in_label(const SignInMethod& m) {
  return std::visit(overloaded{
                        [](const signin::Gcloud&) { return std::string("Sign in with gcloud"); },
                        [](const signin::GcloudAdc&) { return std::string("Sign in with gcloud"); },
                        [](const signin::AwsSso& a) { return fmt::format("Sign in with AWS SSO ({})", a.profile); },
                        [](const signin::AzureCli&) { return std::string("Sign in with Azure CLI"); },
                        [](const auto&) { return std::string("Sign in from terminal"); },
                    },
                    m.kind);
}

std::string sign_in_reason(const SignInMethod& m) {
  return std::visit(
      overloaded{
          [](const signin::Gcloud&) { return std::string("Your gcloud login has expired or was revoked."); },
          [](const signin::GcloudAdc&) {
            return std::string("Your Google application default credentials have expired or were revoked.");
          },
          [](const signin::AwsSso& a) { return fmt::format("The AWS SSO session of profile '{}' has expired.", a.profile); },
          [](const signin::AzureCli&) { return std::string("Your Azure CLI login has expired."); },
          [](const signin::KubeloginDeviceCode&) {
            return std::string(
                "kubelogin needs you to sign in with a device code. Sign in from a terminal, then reconnect.");
          },
          [](const signin::OidcLogin&) {
            return std::string(
                "kubelogin needs you to sign in to your OIDC provider, which it can't ask you to do while Tessaryn "
                "connects. Sign in from a terminal, then reconnect.");
          },
      },
      m.kind);
}

json::value sign_in_prompt(const SignInMethod& m, const std::string& context) {
  json::object o;
  o["key"] = sign_in_key(m);
  o["label"] = sign_in_label(m);
  o["reason"] = sign_in_reason(m);
  // A terminal-only login has to go through the context's own plugin, so its command carries the
  // context; the others run the provider's tool, which needs none.
  if (m.terminal_only()) {
    o["command"] = sign_in_terminal_command(context);
    o["inTerminal"] = true;
  } else {
    o["command"] = sign_in_command_line(m);
    o["inTerminal"] = false;
  }
  return o;
}

}  // namespace tessaryn
