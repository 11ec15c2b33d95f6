/*
 * Gets a token for a kubeconfig auth provider entry, picked by the provider's name. The oidc path
 * only checks the expiry inside the configured token; the gcp path returns a cached token or runs
 * a helper command through run_credential_process and picks the token out of its JSON with
 * json_path_text. Nothing is written back to the configuration, so each call decides afresh from
 * the entry and the clock.
 */
#include "platform/kube/auth_provider.hpp"

#include <fmt/format.h>

#include "base/codec.hpp"
#include "base/json_read.hpp"

namespace tessaryn::kube {

namespace {
// A key that is present but empty is skipped like a missing one, so callers fall back to their
// defaults with value_or.
std::optional<std::string> config_value(const AuthProviderConfig& p, std::string_view key) {
  for (const auto& [k, v] : p.config)
    if (k == key && !v.empty()) return v;
  return std::nullopt;
}

// Maps the URL alphabet to the standard one and restores the "=" padding that tokens leave out: 6
// characters get two, 7 get one.
std::optional<std::string> base64url_decode(std::string_view in) {
  std::string s(in);
  for (auto& c : s) {
    if (c == '-') c = '+';
    else if (c == '_') c = '/';
  }
  while (s.size() % 4) s += '=';
  return base64_decode(s);
}

// No expiry counts as not expired; the instant of expiry itself already counts as expired.
bool expired(const std::optional<std::chrono::system_clock::time_point>& at) {
  return at && std::chrono::system_clock::now() >= *at;
}

// Splits on whitespace only, with no quoting: "  a 'b c' " gives a, 'b and c'.
std::vector<std::string> fields(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    size_t j = i;
    while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j]))) ++j;
    if (j > i) out.emplace_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

boost::asio::awaitable<Expected<IssuedCredential, FailurePtr>> oidc_token(const AuthProviderConfig& p) {
  auto token = config_value(p, "id-token");
  if (!token) co_return unexpected(auth_failure("the oidc auth provider has no id-token; sign in again"));
  IssuedCredential c;
  c.token = *token;
  // A token whose expiry cannot be read passes the check below and is issued without one.
  c.expiry = jwt_expiry(*token);
  if (expired(c.expiry)) co_return unexpected(auth_failure("the id-token of the oidc auth provider has expired; sign in again"));
  co_return c;
}

boost::asio::awaitable<Expected<IssuedCredential, FailurePtr>> gcp_token(const AuthProviderConfig& p) {
  auto cached = config_value(p, "access-token");
  std::optional<std::chrono::system_clock::time_point> cached_expiry;
  if (auto e = config_value(p, "expiry")) cached_expiry = parse_rfc3339(*e);
  // The cache is used at once only with an expiry known to lie ahead. With no readable expiry the
  // command is preferred, and the cached token serves only when there is no cmd-path.
  if (cached && cached_expiry && !expired(cached_expiry)) co_return IssuedCredential{*cached, {}, {}, cached_expiry};

  auto cmd = config_value(p, "cmd-path");
  if (!cmd) {
    if (cached && !cached_expiry) co_return IssuedCredential{*cached, {}, {}, std::nullopt};
    co_return unexpected(auth_failure("the gcp auth provider has no valid access-token and no cmd-path"));
  }
  auto program = locate_command(*cmd, process_env("PATH"));
  if (!program) co_return unexpected(auth_failure(fmt::format("the gcp auth provider's command '{}' was not found", *cmd)));
  CredentialProcess run;
  run.argv.push_back(*program);
  for (auto& a : fields(config_value(p, "cmd-args").value_or(""))) run.argv.push_back(std::move(a));
  auto out = co_await run_credential_process(run);
  if (!out) co_return unexpected(out.error());
  boost::system::error_code ec;
  json::value v = read_json(out->out, ec);
  if (ec) co_return unexpected(auth_failure(fmt::format("the output of '{}' is not JSON: {}", *cmd, ec.message())));
  auto token = json_path_text(v, config_value(p, "token-key").value_or("{.access_token}"));
  if (!token || token->empty())
    co_return unexpected(auth_failure(fmt::format("the output of '{}' holds no access token", *cmd)));
  IssuedCredential c;
  c.token = *token;
  // A missing or unreadable expiry does not fail the call; the token is then issued without one.
  if (auto e = json_path_text(v, config_value(p, "expiry-key").value_or("{.token_expiry}"))) c.expiry = parse_rfc3339(*e);
  co_return c;
}
}  // namespace

std::optional<std::chrono::system_clock::time_point> jwt_expiry(std::string_view token) {
  auto first = token.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  // The payload is the part between the first two dots, so a text with fewer than two dots is no
  // token here.
  auto second = token.find('.', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  auto payload = base64url_decode(token.substr(first + 1, second - first - 1));
  if (!payload) return std::nullopt;
  boost::system::error_code ec;
  json::value v = read_json(*payload, ec);
  if (ec || !v.is_object()) return std::nullopt;
  const json::value* exp = v.get_object().if_contains("exp");
  if (!exp || !exp->is_number()) return std::nullopt;
  return std::chrono::system_clock::time_point(std::chrono::seconds(static_cast<long long>(exp->to_number<double>())));
}

// For "{.credential.access_token}" the braces go first, then the loop looks up "credential" and,
// inside it, "access_token". Every step needs a leading dot and an object to look in; brackets are
// not special and stay part of the key. An empty path selects the whole document.
std::optional<std::string> json_path_text(const json::value& v, std::string_view path) {
  if (path.size() >= 2 && path.front() == '{' && path.back() == '}') path = path.substr(1, path.size() - 2);
  const json::value* at = &v;
  size_t i = 0;
  while (i < path.size()) {
    if (path[i] != '.') return std::nullopt;
    size_t j = path.find('.', i + 1);
    std::string_view key = path.substr(i + 1, j == std::string_view::npos ? std::string_view::npos : j - i - 1);
    if (!at->is_object()) return std::nullopt;
    at = at->get_object().if_contains(key);
    if (!at) return std::nullopt;
    if (j == std::string_view::npos) break;
    i = j;
  }
  if (at->is_string()) return std::string(at->get_string());
  if (at->is_null()) return std::nullopt;
  // Other kinds become their JSON text, so the number 17 gives "17".
  return json::serialize(*at);
}

boost::asio::awaitable<Expected<IssuedCredential, FailurePtr>> auth_provider_token(const AuthProviderConfig& provider) {
  if (provider.name == "oidc") co_return co_await oidc_token(provider);
  if (provider.name == "gcp") co_return co_await gcp_token(provider);
  co_return unexpected(auth_failure(fmt::format("the auth provider '{}' is not supported", provider.name)));
}

}  // namespace tessaryn::kube
