#pragma once
// The environment that child processes start with. It is an immutable
// snapshot, replaced as a whole under a lock: a reader keeps the snapshot it
// took while a newer one is installed. The process's own environment is read
// when the first snapshot is taken.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tessaryn::process {

using Environment = std::map<std::string, std::string, std::less<>>;
using EnvironmentSnapshot = std::shared_ptr<const Environment>;

// The current snapshot. While an import is under way, a reader on another
// thread waits for it to land (at most the import's bound).
EnvironmentSnapshot environment_snapshot();
// Installs a new snapshot.
void replace_environment(Environment vars);
// One variable of the current snapshot; nullopt when it is unset.
std::optional<std::string> environment_variable(std::string_view name);
// One variable of a snapshot.
std::optional<std::string> variable(const Environment& env, std::string_view name);

// Fills the snapshot off the caller's thread: `produce` runs on a thread of its
// own with the current snapshot and returns the next one, which is installed;
// then `landed` runs there. Readers elsewhere wait for it meanwhile, for at
// most `bound`, then go on with the snapshot they find; readers on the import
// thread itself never wait. Returns false, running nothing, when an import is
// already under way.
bool begin_environment_import(std::function<Environment(const Environment& current)> produce,
                              std::function<void()> landed, std::chrono::milliseconds bound);
// True while an import is under way.
bool environment_import_pending();
// While an import is under way: its deadline; `landed` then runs once, on the
// import's thread, when the import lands. Otherwise nullopt, and `landed` is
// dropped.
std::optional<std::chrono::steady_clock::time_point> on_environment_landed(std::function<void()> landed);

// The process's environment as it is now (what the first snapshot holds).
Environment process_environment();

}  // namespace tessaryn::process
