/*
 * Keeps one process-wide environment behind a mutex and hands it out as shared, immutable
 * snapshots. An import runs on a detached thread: it computes the next map from the current one
 * without the lock, installs it under the lock, then wakes the blocked readers and runs the queued
 * callbacks. Readers on other threads block until that moment or the deadline. One import runs at
 * a time, and a thread-local flag lets code on the import thread read without waiting for itself.
 */
#include "platform/process/environment.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

extern char** environ;

namespace tessaryn::process {

namespace {
struct Current {
  std::mutex mutex;
  std::condition_variable landed;
  // environ is read once, on the first call of current(); a later setenv does not show up here by
  // itself.
  EnvironmentSnapshot snapshot = std::make_shared<const Environment>(process_environment());
  bool importing = false;
  std::chrono::steady_clock::time_point import_deadline;
  std::vector<std::function<void()>> waiting;  // run when the import lands
};

// Never destroyed: an import thread may still run while the process exits.
Current& current() {
  static Current* c = new Current;
  return *c;
}

thread_local bool on_import_thread = false;
}  // namespace

Environment process_environment() {
  Environment out;
  for (char** e = environ; e && *e; ++e) {
    std::string_view kv(*e);
    auto eq = kv.find('=');
    // An entry without '=' or with an empty name is skipped; "A=b=c" splits at the first '=' into
    // A and "b=c".
    if (eq == std::string_view::npos || eq == 0) continue;
    out.emplace(std::string(kv.substr(0, eq)), std::string(kv.substr(eq + 1)));
  }
  return out;
}

EnvironmentSnapshot environment_snapshot() {
  auto& c = current();
  std::unique_lock lock(c.mutex);
  if (c.importing && !on_import_thread) c.landed.wait_until(lock, c.import_deadline, [&] { return !c.importing; });
  return c.snapshot;
}

bool environment_import_pending() {
  auto& c = current();
  std::lock_guard lock(c.mutex);
  return c.importing;
}

std::optional<std::chrono::steady_clock::time_point> on_environment_landed(std::function<void()> landed) {
  auto& c = current();
  std::lock_guard lock(c.mutex);
  // This test and the push share the lock that the landing import takes, so a callback is either
  // queued before the queue is emptied or refused, and none is left behind.
  if (!c.importing || on_import_thread) return std::nullopt;
  c.waiting.push_back(std::move(landed));
  return c.import_deadline;
}

bool begin_environment_import(std::function<Environment(const Environment& current)> produce,
                              std::function<void()> landed, std::chrono::milliseconds bound) {
  auto& c = current();
  EnvironmentSnapshot base;
  {
    std::lock_guard lock(c.mutex);
    if (c.importing) return false;
    c.importing = true;
    c.import_deadline = std::chrono::steady_clock::now() + bound;
    base = c.snapshot;
  }
  std::thread([base = std::move(base), produce = std::move(produce), landed = std::move(landed)] {
    on_import_thread = true;
    auto& c = current();
    std::optional<Environment> next;
    try {
      next = produce(*base);
    } catch (...) {
      // The snapshot stays as it was; the readers must not wait for it any longer.
    }
    std::vector<std::function<void()>> waiting;
    {
      std::lock_guard lock(c.mutex);
      if (next) c.snapshot = std::make_shared<const Environment>(std::move(*next));
      c.importing = false;
      // The queue is taken under the lock but run after it, so a callback may read the environment
      // again without locking the mutex twice.
      waiting.swap(c.waiting);
    }
    c.landed.notify_all();
    for (auto& w : waiting) w();
    if (landed) landed();
  }).detach();
  return true;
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
