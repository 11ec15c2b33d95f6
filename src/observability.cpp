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

std::string_view source_tree_path(std::string_view file) {
  // Compilers record the path they were given: absolute, or relative to the
  // build directory. Only the part from the source tree's top level is kept:
  // from the last top-level name, or the one it lies in ("tests/tools/").
  constexpr std::string_view tops[] = {"src", "tests", "tools", "bench"};
  auto top = [&](std::string_view segment) {
    for (auto t : tops)
      if (segment == t) return true;
    return false;
  };
  std::size_t found = std::string_view::npos;  // start of the chosen top-level segment
  std::size_t after = std::string_view::npos;  // start of the segment after the last top-level one
  for (std::size_t from = 0, i = 0; i < file.size(); ++i) {
    if (file[i] != '/') continue;
    if (top(file.substr(from, i - from))) {
      if (from != after) found = from;
      after = i + 1;
    }
    from = i + 1;
  }
  if (found != std::string_view::npos) return file.substr(found);
  std::size_t slash = file.rfind('/');
  return slash == std::string_view::npos ? file : file.substr(slash + 1);
}

std::string crash_description(const PanicInfo& info) {
  std::string where = "location unknown";
  if (const auto& l = info.location)
    where = fmt::format("{}:{}:{}", source_tree_path(l->file_name()), l->line(), l->column());
  return fmt::format("panicked at {} (can unwind: {}, backtrace suppressed: {})", where, info.can_unwind,
                     info.force_no_backtrace);
}

void set_panic_report_sender(PanicReportSender sender) {
  std::lock_guard lk(sender_mutex);
  sender_cell() = std::move(sender);
}

void report_panic(const PanicInfo& info) {
  std::string description = crash_description(info);
  logging::error("tessaryn::observability", "Panicked: {}", description);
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
    if (auto info = terminate_panic_info(std::current_exception())) report_panic(*info);
    std::abort();
  });
}

std::optional<PanicInfo> terminate_panic_info(std::exception_ptr in_flight) {
  std::string what = "terminate called";
  if (in_flight) {
    try {
      std::rethrow_exception(in_flight);
    } catch (const Panic&) {
      return std::nullopt;
    } catch (const std::exception& ex) {
      what = ex.what();
    } catch (...) {
    }
  }
  return PanicInfo{what, std::nullopt, false, false};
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
