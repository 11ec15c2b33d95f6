#include "k8s/cmd.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <fmt/format.h>

#include "command/args.hpp"
#include "state.hpp"

namespace tessaryn {

std::optional<std::string> find_in_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view p(path);
  size_t i = 0;
  for (;;) {
    size_t j = p.find(':', i);
    auto dir = p.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
    if (!dir.empty() && dir[0] == '/') {
      std::string candidate(dir);
      if (candidate.back() != '/') candidate += '/';
      candidate += name;
      struct stat st{};
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return candidate;
    }
    if (j == std::string_view::npos) break;
    i = j + 1;
  }
  return std::nullopt;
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
