#pragma once
// Helpers for tests of the Kubernetes client: a kubeconfig written for the fake
// API server with whatever users and contexts a test needs, credential-plugin
// scripts, and running client coroutines on the shared runtime.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "base/runtime.hpp"
#include "fakes/apiserver/server.hpp"
#include "platform/process/process.hpp"
#include "support/temp_dir.hpp"

namespace tessaryn {
struct TessarynState;
}

namespace tessaryn::testing {

// Starts the coroutine on the shared runtime.
template <class T>
std::future<std::optional<T>> start_on_runtime(boost::asio::awaitable<T> a) {
  auto wrap = [](boost::asio::awaitable<T> a) -> boost::asio::awaitable<std::optional<T>> { co_return co_await std::move(a); };
  return boost::asio::co_spawn(runtime(), wrap(std::move(a)), boost::asio::use_future);
}

// Runs the coroutine on the shared runtime and waits for its value.
template <class T>
T on_runtime(boost::asio::awaitable<T> a) {
  return std::move(*start_on_runtime(std::move(a)).get());
}

struct KubeEntry {
  std::string name;
  std::string body;  // YAML lines of the entry's details, indented by four blanks
};

struct KubeContext {
  std::string name, cluster, user;
};

std::string kubeconfig_yaml(const std::vector<KubeEntry>& clusters, const std::vector<KubeEntry>& users,
                            const std::vector<KubeContext>& contexts);

// "    server: URL\n    certificate-authority-data: ...\n" for the fake.
std::string fake_cluster_body(const fakes::FakeApiServer& fake);
std::string fake_cluster_body(const std::string& url, const std::string& ca_pem);
// A kubeconfig whose contexts all reach the fake (cluster "fake") as its
// control token's user (user "token").
std::string fake_token_kubeconfig(const fakes::FakeApiServer& fake, const std::vector<std::string>& contexts);

// An executable script in the directory.
std::filesystem::path write_script(const TempDir& dir, const std::string& name, const std::string& body);

// A credential plugin that appends a line to `runs` for each run, keeps
// KUBERNETES_EXEC_INFO in `runs`.info and prints an ExecCredential with the
// token (and the expiry, when not empty).
std::filesystem::path recording_plugin(const TempDir& dir, const std::string& name, const std::filesystem::path& runs,
                                       const std::string& token, const std::string& expiry = "",
                                       const std::string& api_version = "client.authentication.k8s.io/v1");

// The RFC 3339 time (UTC, whole seconds) that is offset from now, for credential expiries.
std::string iso_in(std::chrono::seconds offset);

// A state whose only location is the kubeconfig file.
std::shared_ptr<TessarynState> state_with_kubeconfig(const std::filesystem::path& file);

// The lines of a file (0 when it does not exist).
std::size_t line_count(const std::filesystem::path& file);

// A program started for a test and stopped (SIGTERM, then SIGKILL) with the object.
class TestProcess {
 public:
  explicit TestProcess(std::vector<std::string> argv);
  ~TestProcess();
  // The first line of its standard output.
  std::string first_line();
  process::Child& child() { return child_; }

 private:
  process::Child child_;
};

// The fake-apiserver binary, serving until the object goes away.
class FakeApiserverProcess {
 public:
  // context_prefix names its cluster, contexts and users (fake when empty).
  explicit FakeApiserverProcess(const std::filesystem::path& kubeconfig_out, const std::string& context_prefix = "");
  std::string url;

 private:
  TestProcess process_;
};

// tinyproxy (HTTP CONNECT) and microsocks (SOCKS5, with a user and password) on 127.0.0.1.
class ProxyProcess {
 public:
  static ProxyProcess tinyproxy(const TempDir& dir);
  static ProxyProcess microsocks(const std::string& user, const std::string& password);
  std::uint16_t port = 0;
  std::filesystem::path log;  // tinyproxy's log file

 private:
  ProxyProcess() = default;
  std::unique_ptr<TestProcess> process_;
};

// A port nothing listens on right now.
std::uint16_t unused_port();
// Waits until 127.0.0.1:port accepts connections; false after about 10 s.
bool wait_for_port(std::uint16_t port);

}  // namespace tessaryn::testing
