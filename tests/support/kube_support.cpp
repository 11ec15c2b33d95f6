#include "support/kube_support.hpp"

#include <fmt/format.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "base/codec.hpp"
#include "k8s/config_location.hpp"
#include "state/app_state.hpp"

namespace tessaryn::testing {

namespace fs = std::filesystem;

std::string kubeconfig_yaml(const std::vector<KubeEntry>& clusters, const std::vector<KubeEntry>& users,
                            const std::vector<KubeContext>& contexts) {
  std::string y = "apiVersion: v1\nkind: Config\nclusters:\n";
  for (const auto& c : clusters) y += fmt::format("- name: {}\n  cluster:\n{}", c.name, c.body);
  y += "users:\n";
  for (const auto& u : users) y += fmt::format("- name: {}\n  user:\n{}", u.name, u.body.empty() ? "    {}\n" : u.body);
  y += "contexts:\n";
  for (const auto& c : contexts)
    y += fmt::format("- name: {}\n  context:\n    cluster: {}\n    user: {}\n", c.name, c.cluster, c.user);
  return y;
}

std::string fake_cluster_body(const std::string& url, const std::string& ca_pem) {
  return fmt::format("    server: {}\n    certificate-authority-data: {}\n", url, base64_encode(ca_pem));
}

std::string fake_cluster_body(const fakes::FakeApiServer& fake) { return fake_cluster_body(fake.url(), fake.ca().cert_pem()); }

std::string fake_token_kubeconfig(const fakes::FakeApiServer& fake, const std::vector<std::string>& contexts) {
  std::vector<KubeContext> entries;
  for (const auto& name : contexts) entries.push_back({name, "fake", "token"});
  return kubeconfig_yaml({{"fake", fake_cluster_body(fake)}}, {{"token", "    token: " + fake.token() + "\n"}}, entries);
}

fs::path write_script(const TempDir& dir, const std::string& name, const std::string& body) {
  auto p = dir.write(name, "#!/bin/sh\n" + body);
  fs::permissions(p, fs::perms::owner_all);
  return p;
}

fs::path recording_plugin(const TempDir& dir, const std::string& name, const fs::path& runs, const std::string& token,
                          const std::string& expiry, const std::string& api_version) {
  std::string status = fmt::format(R"("token":"{}")", token);
  if (!expiry.empty()) status += fmt::format(R"(,"expirationTimestamp":"{}")", expiry);
  return write_script(dir, name,
                      fmt::format("echo run >> '{0}'\n"
                                  "printf '%s' \"$KUBERNETES_EXEC_INFO\" > '{0}.info'\n"
                                  "env > '{0}.env'\n"
                                  "printf '%s' '{{\"kind\":\"ExecCredential\",\"apiVersion\":\"{1}\",\"status\":{{{2}}}}}'\n",
                                  runs.string(), api_version, status));
}

std::string iso_in(std::chrono::seconds offset) {
  auto t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + offset);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::shared_ptr<TessarynState> state_with_kubeconfig(const fs::path& file) {
  auto state = make_state("", "", "tessaryn-test");
  state->config_locations.lock("could not lock config_locations")->push_back(load_file_location(file, true));
  return state;
}

std::size_t line_count(const fs::path& file) {
  std::ifstream in(file);
  std::size_t n = 0;
  std::string line;
  while (std::getline(in, line)) ++n;
  return n;
}

TestProcess::TestProcess(std::vector<std::string> argv) {
  process::SpawnOptions opts;
  opts.argv = std::move(argv);
  opts.pipe_stderr = false;
  if (auto f = process::spawn(opts, child_)) throw std::runtime_error("could not start " + opts.argv[0] + ": " + f->message);
}

TestProcess::~TestProcess() {
  if (!child_.running()) return;
  child_.kill(SIGTERM);
  for (int i = 0; i < 200 && !child_.try_wait(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (child_.running()) child_.kill(SIGKILL);
  child_.wait();
}

std::string TestProcess::first_line() {
  int fd = child_.take_stdout();
  std::string line;
  char c;
  while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
  ::close(fd);
  return line;
}

namespace {
std::vector<std::string> fake_argv(const fs::path& kubeconfig_out, const std::string& context_prefix) {
  std::vector<std::string> argv{TESSARYN_FAKE_APISERVER_BIN, "--kubeconfig-out", kubeconfig_out.string()};
  if (!context_prefix.empty()) argv.insert(argv.end(), {"--context-prefix", context_prefix});
  return argv;
}
}  // namespace

FakeApiserverProcess::FakeApiserverProcess(const fs::path& kubeconfig_out, const std::string& context_prefix)
    : process_(fake_argv(kubeconfig_out, context_prefix)) {
  std::string line = process_.first_line();
  if (!line.starts_with("ready ")) throw std::runtime_error("fake-apiserver did not start: " + line);
  url = line.substr(6);
}

std::uint16_t unused_port() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

bool wait_for_port(std::uint16_t port) {
  for (int i = 0; i < 1000; ++i) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    if (ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

ProxyProcess ProxyProcess::tinyproxy(const TempDir& dir) {
  ProxyProcess p;
  p.port = unused_port();
  p.log = dir / "tinyproxy.log";
  auto conf = dir.write("tinyproxy.conf", fmt::format("Port {}\nListen 127.0.0.1\nTimeout 60\nMaxClients 20\n"
                                                      "Allow 127.0.0.1\nLogFile \"{}\"\nLogLevel Connect\n",
                                                      p.port, p.log.string()));
  std::ofstream(p.log).close();
  fs::permissions(p.log, fs::perms::all);
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
  p.process_ = std::make_unique<TestProcess>(std::vector<std::string>{"/usr/bin/tinyproxy", "-d", "-c", conf.string()});
  if (!wait_for_port(p.port)) throw std::runtime_error("tinyproxy did not listen");
  return p;
}

ProxyProcess ProxyProcess::microsocks(const std::string& user, const std::string& password) {
  ProxyProcess p;
  p.port = unused_port();
  p.process_ = std::make_unique<TestProcess>(std::vector<std::string>{
      "/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(p.port), "-u", user, "-P", password});
  if (!wait_for_port(p.port)) throw std::runtime_error("microsocks did not listen");
  return p;
}

}  // namespace tessaryn::testing
