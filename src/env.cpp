/*
 * Raises the open-file limit and lays the login shell's variables over the process's own. The
 * shell prints its environment between two markers; the text between them is parsed, merged and
 * given a completed PATH. If the shell cannot be read, the current variables stay and only PATH is
 * completed. The same merge serves both the direct import and the one handed to the process layer.
 */
#include "env.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/logging.hpp"
#include "base/timings.hpp"
#include "platform/process/environment.hpp"
#include "platform/process/process.hpp"

namespace tessaryn {

namespace {
constexpr rlim_t kTargetFiles = 2048;
constexpr std::string_view kBegin = "__TESSARYN_ENV_BEGIN__";
constexpr std::string_view kEnd = "__TESSARYN_ENV_END__";

// Path components, so that "/usr/bin/" and "/usr//bin" compare equal to "/usr/bin".
std::vector<std::string_view> components(std::string_view p) {
  std::vector<std::string_view> out;
  if (!p.empty() && p[0] == '/') out.push_back("/");
  size_t i = 0;
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    auto c = p.substr(i, j - i);
    // A "." counts only in first place: "/usr/./bin" equals "/usr/bin", but "./bin" differs from
    // "bin".
    if (!c.empty() && !(c == "." && !out.empty())) out.push_back(c);
    i = j + 1;
  }
  return out;
}

std::string login_shell() {
  if (auto s = process::environment_variable("SHELL"); s && !s->empty()) return *s;
  passwd pw{}, *res = nullptr;
  char buf[4096];
  // A zero return with a null res means the user has no entry, so both are checked. pw_shell
  // points into buf; the returned string copies it in time.
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &res) == 0 && res && pw.pw_shell && *pw.pw_shell) return pw.pw_shell;
  return "/bin/sh";
}
}  // namespace

RlimitOps system_rlimit_ops() {
  return {[](rlimit& r) { return getrlimit(RLIMIT_NOFILE, &r) == 0; },
          [](const rlimit& r) { return setrlimit(RLIMIT_NOFILE, &r) == 0; }};
}

void raise_fd_limit(const RlimitOps& ops) {
  rlimit r{};
  if (!ops.get(r)) {
    logging::warn("tessaryn", "Failed to get file descriptor limit");
    return;
  }
  if (r.rlim_cur == RLIM_INFINITY || r.rlim_cur >= kTargetFiles) return;
  rlimit want = r;
  // The soft limit may not exceed the hard one: a hard limit of 1024 gives 1024, one of 4096 gives
  // 2048.
  want.rlim_cur = (r.rlim_max != RLIM_INFINITY && r.rlim_max < kTargetFiles) ? r.rlim_max : kTargetFiles;
  if (ops.set(want)) logging::info("tessaryn", "Raised file descriptor limit to {}", want.rlim_cur);
  else logging::warn("tessaryn", "Failed to raise file descriptor limit to {}", want.rlim_cur);
}

std::string complete_path(const std::string& path) {
  std::vector<std::string> entries;
  size_t i = 0;
  for (;;) {
    size_t j = path.find(':', i);
    entries.push_back(path.substr(i, j == std::string::npos ? std::string::npos : j - i));
    if (j == std::string::npos) break;
    i = j + 1;
  }
  // Missing directories go at the end, so the user's own entries keep their precedence.
  // "/usr/bin/" already counts as "/usr/bin" and is not added again.
  for (std::string_view dir : {"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin", "/usr/local/sbin", "/usr/sbin"}) {
    auto want = components(dir);
    bool present = false;
    for (const auto& e : entries)
      if (components(e) == want) present = true;
    if (!present) entries.emplace_back(dir);
  }
  std::string out;
  for (size_t k = 0; k < entries.size(); ++k) {
    if (k) out += ':';
    out += entries[k];
  }
  return out;
}

ShellEnvironment read_login_shell_environment() {
  ShellEnvironment env;
  process::SpawnOptions opts;
  // The markers set the variables apart from whatever the startup files print. With -0 each
  // variable ends in a NUL, so values holding newlines survive.
  std::string script = "printf '%s' '" + std::string(kBegin) + "'; /usr/bin/env -0; printf '%s' '" +
                       std::string(kEnd) + "'";
  opts.argv = {login_shell(), "-l", "-i", "-c", script};
  opts.new_process_group = true;
  process::Output out;
  auto limit = timings().login_shell_limit;
  if (auto f = process::run(opts, limit, out)) {
    env.error = f->message;
    return env;
  }
  if (out.timed_out) {
    logging::warn("tessaryn", "login shell did not finish within {} ms; its process group was killed", limit.count());
    env.error = "the login shell did not finish in time";
    return env;
  }
  if (!out.status.success()) {
    env.error = out.status.text() + ": " + out.err;
    return env;
  }
  auto b = out.out.find(kBegin);
  // Searching from the back drops output that follows the end marker, as the forward search drops
  // what precedes the first one.
  auto e = out.out.rfind(kEnd);
  if (b == std::string::npos || e == std::string::npos || e < b) {
    env.error = "the login shell printed no environment";
    return env;
  }
  std::string_view body(out.out);
  body = body.substr(b + kBegin.size(), e - b - kBegin.size());
  size_t i = 0;
  while (i < body.size()) {
    size_t j = body.find('\0', i);
    if (j == std::string_view::npos) j = body.size();
    auto kv = body.substr(i, j - i);
    auto eq = kv.find('=');
    // Only the first "=" splits: "A=b=c" sets A to "b=c". Entries with no "=" or no name are
    // skipped.
    if (eq != std::string_view::npos && eq > 0) env.vars[std::string(kv.substr(0, eq))] = std::string(kv.substr(eq + 1));
    i = j + 1;
  }
  if (env.vars.empty()) env.error = "the login shell printed no environment";
  return env;
}

process::Environment shell_environment_over(const process::Environment& current) {
  auto env = read_login_shell_environment();
  process::Environment next = current;
  if (!env.error.empty()) {
    std::printf("failed to read env variables: %s\n", env.error.c_str());
    std::fflush(stdout);
  } else {
    // The shell's value wins where both have a name; variables known only to this process stay.
    for (auto& [k, v] : env.vars) next.insert_or_assign(k, std::move(v));
  }
  if (auto it = next.find("PATH"); it != next.end()) it->second = complete_path(it->second);
  return next;
}

// Runs the shell on the calling thread, so the caller waits for it, up to the time limit.
void import_shell_environment() { process::replace_environment(shell_environment_over(*process::environment_snapshot())); }

bool begin_shell_environment_import(std::function<void()> landed) {
  // The wait of a reader covers the shell's own bound and the kill after it.
  auto bound = timings().login_shell_limit + std::chrono::seconds(2);
  // With a shell limit of 5 seconds, for example, the bound passed on is 7 seconds.
  return process::begin_environment_import(&shell_environment_over, std::move(landed), bound);
}

}  // namespace tessaryn
