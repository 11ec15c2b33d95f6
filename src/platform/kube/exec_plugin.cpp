/*
 * Runs credential commands and reads the credentials they print. run_exec_plugin checks the
 * settings, finds the program, passes the request in KUBERNETES_EXEC_INFO and gives the output to
 * parse_exec_credential. The process itself is handled by run_credential_process, which reads both
 * output streams at once under a time limit and kills the process group when it has to stop early.
 * Failures of a started plugin mostly carry its exit status and the tail of its error output; the
 * rest are plain Auth failures.
 */
#include "platform/kube/exec_plugin.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>
#include <sys/stat.h>

#include <csignal>
#include <deque>

#include "base/codec.hpp"
#include "base/json_read.hpp"
#include "base/rfc3339.hpp"
#include "base/text.hpp"
#include "base/timings.hpp"
#include "platform/process/async_io.hpp"

namespace tessaryn::kube {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

namespace {
// Bounds the memory that a plugin's standard output can take; going past it kills the plugin.
constexpr std::size_t kOutputLimit = 16 * 1024 * 1024;

// Changes ASCII letters only, leaving the other bytes of UTF-8 text as they are. Stop phrases are
// not lowered themselves, so one with capitals never matches.
std::string lower_ascii(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The limit is passed only for a time-out, so that its presence on the failure tells a time-out
// from the other ways a run fails.
FailurePtr plugin_run_failure(const std::string& program, const CredentialOutput& out, std::string what,
                              std::optional<std::chrono::milliseconds> stopped_at_limit = std::nullopt) {
  auto f = std::make_shared<Failure>();
  f->plugin_time_limit = stopped_at_limit;
  f->kind = FailureKind::PluginRun;
  f->message = fmt::format("credential plugin '{}' {}", program, what);
  f->exit_status = out.status;
  f->plugin_stderr.assign(out.err.begin(), out.err.end());
  return f;
}

// Gives null both for a value that is no object and for a missing key, so callers need a single
// check.
const json::value* member(const json::value& v, std::string_view key) {
  return v.is_object() ? v.get_object().if_contains(key) : nullptr;
}
// A member of another type reads as empty, the same as a missing one.
std::string text_member(const json::value& v, std::string_view key) {
  const json::value* m = member(v, key);
  return m && m->is_string() ? std::string(m->get_string()) : std::string();
}

// The last lines of an error output, at most `keep` bytes of them (a single
// line longer than that keeps its end).
class ErrorTail {
 public:
  explicit ErrorTail(std::size_t keep) : keep_(keep) {}
  void add(std::string line, bool cut) {
    if (cut) line += kCutMarker;
    // The extra byte stands for the newline that text() puts after the line.
    bytes_ += line.size() + 1;
    lines_.push_back(std::move(line));
    // Drops the oldest lines but never the newest. With a limit of 10, adding "abcd", "efgh" and
    // "ij" counts 5, 10, then 13, so "abcd" goes and 8 remain.
    while (bytes_ > keep_ && lines_.size() > 1) {
      bytes_ -= lines_.front().size() + 1;
      lines_.pop_front();
    }
  }
  std::string text() const {
    std::string out;
    for (const auto& l : lines_) (out += l) += '\n';
    if (!out.empty()) out.pop_back();
    // Matters when a single line is longer than the limit: its start is cut away, as the end of an
    // error output tends to say more.
    if (out.size() > keep_) out.erase(0, out.size() - keep_);
    return out;
  }

 private:
  std::size_t keep_;
  std::size_t bytes_ = 0;
  std::deque<std::string> lines_;
};

bool exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}
}  // namespace

FailurePtr auth_failure(std::string message, FailurePtr cause) {
  return make_failure(FailureKind::Auth, std::move(message), std::move(cause));
}

// An absolute path is tested as it stands and needs no PATH; other names are not found when there
// is no PATH value.
std::optional<std::string> locate_command(const std::string& command, const std::optional<std::string>& path_value) {
  if (!command.empty() && command[0] == '/') {
    if (exists(command)) return command;
    return std::nullopt;
  }
  if (!path_value) return std::nullopt;
  return process::search_path(command, *path_value, [](const std::string& c) { return exists(c); });
}

// argv must hold at least the program. The parameter is a reference used across suspensions, so
// the caller has to keep it alive until the result is there.
asio::awaitable<Expected<CredentialOutput, FailurePtr>> run_credential_process(const CredentialProcess& p) {
  co_await process::environment_settled();
  process::SpawnOptions opts;
  opts.argv = p.argv;
  opts.env_set = p.env_set;
  opts.env_remove = p.env_remove;
  // Its own group lets stop() reach processes the plugin started too; one left running could hold
  // the pipes open and keep the readers waiting.
  opts.new_process_group = true;
  process::Child child;
  if (auto f = process::spawn(opts, child))
    co_return unexpected(auth_failure(fmt::format("failed to start credential plugin '{}'", p.argv.at(0)), f));

  auto ex = co_await asio::this_coro::executor;
  process::PipeReader out_pipe(ex, child.take_stdout());
  process::PipeReader err_pipe(ex, child.take_stderr());
  CredentialOutput result;
  bool stopped = false, overflow = false;
  auto stop = [&] {
    child.kill_group(SIGKILL);
    child.kill(SIGKILL);
  };
  auto read_out = [&]() -> asio::awaitable<void> {
    while (auto chunk = co_await out_pipe.read_chunk(65536)) {
      // Checked before appending, so the collected output never exceeds the limit.
      if (result.out.size() + chunk->size() > kOutputLimit) {
        overflow = true;
        stop();
        co_return;
      }
      result.out += *chunk;
    }
  };
  ErrorTail err_tail(timings().plugin_stderr_keep);
  // Runs alongside read_out, because a plugin blocked on a full error pipe would never finish its
  // standard output.
  auto read_err = [&]() -> asio::awaitable<void> {
    while (auto line = co_await err_pipe.read_line(timings().tool_line_limit)) {
      err_tail.add(*line, err_pipe.line_cut());
      // After a match the loop only collects, so lines still in the pipe reach the failure's error
      // text.
      if (stopped) continue;
      std::string l = lower_ascii(utf8_lossy(*line));
      for (const auto& phrase : p.stop_phrases) {
        // An empty phrase is skipped, as it would be found in every line.
        if (!phrase.empty() && l.find(phrase) != std::string::npos) {
          stopped = true;
          stop();
          break;
        }
      }
    }
  };
  asio::steady_timer timer(ex, p.time_limit);
  // The readers must both reach their end, or the timer fires first; whichever side loses is
  // cancelled. Index 1 is the timer.
  auto outcome = co_await ((read_out() && read_err()) || timer.async_wait(asio::use_awaitable));
  bool timed_out = outcome.index() == 1;
  if (timed_out) stop();
  out_pipe.close();
  err_pipe.close();
  // Waits on every path, killed or not, so that the child is reaped and its status is known for
  // the failures below.
  result.status = co_await process::wait_exit(child);
  result.err = err_tail.text();

  const std::string& program = p.argv.at(0);
  // The causes for a kill come before the exit status, since a killed plugin also ends without
  // success and would otherwise be reported as a plain failure. A sign-in prompt outranks a
  // time-out.
  if (stopped) co_return unexpected(plugin_run_failure(program, result, "is waiting for an interactive sign-in"));
  if (timed_out)
    co_return unexpected(plugin_run_failure(
        program, result, fmt::format("did not finish within {}", seconds_text(p.time_limit)), p.time_limit));
  if (overflow) co_return unexpected(auth_failure(fmt::format("credential plugin '{}' printed too much", program)));
  if (!result.status.success())
    co_return unexpected(plugin_run_failure(program, result, fmt::format("failed with {}", result.status.text())));
  co_return result;
}

// The cluster part is included only when the kubeconfig asks for it. The plugin is told that it
// cannot prompt.
std::string exec_info(const ExecSettings& s, const json::value& cluster_info) {
  json::object spec;
  spec["interactive"] = false;
  if (s.provide_cluster_info) spec["cluster"] = cluster_info;
  json::object o;
  o["kind"] = "ExecCredential";
  o["apiVersion"] = s.api_version;
  o["spec"] = std::move(spec);
  return json::serialize(o);
}

Expected<IssuedCredential, FailurePtr> parse_exec_credential(std::string_view output, std::string_view api_version) {
  boost::system::error_code ec;
  json::value v = read_json(output, ec);
  if (ec || !v.is_object())
    return unexpected(auth_failure(fmt::format("the output of the credential plugin is not an ExecCredential: {}",
                                               ec ? ec.message() : "not a JSON object")));
  if (text_member(v, "kind") != "ExecCredential")
    return unexpected(auth_failure("the output of the credential plugin is not an ExecCredential"));
  std::string got = text_member(v, "apiVersion");
  // The version must be exactly the one asked for: a v1 answer to a v1beta1 request is refused.
  if (got != api_version)
    return unexpected(auth_failure(fmt::format(
        "the credential plugin answered with apiVersion '{}' where '{}' was asked for", got, api_version)));
  const json::value* status = member(v, "status");
  if (!status || !status->is_object())
    return unexpected(auth_failure("the ExecCredential of the credential plugin has no status"));
  IssuedCredential c;
  c.token = text_member(*status, "token");
  c.client_cert_pem = text_member(*status, "clientCertificateData");
  c.client_key_pem = text_member(*status, "clientKeyData");
  // A certificate and its key count only as a pair; without a token, either one alone is refused.
  if (c.token.empty() && (c.client_cert_pem.empty() || c.client_key_pem.empty()))
    return unexpected(auth_failure("the credential plugin issued neither a token nor a client certificate and key"));
  std::string expiry = text_member(*status, "expirationTimestamp");
  // No expiry is fine and leaves the field empty, but one that cannot be parsed rejects the whole
  // credential.
  if (!expiry.empty()) {
    c.expiry = parse_rfc3339(expiry);
    if (!c.expiry)
      return unexpected(auth_failure(fmt::format("the credential plugin gave an invalid expirationTimestamp '{}'", expiry)));
  }
  return c;
}

asio::awaitable<Expected<IssuedCredential, FailurePtr>> run_exec_plugin(const ExecSettings& s,
                                                                        const json::value& cluster_info) {
  if (!s.command || s.command->empty()) co_return unexpected(auth_failure("Missing `command` in kubeconfig exec auth"));
  if (s.api_version != kExecV1 && s.api_version != kExecV1beta1)
    co_return unexpected(auth_failure(fmt::format("exec plugin: unsupported apiVersion '{}'", s.api_version)));
  CredentialProcess p;
  auto program = locate_command(*s.command, process_env("PATH"));
  if (!program) co_return unexpected(auth_failure(fmt::format("credential plugin '{}' was not found", *s.command)));
  p.argv.push_back(*program);
  p.argv.insert(p.argv.end(), s.args.begin(), s.args.end());
  for (const auto& e : s.env) p.env_set[e.name] = e.value;
  // Set after the configured variables, so an entry of the same name in the kubeconfig cannot
  // replace the request.
  p.env_set["KUBERNETES_EXEC_INFO"] = exec_info(s, cluster_info);
  p.env_remove = s.env_remove;
  p.stop_phrases = s.stop_phrases;
  p.time_limit = s.time_limit;
  auto out = co_await run_credential_process(p);
  if (!out) co_return unexpected(out.error());
  co_return parse_exec_credential(out->out, s.api_version);
}

std::optional<std::chrono::system_clock::time_point> parse_rfc3339(std::string_view t) {
  auto read = read_rfc3339(t);
  if (!read) return std::nullopt;
  // The cast brings the parsed instant to the resolution of the system clock, so it can be
  // compared with now().
  return std::chrono::time_point_cast<std::chrono::system_clock::duration>(read->instant());
}

}  // namespace tessaryn::kube
