#include "platform/process/environment.hpp"

#include <mutex>

extern char** environ;

namespace tessaryn::process {

namespace {
struct Current {
  std::mutex mutex;
  EnvironmentSnapshot snapshot = std::make_shared<const Environment>(process_environment());
};

Current& current() {
  static Current c;
  return c;
}
}  // namespace

Environment process_environment() {
  Environment out;
  for (char** e = environ; e && *e; ++e) {
    std::string_view kv(*e);
    auto eq = kv.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    out.emplace(std::string(kv.substr(0, eq)), std::string(kv.substr(eq + 1)));
  }
  return out;
}

EnvironmentSnapshot environment_snapshot() {
  auto& c = current();
  std::lock_guard lock(c.mutex);
  return c.snapshot;
}

void replace_environment(Environment vars) {
  auto next = std::make_shared<const Environment>(std::move(vars));
  auto& c = current();
  std::lock_guard lock(c.mutex);
  c.snapshot.swap(next);
  // The old snapshot is released after the lock, by whoever holds it last.
}

std::optional<std::string> variable(const Environment& env, std::string_view name) {
  if (auto it = env.find(name); it != env.end()) return it->second;
  return std::nullopt;
}

std::optional<std::string> environment_variable(std::string_view name) { return variable(*environment_snapshot(), name); }

}  // namespace tessaryn::process
