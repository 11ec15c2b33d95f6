/*
 * Builds the failure values and the fixed texts that go into them. Each make_ function fills a
 * fresh Failure, sets the kind and the fields belonging to it, and returns it as a pointer to
 * const, so a failure can be shared and chained as a cause without changing afterwards. Fields of
 * other kinds keep their defaults, and no function here fills in the plugin fields. The texts come
 * from transport_description() and from signal_name(), which ExitStatus::text() uses.
 */
#include "base/failure.hpp"

#include <fmt/format.h>

#include <csignal>
#include <cstring>

namespace tessaryn {

// Cases use the system's constants because some signal numbers differ between platforms. The
// returned views point at string literals and stay valid for the whole run.
std::string_view signal_name(int sig) {
  switch (sig) {
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    case SIGQUIT: return "SIGQUIT";
    case SIGILL: return "SIGILL";
    case SIGTRAP: return "SIGTRAP";
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGKILL: return "SIGKILL";
    case SIGUSR1: return "SIGUSR1";
    case SIGSEGV: return "SIGSEGV";
    case SIGUSR2: return "SIGUSR2";
    case SIGPIPE: return "SIGPIPE";
    case SIGALRM: return "SIGALRM";
    case SIGTERM: return "SIGTERM";
    case SIGCHLD: return "SIGCHLD";
    case SIGCONT: return "SIGCONT";
    case SIGSTOP: return "SIGSTOP";
    case SIGTSTP: return "SIGTSTP";
    case SIGTTIN: return "SIGTTIN";
    case SIGTTOU: return "SIGTTOU";
    case SIGXCPU: return "SIGXCPU";
    case SIGXFSZ: return "SIGXFSZ";
    case SIGSYS: return "SIGSYS";
    default: return "";
  }
}

std::string ExitStatus::text() const {
  if (!signaled) return fmt::format("exit status: {}", code);
  // A signal without a name here, such as a real-time one, is shown by number alone, as in
  // "signal: 50". The exit code plays no part once signaled is set.
  auto name = signal_name(signal);
  std::string s = name.empty() ? fmt::format("signal: {}", signal) : fmt::format("signal: {} ({})", signal, name);
  if (core_dumped) s += " (core dumped)";
  return s;
}

// The cause is kept as a link and its text is not merged into message, so whoever shows the
// failure must walk the chain for the full story.
FailurePtr make_failure(FailureKind kind, std::string message, FailurePtr cause) {
  auto f = std::make_shared<Failure>();
  f->kind = kind;
  f->message = std::move(message);
  f->cause = std::move(cause);
  return f;
}

// err is an errno value that the caller has already saved. The IoKind is not derived from it:
// ETIMEDOUT still gives IoKind::Other unless the caller passes TimedOut.
FailurePtr make_os_failure(int err, IoKind kind) {
  auto f = std::make_shared<Failure>();
  f->kind = FailureKind::Io;
  f->io_kind = kind;
  f->os_error = err;
  f->message = fmt::format("{} (os error {})", std::strerror(err), err);
  return f;
}

// For I/O failures that did not come from a system call's errno; os_error stays 0, which tells
// them from those of make_os_failure().
FailurePtr make_io_failure(IoKind kind, std::string message, FailurePtr cause) {
  auto f = std::make_shared<Failure>();
  f->kind = FailureKind::Io;
  f->io_kind = kind;
  f->message = std::move(message);
  f->cause = std::move(cause);
  return f;
}

FailurePtr make_transport_failure(TransportKind kind, FailurePtr cause) {
  auto f = std::make_shared<Failure>();
  f->kind = FailureKind::Transport;
  f->transport_kind = kind;
  // The message depends on the kind alone; details of the particular failure belong in the cause.
  f->message = std::string(transport_description(kind));
  f->cause = std::move(cause);
  return f;
}

FailurePtr make_api_failure(std::uint16_t code, std::string message, std::string reason, std::string details_kind,
                            std::string details_name) {
  auto f = std::make_shared<Failure>();
  f->status_details_kind = std::move(details_kind);
  f->status_details_name = std::move(details_name);
  f->kind = FailureKind::Api;
  f->status_code = code;
  // Must be formatted before message and reason are moved away below. A message "not here" with
  // reason "NotFound" reads "not here: NotFound"; the numeric code is kept only in status_code.
  f->message = fmt::format("{}: {}", message, reason);
  f->status_message = std::move(message);
  f->status_reason = std::move(reason);
  return f;
}

std::string_view transport_description(TransportKind kind) {
  // There is no default case, so a compiler can warn when a new TransportKind lacks a text. The
  // return after the switch serves values outside the enumeration.
  switch (kind) {
    case TransportKind::ParseMethod: return "invalid HTTP method parsed";
    case TransportKind::ParseVersion: return "invalid HTTP version parsed";
    case TransportKind::ParseVersionH2: return "invalid HTTP version parsed (found HTTP2 preface)";
    case TransportKind::ParseUri: return "invalid URI";
    case TransportKind::ParseHeader: return "invalid HTTP header parsed";
    case TransportKind::ParseContentLength: return "invalid content-length parsed";
    case TransportKind::ParseTransferEncoding: return "unexpected transfer-encoding parsed";
    case TransportKind::ParseTooLarge: return "message head is too large";
    case TransportKind::ParseStatus: return "invalid HTTP status-code parsed";
    case TransportKind::Internal: return "internal error inside the HTTP transport";
    case TransportKind::BodyStream: return "error from user's Body stream";
    case TransportKind::BodyWriteAborted: return "user body write aborted";
    case TransportKind::Service: return "error from user's Service";
    case TransportKind::NoUpgrade: return "no upgrade available";
    case TransportKind::ManualUpgrade: return "upgrade expected but low level API in use";
    case TransportKind::DispatchGone: return "dispatch task is gone";
    case TransportKind::IncompleteMessage: return "connection closed before message completed";
    case TransportKind::UnexpectedMessage: return "received unexpected message from connection";
    case TransportKind::Canceled: return "operation was canceled";
    case TransportKind::ChannelClosed: return "channel closed";
    case TransportKind::Connection: return "connection error";
    case TransportKind::BodyRead: return "error reading a body from connection";
    case TransportKind::BodyWrite: return "error writing a body to connection";
    case TransportKind::Shutdown: return "error shutting down connection";
  }
  return "connection error";
}

}  // namespace tessaryn
