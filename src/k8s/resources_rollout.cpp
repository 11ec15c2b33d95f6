// The rollout commands of the resources module, both one kubectl run each.
#include <algorithm>

#include <fmt/format.h>

#include "command/args.hpp"
#include "k8s/cli_names.hpp"
#include "k8s/cmd.hpp"
#include "k8s/resources.hpp"

namespace tessaryn {

namespace {
// Kinds are ASCII; anything else fails the kind check after this.
std::string ascii_lower(std::string s) {
  // Only A to Z change: 'D' is 68 and becomes 100, 'd'. Other bytes pass through as they are,
  // whatever the locale.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  return s;
}
}  // namespace

// The kind is lower-cased before its check because a DNS-1035 label has no capitals: Deployment
// with the name web ends up as the single argument deployment/web.
boost::asio::awaitable<void> cmd_rollout_undo(Invoke inv) {
  auto context = arg<std::string>(inv, "context");
  auto kind = ascii_lower(arg<std::string>(inv, "kind"));
  auto name = arg<std::string>(inv, "name");
  auto ns = arg<std::string>(inv, "namespace");
  auto revision = arg<std::uint32_t>(inv, "revision");
  require_dns1035_label("kind", kind);
  require_dns1123_subdomain("name", name);
  // Built only after both checks. Neither DNS form allows a slash or a leading dash, so the joined
  // target has exactly one slash. kubectl reads revision 0 as the previous revision.
  CliInvocation cli{"kubectl", "--context", context,
                    {"rollout", "undo", "-n", ns, fmt::format("{}/{}", kind, name), "--to-revision",
                     std::to_string(revision)}};
  auto out = co_await run_cli(*inv.app->state, std::move(cli));
  inv.resolver.resolve(json::string(out));
}

boost::asio::awaitable<void> cmd_argo_rollout_promote(Invoke inv) {
  auto context = arg<std::string>(inv, "context");
  auto ns = arg<std::string>(inv, "namespace");
  auto name = arg<std::string>(inv, "name");
  require_dns1123_subdomain("name", name);
  // The name is an argument of its own here, so the check above also keeps it from being read as a
  // flag.
  CliInvocation cli{"kubectl", "--context", context, {"argo", "rollouts", "-n", ns, "promote", name}};
  co_await run_cli(*inv.app->state, std::move(cli));
  inv.resolver.resolve(nullptr);
}

}  // namespace tessaryn
