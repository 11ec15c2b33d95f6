#include "observability.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <exception>
#include <future>
#include <mutex>
#include <thread>

#include "base/timings.hpp"
#include "platform/process/environment.hpp"

namespace tessaryn {

namespace {
std::mutex sender_mutex;
PanicReportSender& sender_cell() {
  static PanicReportSender s;
  return s;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}
}  // namespace

std::string crash_description(const PanicInfo& info) {
  return fmt::format("panicked at {}:{}:{} (can unwind: {}, backtrace suppressed: {})", info.location.file_name(),
                     info.location.line(), info.location.column(), info.can_unwind, info.force_no_backtrace);
}

void set_panic_report_sender(PanicReportSender sender) {
  std::lock_guard lk(sender_mutex);
  sender_cell() = std::move(sender);
}

void report_panic(const PanicInfo& info) {
  std::string description = crash_description(info);
  logging::error("tessaryn::observability", "\nPanicked: {}", description);
  PanicReportSender sender;
  {
    std::lock_guard lk(sender_mutex);
    sender = sender_cell();
  }
  if (!sender) return;
  try {
    // The reporter runs on a thread of its own; past the limit the crashing
    // thread goes on without it, and the reporter ends whenever it ends.
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread([sender, description, done = std::move(done)]() mutable {
      try {
        sender(description);
      } catch (...) {
      }
      done.set_value();
    }).detach();
    finished.wait_for(timings().crash_report_limit);
  } catch (...) {
  }
}

void install_crash_hook() {
  set_panic_hook(report_panic);
  std::set_terminate([] {
    std::string what = "terminate called";
    if (auto e = std::current_exception()) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& ex) {
        what = ex.what();
      } catch (...) {
      }
    }
    PanicInfo info{what, std::source_location::current(), false, false};
    report_panic(info);
    std::abort();
  });
}

logging::Level parse_log_level(const char* value) {
  using L = logging::Level;
  if (!value) return L::Info;
  std::string_view v(value);
  if (iequals(v, "off")) return L::Off;
  if (iequals(v, "error")) return L::Error;
  if (iequals(v, "warn")) return L::Warn;
  if (iequals(v, "info")) return L::Info;
  if (iequals(v, "debug")) return L::Debug;
  if (iequals(v, "trace")) return L::Trace;
  return L::Info;
}

logging::Level log_level_from_env() {
  auto value = process::environment_variable("TESSARYN_LOG");
  return parse_log_level(value ? value->c_str() : nullptr);
}

}  // namespace tessaryn
