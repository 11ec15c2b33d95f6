/*
 * Goes from a context name to its user and that user's exec plugin in the kubeconfig, and hands
 * the plugin's command, arguments and environment to the detection. The command answers with a
 * prompt built from the method found.
 */
#include "k8s/signin/detect.hpp"

#include "command/args.hpp"
#include "state/app_state.hpp"

namespace tessaryn {

ExecSpec exec_spec(const kube::ExecConfig& exec) {
  ExecSpec spec;
  spec.command = exec.command;
  if (exec.args) spec.args = *exec.args;
  if (exec.env)
    for (const auto& e : *exec.env) spec.env.emplace_back(e.name, e.value);
  return spec;
}

// Each missing link (context, user, exec section) ends in no method, which the command turns into
// null rather than an error. ctx and user come from resolved->document, so resolved has to outlive
// them.
std::optional<SignInMethod> sign_in_method_for_context(ConfigLocations& locations, std::string_view context) {
  auto resolved = resolve_context(locations, context);
  if (!resolved) return std::nullopt;
  const auto* ctx = kube::find_context(resolved->document, context);
  if (!ctx || !ctx->context || !ctx->context->user) return std::nullopt;
  const auto* user = kube::find_user(resolved->document, *ctx->context->user);
  if (!user || !user->user || !user->user->exec) return std::nullopt;
  return detect_sign_in_method(exec_spec(*user->user->exec));
}

boost::asio::awaitable<void> cmd_get_sign_in(Invoke inv) {
  auto context = arg<std::string>(inv, "context");
  auto method = sign_in_method_for_context(inv.app->state->config_locations, context);
  inv.resolver.resolve(method ? sign_in_prompt(*method, context) : json::value(nullptr));
  co_return;
}

}  // namespace tessaryn
