#pragma once
// The environment that child processes start with. It is an immutable
// snapshot, replaced as a whole under a lock: a reader keeps the snapshot it
// took while a newer one is installed. The process's own environment is read
// when the first snapshot is taken.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tessaryn::process {

using Environment = std::map<std::string, std::string, std::less<>>;
using EnvironmentSnapshot = std::shared_ptr<const Environment>;

// The current snapshot.
EnvironmentSnapshot environment_snapshot();
// Installs a new snapshot.
void replace_environment(Environment vars);
// One variable of the current snapshot; nullopt when it is unset.
std::optional<std::string> environment_variable(std::string_view name);
// One variable of a snapshot.
std::optional<std::string> variable(const Environment& env, std::string_view name);

// The process's environment as it is now (what the first snapshot holds).
Environment process_environment();

}  // namespace tessaryn::process
