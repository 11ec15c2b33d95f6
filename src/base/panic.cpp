/*
 * Keeps one process-wide hook behind a mutex and runs it on the panicking thread before the throw.
 */
#include "base/panic.hpp"

#include <memory>
#include <mutex>

namespace tessaryn {

namespace {
std::mutex hook_mutex;
std::shared_ptr<const PanicHook>& hook_cell() {
  static std::shared_ptr<const PanicHook> cell;
  return cell;
}
}  // namespace

void set_panic_hook(PanicHook hook) {
  std::lock_guard lk(hook_mutex);
  hook_cell() = std::make_shared<const PanicHook>(std::move(hook));
}

void panic(std::string message, std::source_location loc) {
  std::shared_ptr<const PanicHook> hook;
  {
    std::lock_guard lk(hook_mutex);
    // The copy keeps the hook alive while it runs unlocked, so it may itself call set_panic_hook.
    hook = hook_cell();
  }
  if (hook && *hook) (*hook)(PanicInfo{message, loc});
  throw Panic(std::move(message));
}

}  // namespace tessaryn
