/*
 * Answers the two update commands: one reports whether an update exists, the other installs it.
 * Both read their settings through updater_settings and ask the feed through check; the install
 * asks again instead of reusing an earlier answer. It then parses key and signature, hands an
 * InstallRequest to download_and_install and offers a restart. The update_installing flag in the
 * shared state admits one install at a time. Failures of the check and the install go through
 * redact_secrets before they are logged or returned.
 */
#include "updater/updater.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <mutex>

#include "app_context.hpp"
#include "base/cancellation.hpp"
#include "base/json_read.hpp"
#include "base/log_target.hpp"
#include "base/logging.hpp"
#include "base/timings.hpp"
#include "command/command_error.hpp"
#include "base/redact.hpp"
#include "platform/net/error.hpp"
#include "platform/net/url.hpp"
#include "platform/process/environment.hpp"
#include "state/app_state.hpp"
#include "updater/feed.hpp"
#include "updater/install.hpp"
#include "updater/transfer.hpp"
#include "zeltserver.hpp"

namespace tessaryn::updater {

namespace {
constexpr std::string_view kProxyTarget = "tessaryn::proxy";
// The body caps handed to fetch: 1 MiB for the feed and 4 MiB for the versions list.
constexpr std::size_t kFeedLimit = 1 << 20;
constexpr std::size_t kVersionsLimit = 4 << 20;

// A variable set to nothing counts as unset, so it cannot blank out a setting.
std::optional<std::string> env_text(const char* name) {
  auto v = process::environment_variable(name);
  if (!v || v->empty()) return std::nullopt;
  return v;
}

// An environment variable that may stand in for a built-in setting.
std::optional<std::string> test_override(const AppHandle& app, const char* name) {
  auto v = env_text(name);
  if (!v) return std::nullopt;
  // With TestSettings::None the variable changes nothing but the log, so the built-in endpoint,
  // key and versions address stay in force.
  if (app.test_settings == AppHandle::TestSettings::None) {
    logging::warn(log_target::kUpdater, "{} is ignored: only a test run takes it", name);
    return std::nullopt;
  }
  logging::warn(log_target::kUpdater, "{} replaces the built-in setting", name);
  return v;
}

std::optional<net::Endpoint> endpoint_for(const std::string& url) {
  auto parsed = net::parse_url(url);
  return parsed ? net::endpoint_of(*parsed) : std::nullopt;
}

// Sent with the feed request and the download. The versions list gets the User-Agent alone.
net::Headers identity_headers(const TessarynState& state) {
  return {{"Device-ID", state.device_id}, {"User-Agent", state.user_agent}};
}

// An address that gives no endpoint yields no proxy here. The error surfaces later, when
// transfer_target parses the same address.
std::optional<net::ProxySettings> proxy_for(const Invoke& inv, const std::string& url) {
  auto ep = endpoint_for(url);
  return ep ? updater_proxy(proxy_setting(*inv.app), *ep) : std::nullopt;
}

boost::asio::awaitable<Expected<std::optional<FeedUpdate>, std::string>> check(const Invoke& inv,
                                                                               const UpdaterSettings& s) {
  // Parsed before any request is made, because read_feed has nothing to compare the offer with
  // otherwise.
  auto running = parse_version(s.running_version);
  if (!running) co_return unexpected(fmt::format("the running version '{}' is no version", s.running_version));
  auto got = co_await fetch(s.endpoint, identity_headers(*inv.app->state), proxy_for(inv, s.endpoint), kFeedLimit);
  if (!got) co_return unexpected(got.error());
  co_return read_feed(got->status, got->body, *running);
}

// Called once an update has been found, so the answer is at least 1. Every failure on the way,
// such as a bad address, a failed request or an unreadable list, also gives 1, so that a missing
// count does not spoil the check itself.
boost::asio::awaitable<unsigned> versions_behind(const Invoke& inv, const UpdaterSettings& s) {
  auto running = parse_version(s.running_version);
  auto ep = endpoint_for(s.versions_url);
  if (!running || !ep) co_return 1;
  net::Headers headers;
  headers.push_back({"User-Agent", inv.app->state->user_agent});
  // This request uses system_service_proxy whatever the proxy setting says, unlike the feed
  // request, which goes through updater_proxy.
  auto got = co_await fetch(s.versions_url, std::move(headers), system_service_proxy(*ep), kVersionsLimit);
  if (!got) co_return 1;
  boost::system::error_code ec;
  json::value list = read_json(got->body, ec);
  auto count = ec ? std::nullopt : count_newer(list, *running);
  if (!count) co_return 1;
  if (*count == 0) {
    logging::warn(log_target::kUpdater, "versions_behind is 0 but an update was found; defaulting to 1");
    co_return 1;
  }
  co_return *count;
}

json::value optional_json(const std::optional<std::string>& v) { return v ? json::value(*v) : json::value(nullptr); }

// Waits for the answer of a message dialog without holding a worker.
boost::asio::awaitable<std::optional<std::string>> ask(AppHandle& app, AppHandle::MessageRequest request) {
  struct Pending {
    CancellationToken answered;
    std::mutex m;
    std::optional<std::string> label;
  };
  // Shared ownership lets the dialog callback and this coroutine finish in either order without
  // one using freed memory.
  auto pending = std::make_shared<Pending>();
  app.message_dialog(request, [pending](std::optional<std::string> label) {
    {
      std::lock_guard lk(pending->m);
      pending->label = std::move(label);
    }
    // The token serves as a "label is ready" signal, so it is cancelled after the label is stored;
    // the other way round the waiter could read an empty label. The lock is released first, so the
    // woken coroutine need not wait for it.
    pending->answered.cancel();
  });
  co_await pending->answered.wait();
  std::lock_guard lk(pending->m);
  co_return pending->label;
}
}  // namespace

UpdaterSettings updater_settings(const AppHandle& app) {
  AppContext ctx = app_context();
  UpdaterSettings s;
  // The first endpoint of the list is used and the rest are ignored. The overrides below come last
  // so that they win over the context.
  s.endpoint = ctx.updater_endpoints.empty() ? std::string() : ctx.updater_endpoints.front();
  s.pubkey = ctx.updater_pubkey;
  s.versions_url = ctx.versions_url;
  s.running_version = ctx.version;
  if (auto v = test_override(app, "TESSARYN_UPDATER_ENDPOINT")) s.endpoint = *v;
  if (auto v = test_override(app, "TESSARYN_UPDATER_PUBKEY")) s.pubkey = *v;
  if (auto v = test_override(app, "TESSARYN_VERSIONS_URL")) s.versions_url = *v;
  return s;
}

Expected<std::filesystem::path, std::string> update_target(const AppHandle& app) {
  // A run of this kind must name the file to replace. It gets an error instead of falling through
  // to the choices below, which could end at its own executable.
  if (app.test_settings == AppHandle::TestSettings::InvokeTool) {
    auto t = env_text("TESSARYN_UPDATE_TARGET");
    if (!t) return unexpected(std::string("TESSARYN_UPDATE_TARGET names no file to replace"));
    return std::filesystem::path(*t);
  }
  if (auto t = test_override(app, "TESSARYN_UPDATE_TARGET")) return std::filesystem::path(*t);
  // The AppImage runtime sets this to the path of the image file. The running executable lies
  // inside the mounted image, so it is not the file to replace.
  if (auto image = env_text("APPIMAGE")) return std::filesystem::path(*image);
  std::error_code ec;
  // The link is resolved to the real path, so the later rename replaces the executable itself.
  auto exe = std::filesystem::canonical("/proc/self/exe", ec);
  if (ec) return unexpected("could not find the running executable: " + ec.message());
  return exe;
}

// A manual setting that cannot be used does not fail the request: the reason is logged and the
// system proxy takes over.
std::optional<net::ProxySettings> updater_proxy(const ProxySetting& setting, const net::Endpoint& endpoint) {
  switch (setting.kind) {
    case ProxySetting::Kind::Disabled: return std::nullopt;
    case ProxySetting::Kind::System: return system_service_proxy(endpoint);
    case ProxySetting::Kind::Manual: break;
  }
  const std::string& text = setting.url;
  std::string reason;
  auto colon = text.find(':');
  // The first character that cannot belong to a scheme must be the colon itself. For
  // "my_proxy:8080" the search stops at "_" in position 2 while the colon is at 8, so there is no
  // scheme. The test for colon > 0 also guarantees that text[0] exists.
  bool has_scheme = colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(text[0])) &&
                    text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.") == colon;
  auto url = net::parse_url(text);
  // The first matching reason wins, and the order matters: url may be dereferenced only after the
  // test for an unparsed address.
  if (!has_scheme) reason = "relative URL without a base";
  else if (!url) reason = text.find("://") == std::string::npos ? "empty host" : "invalid URL";
  else if (url->host.empty()) reason = "empty host";
  else if (url->scheme != "http" && url->scheme != "https" && url->scheme != "socks5" && url->scheme != "socks5h")
    reason = fmt::format("unsupported scheme '{}'", url->scheme);
  if (reason.empty()) {
    try {
      // Parsing can still refuse text that passed the checks above; its message then becomes the
      // reason for falling back.
      return net::parse_proxy_url(text);
    } catch (const net::NetError& e) {
      reason = e.what();
    }
  }
  logging::warn(kProxyTarget, "invalid manual updater proxy '{}': {}", net::mask_userinfo(text), reason);
  return system_service_proxy(endpoint);
}

boost::asio::awaitable<void> cmd_check_for_updates(Invoke inv) {
  UpdaterSettings s = updater_settings(*inv.app);
  auto found = co_await check(inv, s);
  if (!found) {
    std::string text = redact_secrets(found.error());
    logging::error(log_target::kUpdater, "failed to get update: {}", text);
    inv.resolver.reject(command_error_to_json({0, "Failed to get update: " + text, true}));
    co_return;
  }
  // No update is a success: the caller gets null instead of an object.
  if (!*found) {
    inv.resolver.resolve(nullptr);
    co_return;
  }
  const FeedUpdate& u = **found;
  json::object out;
  out["version"] = u.version;
  out["date"] = optional_json(u.date);
  // Asked after the feed has offered something, so a client that is up to date sends no second
  // request. The reply waits for this count.
  out["versions_behind"] = co_await versions_behind(inv, s);
  out["notes"] = optional_json(u.notes);
  inv.resolver.resolve(std::move(out));
}

namespace {
// What start_update answers: a value to resolve with, or a rejection.
struct UpdateOutcome {
  // The defaults mean success with a null value, which install_update returns both when there is
  // nothing to install and when it has finished.
  bool resolved = true;
  json::value value;
};

// Takes one prefix for the reply and one for the log. The error is redacted once, before either
// use.
UpdateOutcome failed(std::string_view prefix, std::string_view log_prefix, const std::string& error) {
  std::string text = redact_secrets(error);
  logging::error(log_target::kUpdater, "{}: {}", log_prefix, text);
  return {false, command_error_to_json({0, fmt::format("{}: {}", prefix, text), true})};
}

boost::asio::awaitable<UpdateOutcome> install_update(const Invoke& inv) {
  auto state = inv.app->state;
  UpdaterSettings s = updater_settings(*inv.app);
  auto found = co_await check(inv, s);
  if (!found) co_return failed("Failed to get update", "failed to get update", found.error());
  if (!*found) co_return UpdateOutcome{};
  const FeedUpdate& u = **found;
  auto target = update_target(*inv.app);
  auto key = parse_minisign_key(s.pubkey);
  auto signature = parse_minisign_signature(u.signature);
  // Reports the first problem in the order target, key, signature. All three are settled before
  // the download, so an unusable key costs no transfer.
  std::string setup_error = !target ? target.error() : !key ? key.error() : !signature ? signature.error() : "";
  if (!setup_error.empty()) co_return failed("Failed to download update", "failed to download update", setup_error);

  InstallRequest request;
  request.url = u.url;
  request.headers = identity_headers(*state);
  request.proxy = proxy_for(inv, u.url);
  request.target = *target;
  request.key = *key;
  request.signature = *signature;
  request.version = u.version;
  // Progress goes to every window at most once per interval, and always for
  // the piece that completes the download.
  std::uint64_t received = 0;
  std::optional<std::chrono::steady_clock::time_point> last_sent;
  auto app = inv.app;
  // The counters are captured by reference. They live in this coroutine's frame, which stays alive
  // while the download is awaited, so the callback must not be kept beyond that.
  request.on_piece = [&received, &last_sent, app](std::size_t piece, std::optional<std::uint64_t> total) {
    received += piece;
    // Without a total there is no percentage to send, so the windows get no progress events for
    // such a download.
    if (!total) return;
    auto now = std::chrono::steady_clock::now();
    if (received < *total && last_sent && now - *last_sent < timings().update_progress_interval) return;
    last_sent = now;
    // 512 of 2048 bytes give 25.0. A total of zero is answered with 100 to avoid dividing by it,
    // and the cap covers a body longer than announced, which the installer refuses only at its
    // end.
    double percent =
        *total == 0 ? 100.0 : std::min(static_cast<double>(received) / static_cast<double>(*total) * 100.0, 100.0);
    app->emit_all("update-download-progress", percent);
  };
  auto installed = co_await download_and_install(std::move(request));
  if (!installed) co_return failed("Failed to download update", "failed to download update", installed.error());

  AppHandle::MessageRequest question;
  question.title = "Ready to Restart";
  question.message = "The installation was successful, do you want to restart the application now?";
  question.buttons = {"Yes", "No"};
  auto answer = co_await ask(*inv.app, std::move(question));
  // A dialog closed without a label compares unequal to "Yes", so it counts as a refusal.
  if (answer == "Yes") {
    // A failed restart is logged but the command still succeeds, because the new executable is
    // already in place.
    std::string error = inv.app->restart(*target);
    logging::error(log_target::kUpdater, "failed to restart: {}", error);
  }
  co_return UpdateOutcome{};
}
}  // namespace

boost::asio::awaitable<void> cmd_start_update(Invoke inv) {
  auto state = inv.app->state;
  // exchange reads and sets the flag in one step, so of two calls at the same moment just one sees
  // false and goes on.
  if (state->update_installing.exchange(true)) {
    inv.resolver.reject(command_error_to_json({0, "An update is already being installed.", false}));
    co_return;
  }
  // The flag is down before the answer leaves, so that a call made on the
  // answer is not refused.
  UpdateOutcome outcome;
  try {
    outcome = co_await install_update(inv);
  } catch (...) {
    // Without this an exception would leave the flag up and every later call would be refused. The
    // flag also stays up while the restart question is open, since install_update waits for that
    // answer.
    state->update_installing = false;
    throw;
  }
  state->update_installing = false;
  if (outcome.resolved) inv.resolver.resolve(std::move(outcome.value));
  else inv.resolver.reject(std::move(outcome.value));
}

}  // namespace tessaryn::updater
