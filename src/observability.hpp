#pragma once
// The crash hook and the log level from the environment.
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/logging.hpp"
#include "base/panic.hpp"

namespace tessaryn {

// The one-line crash description: where the panic happened and its two flags,
// without the panic's own message.
std::string crash_description(const PanicInfo& info);

// A source file's path from the top of the source tree ("src/app.cpp"),
// whatever directory it was compiled in; a path outside it keeps its file name.
std::string_view source_tree_path(std::string_view file);

// Sends one crash report; set once the web-service client exists. Every failure is swallowed.
using PanicReportSender = std::function<void(const std::string& description)>;
void set_panic_report_sender(PanicReportSender sender);

// Logs "Panicked: {}" under tessaryn::observability and sends the report from
// a thread of its own, which the panicking thread waits for up to crash_report_limit.
void report_panic(const PanicInfo& info);

// What the terminate handler reports for the exception in flight (none:
// nothing to report, a panic was reported where it was raised). An exception
// does not know where it was thrown, so the location is unknown.
std::optional<PanicInfo> terminate_panic_info(std::exception_ptr in_flight);

// Installs report_panic as the panic hook and a terminate handler that reports too.
void install_crash_hook();

logging::Level log_level_from_env();
logging::Level parse_log_level(const char* value);

}  // namespace tessaryn
