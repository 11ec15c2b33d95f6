/*
 * Turns the UI's Helm commands into runs of the helm program. Each handler reads its arguments and
 * builds an argument list in which the positional words cannot pass for options. Rollback,
 * uninstall and the version list go through run_helm and use the text it returns, while an upgrade
 * goes through run_upgrade, which can be cancelled by its id and reports an Outcome. Failures
 * leave the handlers as CommandFailure; the resolver is reached only with a result, and a
 * cancelled upgrade counts as one.
 */
#include "k8s/helm.hpp"

#include <fmt/format.h>

#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cctype>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/logging.hpp"
#include "base/text.hpp"
#include "base/timings.hpp"
#include "command/args.hpp"
#include "command/command_error.hpp"
#include "k8s/cli_names.hpp"
#include "k8s/cmd.hpp"
#include "k8s/helm_chart_versions.hpp"
#include "k8s/helm_values_file.hpp"
#include "base/redact.hpp"
#include "platform/process/async_io.hpp"

namespace tessaryn {

namespace asio = boost::asio;

namespace {
constexpr std::string_view kHelmTarget = "tessaryn::k8s::helm";


// A value that sits where helm expects a positional word; one that is not of
// that word's form could be read as an option.
void check_word(std::string_view field, const std::string& value, bool fits) {
  if (!fits) throw CommandFailure({400, fmt::format("Invalid {} '{}'", field, value), false});
}

void check_release_name(const std::string& name) { check_word("release name", name, is_helm_release_name(name)); }

// Only an empty text and a leading '-' are refused, because helm accepts several forms here:
// "repo/name", a path or a URL.
void check_chart(const std::string& chart) { check_word("chart", chart, !chart.empty() && chart[0] != '-'); }

// The parameters are taken by value so that the coroutine's frame owns them, and the shared
// pointer keeps the state alive while helm runs.
asio::awaitable<std::string> run_helm(std::shared_ptr<TessarynState> state, std::string context,
                                      std::vector<std::string> args) {
  CliInvocation cli{"helm", "--kube-context", std::move(context), std::move(args)};
  co_return co_await run_cli(*state, std::move(cli));
}

// Log records of coroutines are written here: g++ 12 cannot take a format
// text inside a coroutine body.
void log_without_force_conflicts(const std::string& version, const std::string& release) {
  logging::info(kHelmTarget, "helm {} has no --force-conflicts; upgrading release '{}' without it", version, release);
}

void log_upgrade_end(const std::string& release, const std::string& outcome, const std::string& out,
                     const std::string& err) {
  logging::info(kHelmTarget, "helm upgrade of release '{}' exited with {}: {}\n{}", release, outcome, out, err);
}

// The major version in "v3.21.4+g0e5b0d4", or none.
std::optional<int> major_version(std::string_view text) {
  text = trim_unicode(text);
  // The digit must follow the 'v' directly, so a warning or any other text printed first gives
  // none instead of a wrong number.
  if (text.size() < 2 || text[0] != 'v' || !std::isdigit(static_cast<unsigned char>(text[1]))) return std::nullopt;
  int major = 0;
  // Stops at the first non-digit, so "v3.21.4" gives 3. The bound on major ends the loop before
  // the int can overflow: the largest possible result is 999 * 10 + 9 = 9999.
  for (std::size_t i = 1; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && major < 1000; ++i)
    major = major * 10 + (text[i] - '0');
  return major;
}

// The command lines; the runner adds "--kube-context" and the context. (Built
// outside the coroutines: g++ 12 miscompiles braced lists of literals there.)
std::vector<std::string> version_probe_args() { return {"version", "--short"}; }

std::vector<std::string> upgrade_args(const std::string& name, const std::string& chart,
                                      const std::string& chart_version, const std::string& values_file,
                                      const std::string& ns, bool force_conflicts) {
  // With --reset-values helm starts from the chart's own defaults and applies the file to them, so
  // values set by an earlier revision and absent from the file do not survive.
  std::vector<std::string> args{"upgrade", name, chart, "--version", chart_version, "-f", values_file,
                                "-n", ns, "--reset-values"};
  if (force_conflicts) args.emplace_back("--force-conflicts");
  return args;
}

std::vector<std::string> rollback_args(const std::string& ns, const std::string& name, std::uint32_t revision) {
  // The revision is unsigned, so its text cannot begin with '-'. Helm reads 0 as the previous
  // revision.
  return {"rollback", "-n", ns, name, std::to_string(revision)};
}

std::vector<std::string> uninstall_args(const std::string& ns, const std::string& name) {
  return {"uninstall", "-n", ns, name};
}

// The leading "/" keeps the search term from ever reading as an option.
std::vector<std::string> search_args(const std::string& chart_name) {
  return {"search", "repo", "/" + chart_name, "--versions", "-o", "json"};
}

// helm 3 has no --force-conflicts (its merge knows no field managers) and
// refuses it; helm 4 and later take it. When the version cannot be told, the
// option is passed and helm's own error explains.
asio::awaitable<bool> takes_force_conflicts(std::shared_ptr<TessarynState> state, const std::string& context,
                                            const std::string& release) {
  std::string printed;
  bool failed = false;
  try {
    printed = co_await run_helm(std::move(state), context, version_probe_args());
  } catch (const CommandFailure& f) {
    // Without a helm program the upgrade could not start either, so this failure goes to the
    // caller at once. Other failures only leave the version unknown.
    if (f.error.code == kCodeHelmNotFound) throw;
    failed = true;
  }
  if (failed) co_return true;
  auto major = major_version(printed);
  // "v3.21.4" gives 3 and leads to false; "v4.0.0" and unreadable text both lead to true.
  if (!major || *major >= 4) co_return true;
  log_without_force_conflicts(std::string(trim_unicode(printed)), release);
  co_return false;
}

// An empty result means the upgrade failed, and only then does the error carry anything.
struct Outcome {
  std::optional<std::string> result;  // "completed" or "cancelled"
  CommandError error;
};

// Starts helm and waits for it to exit or be cancelled under the id. The reference parameters must
// outlive every suspension, which holds because the calling handler keeps them in its own frame
// while it awaits this coroutine.
asio::awaitable<Outcome> run_upgrade(std::shared_ptr<TessarynState> state, const std::string& id,
                                     const std::string& context, const std::string& release,
                                     std::vector<std::string> args) {
  auto ex = co_await asio::this_coro::executor;
  co_await process::environment_settled();
  auto child = spawn_cli(*state, CliInvocation{"helm", "--kube-context", context, std::move(args)});
  CliOutput output(ex, child);
  // The callback holds the release name by reference, which stays valid since the policy is used
  // only during the wait below.
  StopPolicy stop{timings().helm_upgrade_stop_grace, [&release] {
                    logging::warn(kHelmTarget, "helm upgrade of release '{}' did not stop after SIGTERM, killing it",
                                  release);
                  }};
  CancellableEnd end;
  try {
    end = co_await wait_cancellable(*state, id, child, stop);
  } catch (const std::exception& e) {
    log_upgrade_end(release, e.what(), "", "");
    // No exit status exists here, so the exception's text becomes the error.
    co_return Outcome{std::nullopt, {0, fmt::format("helm upgrade error: {}", e.what()), false}};
  }
  // A cancellation can arrive when helm is already finishing: if it still exited successfully the
  // release has changed, and the answer is "completed". Any other end after a cancellation,
  // including one without a status, is "cancelled" and not an error. The output is not collected
  // on this path.
  if (end.cancelled) co_return Outcome{end.status && end.status->success() ? "completed" : "cancelled", {}};
  auto texts = co_await output.collect();
  std::string out_text(trim_unicode(texts.out));
  std::string err_text(trim_unicode(texts.err));
  // Chart notes may print passwords.
  log_upgrade_end(release, end.status->text(), redact_secrets(out_text), redact_secrets(err_text));
  if (end.status->success()) co_return Outcome{"completed", {}};
  // Helm's own error text is preferred. The exit code is named only when stderr is blank after
  // trimming, as in "helm upgrade exited with code 1".
  if (!err_text.empty()) co_return Outcome{std::nullopt, {0, std::move(err_text), false}};
  // A process ended by a signal has no exit code of its own, so 0 is reported for it.
  int code = end.status->signaled ? 0 : end.status->code;
  co_return Outcome{std::nullopt, {0, fmt::format("helm upgrade exited with code {}", code), false}};
}
}  // namespace

bool is_helm_release_name(std::string_view name) { return name.size() <= 53 && is_dns1123_subdomain(name); }

asio::awaitable<void> cmd_upgrade_helm_release(Invoke inv) {
  auto id = arg<std::string>(inv, "id");
  auto context = arg<std::string>(inv, "context");
  auto ns = arg<std::string>(inv, "namespace");
  auto name = arg<std::string>(inv, "name");
  auto chart = arg<std::string>(inv, "repoChart");
  auto chart_version = arg<std::string>(inv, "chartVersion");
  auto values = arg<std::string>(inv, "values");
  auto force = arg<bool>(inv, "force");
  // Both checks come before the version probe and before the values are written, so a refused
  // request starts no process and leaves no file.
  check_release_name(name);
  check_chart(chart);
  auto state = inv.app->state;
  // The short circuit saves the extra helm run when force is not set.
  bool force_conflicts = force && co_await takes_force_conflicts(state, context, name);
  Outcome outcome;
  {
    // The file object must stay in scope until run_upgrade returns, because helm is given only its
    // path and reads it after starting.
    auto file = ValuesFile::write(values);
    auto args = upgrade_args(name, chart, chart_version, file.path(), ns, force_conflicts);
    outcome = co_await run_upgrade(state, id, context, name, std::move(args));
  }  // the values file is gone before the answer
  // An exception thrown inside the block would also remove the file, as the object's scope ends
  // either way.
  if (!outcome.result) throw CommandFailure(std::move(outcome.error));
  inv.resolver.resolve(json::string(*outcome.result));
}

asio::awaitable<void> cmd_rollback_helm_release(Invoke inv) {
  auto context = arg<std::string>(inv, "context");
  auto ns = arg<std::string>(inv, "namespace");
  auto name = arg<std::string>(inv, "name");
  auto revision = arg<std::uint32_t>(inv, "revision");
  check_release_name(name);
  auto out = co_await run_helm(inv.app->state, context, rollback_args(ns, name, revision));
  inv.resolver.resolve(json::string(out));
}

asio::awaitable<void> cmd_uninstall_helm_release(Invoke inv) {
  auto context = arg<std::string>(inv, "context");
  auto ns = arg<std::string>(inv, "namespace");
  auto name = arg<std::string>(inv, "name");
  check_release_name(name);
  auto out = co_await run_helm(inv.app->state, context, uninstall_args(ns, name));
  inv.resolver.resolve(json::string(out));
}

asio::awaitable<void> cmd_list_chart_versions(Invoke inv) {
  auto context = arg<std::string>(inv, "context");
  auto chart_name = arg<std::string>(inv, "chartName");
  auto out = co_await run_helm(inv.app->state, context, search_args(chart_name));
  // Helm's search matches more loosely than by exact chart name, so a search for "/nginx" may also
  // list "repo/nginx-extra"; the reader drops such entries.
  auto versions = read_chart_versions(out, chart_name);
  if (!versions) throw CommandFailure(std::move(versions.error()));
  inv.resolver.resolve(std::move(*versions));
}

}  // namespace tessaryn
