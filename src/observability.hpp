#pragma once
// The crash hook and the log level from the environment.
#include <functional>
#include <string>

#include "base/logging.hpp"
#include "base/panic.hpp"

namespace tessaryn {

// The one-line crash description: where the panic happened and its two flags,
// without the panic's own message.
std::string crash_description(const PanicInfo& info);

// Sends one crash report; set once the web-service client exists. Every failure is swallowed.
using PanicReportSender = std::function<void(const std::string& description)>;
void set_panic_report_sender(PanicReportSender sender);

// Logs "\nPanicked: {}" under tessaryn::observability and sends the report from
// a thread of its own, which the panicking thread waits for up to crash_report_limit.
void report_panic(const PanicInfo& info);

// Installs report_panic as the panic hook and a terminate handler that reports too.
void install_crash_hook();

logging::Level log_level_from_env();
logging::Level parse_log_level(const char* value);

}  // namespace tessaryn
