#pragma once
// Failure: the error value that the platform layers (processes, HTTP, the
// Kubernetes client) hand to the application. Every failure has a one-line
// message and an optional cause, and a kind by which the command layer
// classifies it.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaryn {

struct Failure;
using FailurePtr = std::shared_ptr<const Failure>;

enum class FailureKind {
  Other,       // an error of no particular kind
  Io,          // file, socket or pipe I/O
  Transport,   // the HTTP transport
  Api,         // the API server answered with an error status
  Service,     // the client's request pipeline failed; the inner error is the cause
  Discovery,   // an API discovery lookup failed
  Auth,        // authentication (credential plugin, token file, ...) failed
  PluginRun,   // a credential plugin ran and exited unsuccessfully (a kind of Auth)
  Kube,        // any other failure of the Kubernetes client (proxy, TLS, decoding, ...)
};

enum class IoKind { Other, TimedOut, UnexpectedEof };

enum class TransportKind {
  ParseMethod, ParseVersion, ParseVersionH2, ParseUri, ParseHeader, ParseContentLength,
  ParseTransferEncoding, ParseTooLarge, ParseStatus, Internal, BodyStream, BodyWriteAborted,
  Service, NoUpgrade, ManualUpgrade, DispatchGone, IncompleteMessage, UnexpectedMessage,
  Canceled, ChannelClosed, Connection, BodyRead, BodyWrite, Shutdown,
};

// How a child process ended.
struct ExitStatus {
  bool signaled = false;
  int code = 0;       // exit code when !signaled
  int signal = 0;     // signal number when signaled
  bool core_dumped = false;
  bool success() const { return !signaled && code == 0; }
  // "exit status: 1", "signal: 9 (SIGKILL)", "signal: 6 (SIGABRT) (core dumped)"
  std::string text() const;
};

struct Failure {
  FailureKind kind = FailureKind::Other;
  std::string message;  // one line, without the causes
  FailurePtr cause;

  // Io
  IoKind io_kind = IoKind::Other;
  int os_error = 0;  // errno of an operating-system error, 0 otherwise

  // Transport
  TransportKind transport_kind = TransportKind::Connection;

  // Api: the Kubernetes Status
  std::uint16_t status_code = 0;
  std::string status_message;
  std::string status_reason;
  std::string status_details_kind;  // details.kind: the kind of what the answer is about ("namespaces")
  std::string status_details_name;  // details.name

  // PluginRun
  ExitStatus exit_status;
  std::vector<std::uint8_t> plugin_stderr;
  std::optional<std::chrono::milliseconds> plugin_time_limit;  // set when the plugin was stopped at it

  bool is_kube() const {
    return kind == FailureKind::Api || kind == FailureKind::Service || kind == FailureKind::Discovery ||
           kind == FailureKind::Auth || kind == FailureKind::PluginRun || kind == FailureKind::Kube;
  }
  bool is_auth() const { return kind == FailureKind::Auth || kind == FailureKind::PluginRun; }
};

FailurePtr make_failure(FailureKind kind, std::string message, FailurePtr cause = nullptr);
// An operating-system error: its text is "{strerror} (os error {errno})".
FailurePtr make_os_failure(int err, IoKind kind = IoKind::Other);
FailurePtr make_io_failure(IoKind kind, std::string message, FailurePtr cause = nullptr);
FailurePtr make_transport_failure(TransportKind kind, FailurePtr cause = nullptr);
FailurePtr make_api_failure(std::uint16_t code, std::string message, std::string reason,
                            std::string details_kind = {}, std::string details_name = {});

// The transport's own description of a transport failure ("connection error", ...).
std::string_view transport_description(TransportKind kind);

// A signal's name ("SIGKILL"), or "" when unknown.
std::string_view signal_name(int sig);

}  // namespace tessaryn
