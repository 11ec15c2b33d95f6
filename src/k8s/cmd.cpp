#include "k8s/cmd.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <fmt/format.h>

#include "command/args.hpp"
#include "platform/process/process.hpp"
#include "state.hpp"

namespace tessaryn {

std::optional<std::string> find_in_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  return process::search_path(name, path, [](const std::string& candidate) {
    struct stat st{};
    return ::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  });
}

std::string find_program(const std::string& name) {
  if (auto p = find_in_path(name)) return *p;
  std::uint16_t code = name == "kubectl" ? kCodeKubectlNotFound : name == "helm" ? kCodeHelmNotFound : 404;
  throw CommandFailure({code, fmt::format("Could not find '{}' binary on your system PATH.", name), false});
}

void cmd_cancel_operation(Invoke& inv) {
  auto id = arg<std::string>(inv, "id");
  {
    auto ops = inv.app->state->cancellable_operations.lock("could not lock cancellable_operations");
    if (auto it = ops->find(id); it != ops->end()) it->second.cancel();
  }
  inv.resolver.resolve(nullptr);
}

}  // namespace tessaryn
