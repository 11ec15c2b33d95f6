#pragma once
// Credential plugins: the user's program that prints an ExecCredential with a
// token or a client certificate. It gets argv (never a shell), /dev/null as
// input, the request in KUBERNETES_EXEC_INFO and a time limit; it is stopped
// as soon as its error output asks someone to sign in.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/expected.hpp"
#include "base/failure.hpp"
#include "base/json.hpp"
#include "platform/kube/client_config.hpp"

namespace tessaryn::kube {

// A failure to get credentials, which signing in again may mend.
FailurePtr auth_failure(std::string message, FailurePtr cause = nullptr);

struct IssuedCredential {
  std::string token;
  std::string client_cert_pem;
  std::string client_key_pem;
  std::optional<std::chrono::system_clock::time_point> expiry;
};

// One run of a helper program that prints credentials.
struct CredentialProcess {
  std::vector<std::string> argv;  // argv[0] is the path of the program
  std::map<std::string, std::string> env_set;
  std::vector<std::string> env_remove;
  std::vector<std::string> stop_phrases;
  std::chrono::milliseconds time_limit = timings().credential_plugin_limit;
};

struct CredentialOutput {
  std::string out;
  std::string err;  // the last lines of standard error (raw bytes), a bounded tail
  ExitStatus status;
};

// Runs the program to its end. A program that cannot be started fails (kind
// Auth); one that exits unsuccessfully, is stopped by a phrase or runs out of
// time fails as a plugin run (kind PluginRun) with its status and error output.
boost::asio::awaitable<Expected<CredentialOutput, FailurePtr>> run_credential_process(const CredentialProcess& p);

// The program path of a command: itself when it is absolute, else the first
// absolute PATH directory that holds it. nullopt when nothing exists there.
std::optional<std::string> locate_command(const std::string& command, const std::optional<std::string>& path_value);

// The KUBERNETES_EXEC_INFO text.
std::string exec_info(const ExecSettings& settings, const json::value& cluster_info);

// Reads the plugin's standard output; failures are kind Auth.
Expected<IssuedCredential, FailurePtr> parse_exec_credential(std::string_view output, std::string_view api_version);

// Runs the plugin of the settings and returns what it issued.
boost::asio::awaitable<Expected<IssuedCredential, FailurePtr>> run_exec_plugin(const ExecSettings& settings,
                                                                               const json::value& cluster_info);

// "2024-05-01T10:00:00Z", with optional fraction and offset (a "T" between
// date and time, as the API's own times have).
std::optional<std::chrono::system_clock::time_point> parse_rfc3339(std::string_view text);

}  // namespace tessaryn::kube
