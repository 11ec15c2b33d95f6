// A helm stand-in for tests. FAKE_HELM_DIR holds its script ("script.json")
// and receives one JSON line per run in "runs.jsonl": argv, KUBECONFIG,
// standard input, and for "-f FILE" the file's bytes and modes; a SIGTERM adds
// {"signal":"TERM"}. The line is checked against helm's grammar (helm 3, or
// helm 4 with "major": 4) and refused as helm does. The script gives, per
// subcommand ("upgrade", "rollback", "uninstall", "search", "version"):
// stdout, stderr, exit, delayMs, term ("exit143", "exit0" or "ignore") and
// refuse (release names that fail as releases helm cannot find).
// With "kubectl": true, uninstall and rollback change the release secrets of
// the cluster through kubectl, with the KUBECONFIG and context helm was given.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/codec.hpp"
#include "base/json.hpp"
#include "fakes/helm/grammar.hpp"
#include "platform/process/process.hpp"

namespace fs = std::filesystem;
using namespace tessaryn;
using tessaryn::fakes::helm::ParsedArgs;

namespace {
int g_runs_fd = -1;
std::atomic<int> g_term_mode{0};  // 0: exit 143, 1: exit 0 after the work, 2: ignore
volatile sig_atomic_t g_termed = 0;

void on_term(int) {
  static const char line[] = "{\"signal\":\"TERM\"}\n";
  if (g_runs_fd >= 0) (void)!::write(g_runs_fd, line, sizeof line - 1);
  if (g_term_mode.load() == 0) ::_exit(143);
  if (g_term_mode.load() == 1) g_termed = 1;  // "ignore" carries on as if nothing came
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string read_stdin() {
  std::string text;
  pollfd p{0, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return text;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(0, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    if (::poll(&p, 1, 0) <= 0) break;
  }
  return text;
}

void append_line(const json::value& v) {
  std::string line = json::serialize(v) + "\n";
  (void)!::write(g_runs_fd, line.data(), line.size());
}

// Sleeps for the delay; an "exit0" SIGTERM cuts it short. SIGTERM is held
// back between the check and the sleep and let in by the sleep itself, so
// one that comes just before the sleep ends it instead of being missed.
void delay(std::int64_t ms) {
  sigset_t term, before, open;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  ::sigprocmask(SIG_BLOCK, &term, &before);
  open = before;
  sigdelset(&open, SIGTERM);
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!g_termed) {
    auto left = until - std::chrono::steady_clock::now();
    if (left <= std::chrono::nanoseconds(0)) break;
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    ::ppoll(nullptr, 0, &ts, &open);
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

std::string text_of(const json::object& o, std::string_view key, std::string fallback = "") {
  const auto* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->get_string()) : fallback;
}

struct Kubectl {
  std::string context;
  std::string dir;
  // stdout of the run; a failure ends the stand-in as helm would fail.
  std::string run(std::vector<std::string> args) const {
    process::SpawnOptions o;
    o.argv = {"/usr/bin/kubectl"};
    if (!context.empty()) {
      o.argv.push_back("--context");
      o.argv.push_back(context);
    }
    for (auto& a : args) o.argv.push_back(std::move(a));
    o.env_set["HOME"] = dir;  // kubectl's caches stay in the test's directory
    process::Output out;
    if (process::run(o, std::chrono::milliseconds(60'000), out) || !out.status.success()) {
      std::fprintf(stderr, "Error: kubectl failed: %s\n", out.err.c_str());
      std::exit(1);
    }
    return out.out;
  }
};

std::string uninstall_with_kubectl(const Kubectl& k, const ParsedArgs& p, const std::string& ns) {
  std::string said;
  for (const auto& name : p.positionals) {
    k.run({"delete", "secret", "-n", ns, "-l", "owner=helm,name=" + name});
    said += fmt::format("release \"{}\" uninstalled\n", name);
  }
  return said;
}

std::string rollback_with_kubectl(const Kubectl& k, const ParsedArgs& p, const std::string& ns) {
  const std::string& name = p.positionals[0];
  auto list = json::parse(k.run({"get", "secrets", "-n", ns, "-l", "owner=helm,name=" + name, "-o", "json"}));
  std::int64_t latest = 0;
  std::map<std::int64_t, json::object> by_version;
  for (const auto& item : list.at("items").as_array()) {
    std::int64_t v = std::stoll(std::string(item.at("metadata").at("labels").at("version").as_string()));
    by_version[v] = item.as_object();
    latest = std::max(latest, v);
  }
  std::int64_t target = p.positionals.size() > 1 ? std::stoll(p.positionals[1]) : latest - 1;
  auto it = by_version.find(target);
  if (it == by_version.end()) {
    std::fprintf(stderr, "Error: release: not found\n");
    std::exit(1);
  }
  auto encoded = std::string(it->second.at("data").at("release").as_string());
  auto release = json::parse(*gunzip(*base64_decode(*base64_decode(encoded)))).as_object();
  std::int64_t next = latest + 1;
  release["version"] = next;
  release["info"].as_object()["status"] = "deployed";
  release["info"].as_object()["description"] = fmt::format("Rollback to {}", target);
  json::object secret{
      {"apiVersion", "v1"},
      {"kind", "Secret"},
      {"type", "helm.sh/release.v1"},
      {"metadata",
       {{"name", fmt::format("sh.helm.release.v1.{}.v{}", name, next)},
        {"namespace", ns},
        {"labels", {{"owner", "helm"}, {"name", name}, {"status", "deployed"}, {"version", std::to_string(next)}}}}},
      {"data", {{"release", base64_encode(base64_encode(gzip(json::serialize(release))))}}},
  };
  auto file = fs::path(k.dir) / fmt::format("rollback-{}.json", next);
  std::ofstream(file) << json::serialize(secret);
  k.run({"label", "secret", "-n", ns, fmt::format("sh.helm.release.v1.{}.v{}", name, latest), "status=superseded",
         "--overwrite"});
  k.run({"create", "-f", file.string()});
  return "Rollback was a success! Happy Helming!\n";
}
}  // namespace

int main(int argc, char** argv) {
  const char* dir_env = std::getenv("FAKE_HELM_DIR");
  if (!dir_env) {
    std::fprintf(stderr, "fake helm: FAKE_HELM_DIR is not set\n");
    return 2;
  }
  fs::path dir = dir_env;
  g_runs_fd = ::open((dir / "runs.jsonl").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  json::object script;
  if (fs::exists(dir / "script.json")) script = json::parse(read_file(dir / "script.json")).as_object();
  int major = script.contains("major") ? static_cast<int>(script.at("major").to_number<std::int64_t>()) : 3;

  std::vector<std::string> args(argv + 1, argv + argc);
  json::object record;
  json::array shown;
  for (const auto& a : args) shown.push_back(json::string(a));
  record["argv"] = std::move(shown);
  const char* kubeconfig = std::getenv("KUBECONFIG");
  record["KUBECONFIG"] = kubeconfig ? json::value(kubeconfig) : json::value(nullptr);
  record["stdin"] = read_stdin();

  std::string error;
  auto parsed = fakes::helm::parse_helm_args(args, major, error);
  if (parsed) {
    if (auto f = parsed->flags.find("values"); f != parsed->flags.end()) {
      struct stat st{}, dst{};
      ::lstat(f->second.c_str(), &st);
      ::lstat(fs::path(f->second).parent_path().c_str(), &dst);
      record["file"] = {{"bytes", read_file(f->second)},
                        {"mode", st.st_mode & 07777},
                        {"dirMode", dst.st_mode & 07777},
                        {"regular", S_ISREG(st.st_mode)}};
    }
  }
  std::string key = !parsed ? "" : parsed->command == "search repo" ? "search" : parsed->command;
  json::object step;
  if (const auto* s = script.if_contains(key); s && s->is_object()) step = s->as_object();
  // The handler is in place before the run is recorded: a test that signals
  // once it sees the record finds it ready.
  std::string term = text_of(step, "term", "exit143");
  g_term_mode = term == "exit0" ? 1 : term == "ignore" ? 2 : 0;
  struct sigaction sa{};
  sa.sa_handler = on_term;
  ::sigaction(SIGTERM, &sa, nullptr);

  append_line(record);
  if (!parsed) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }

  if (const auto* d = step.if_contains("delayMs")) delay(d->to_number<std::int64_t>());

  if (const auto* refuse = step.if_contains("refuse"); refuse && refuse->is_array()) {
    for (const auto& name : refuse->as_array()) {
      if (std::find(parsed->positionals.begin(), parsed->positionals.end(), name.as_string()) == parsed->positionals.end()) continue;
      std::fprintf(stderr, "Error: %s: Release not loaded: %s: release: not found\n", key.c_str(), name.as_string().c_str());
      return 1;
    }
  }

  std::string out = text_of(step, "stdout");
  if (key == "version" && !step.contains("stdout")) out = major >= 4 ? "v4.0.1+g7c1ba47\n" : "v3.21.4+g0e5b0d4\n";
  auto ns_flag = parsed->flags.find("namespace");
  std::string ns = ns_flag == parsed->flags.end() ? "default" : ns_flag->second;
  auto ctx_flag = parsed->flags.find("kube-context");
  if (script.contains("kubectl") && script.at("kubectl").as_bool()) {
    Kubectl k{ctx_flag == parsed->flags.end() ? "" : ctx_flag->second, dir.string()};
    if (key == "uninstall") out = uninstall_with_kubectl(k, *parsed, ns);
    if (key == "rollback") out = rollback_with_kubectl(k, *parsed, ns);
  }
  std::fputs(out.c_str(), stdout);
  std::fputs(text_of(step, "stderr").c_str(), stderr);
  std::fflush(nullptr);
  if (g_termed) return 0;
  return step.contains("exit") ? static_cast<int>(step.at("exit").to_number<std::int64_t>()) : 0;
}
