#pragma once
// A panic is an unrecoverable failure of one operation (a broken invariant, an
// unusable lock). It is reported through the installed hook and then thrown as
// Panic, which the task boundary catches so that the call is still answered.
#include <functional>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>

namespace tessaryn {

struct PanicInfo {
  std::string message;
  std::optional<std::source_location> location;  // empty: where it happened is not known
  bool can_unwind = true;
  bool force_no_backtrace = false;
};

class Panic : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using PanicHook = std::function<void(const PanicInfo&)>;

// Installs the process's panic hook (done once at start-up).
void set_panic_hook(PanicHook hook);

// Reports through the hook, then throws Panic with the message.
[[noreturn]] void panic(std::string message,
                        std::source_location loc = std::source_location::current());

}  // namespace tessaryn
