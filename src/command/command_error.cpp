/*
 * Maps the failure records of the lower layers to the code, message and log flag that a rejected
 * command sends to the UI. The Kubernetes mapping is the broad entry point: it picks by failure
 * kind and hands I/O and credential failures to the two narrower functions. The I/O mapping can
 * hand a wrapped Kubernetes failure back, and each such step moves down the cause chain.
 */
#include "command/command_error.hpp"

#include <re2/re2.h>

#include <vector>

#include "base/text.hpp"
#include "base/timings.hpp"
#include "base/redact.hpp"

namespace tessaryn {

json::value command_error_to_json(const CommandError& e) {
  // Members in byte-wise key order, as the generic JSON value keeps them.
  json::object o;
  o["code"] = e.code;
  o["log"] = e.log;
  o["message"] = e.message;
  return o;
}

std::string error_chain_message(const Failure& f) {
  std::vector<std::string> parts;
  for (const Failure* e = &f; e; e = e->cause.get()) {
    // The comparison is with the last message kept, not the last one visited. Messages "a: b", "b"
    // and "c" give "a: b, c". An empty message after the first is dropped too, as every string
    // contains it.
    if (!parts.empty() && parts.back().find(e->message) != std::string::npos) continue;
    parts.push_back(e->message);
  }
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += ", ";
    out += parts[i];
  }
  return out;
}

CommandError command_error_from_kube_error(const Failure& f) {
  switch (f.kind) {
    case FailureKind::Api:
      return {f.status_code, f.status_message + ": " + f.status_reason, false};
    case FailureKind::Transport:
      return {0, std::string(transport_description(f.transport_kind)), false};
    // A service failure is a wrapper, so its cause decides. The chain is searched for an
    // authentication failure at any depth before the joined messages are used as the fallback.
    case FailureKind::Service: {
      const Failure* inner = f.cause.get();
      if (!inner) return {0, f.message, false};
      if (inner->kind == FailureKind::Transport) return {0, error_chain_message(*inner), false};
      if (inner->kind == FailureKind::Io) return command_error_from_io_error(*inner);
      for (const Failure* e = inner; e; e = e->cause.get())
        if (e->is_auth()) return command_error_from_credential_failure(*e);
      return {0, error_chain_message(*inner), false};
    }
    case FailureKind::Discovery:
      return {404, f.message, false};
    case FailureKind::Auth:
    case FailureKind::PluginRun:
      return command_error_from_credential_failure(f);
    case FailureKind::Io:
      return command_error_from_io_error(f);
    default:
      return {0, error_chain_message(f), false};
  }
}

CommandError command_error_from_io_error(const Failure& f) {
  // Tested before the cause, so a timeout or a cut connection is reported as 408 whatever lies
  // beneath it.
  if (f.io_kind == IoKind::TimedOut || f.io_kind == IoKind::UnexpectedEof) return {408, f.message, false};
  if (const Failure* cause = f.cause.get()) {
    if (cause->kind == FailureKind::Transport) {
      if (cause->cause && cause->cause->kind == FailureKind::Io) return command_error_from_io_error(*cause->cause);
      return {0, std::string(transport_description(cause->transport_kind)), false};
    }
    if (cause->is_kube()) return command_error_from_kube_error(*cause);
  }
  // The one result in these mappings with the log flag set: an I/O failure that nothing above
  // could classify.
  return {0, f.message, true};
}

namespace {
// Matches the header of klog lines; (?m) lets ^ match at each line start, so every line is
// stripped. "E0102 10:20:30.123 42 main.go:7] no token" becomes "no token".
const RE2& plugin_log_prefix() {
  static const RE2 p{R"((?m)^[IWEF]\d{4} \d{2}:\d{2}:\d{2}\.\d+\s+\d+ [^\]\s]+\] )"};
  return p;
}

}  // namespace

CommandError command_error_from_credential_failure(const Failure& f) {
  if (f.kind == FailureKind::PluginRun) {
    if (f.plugin_time_limit)
      return {kCodeCredentialPlugin,
              "The credential plugin did not finish within " + seconds_text(*f.plugin_time_limit), false};
    std::string text = utf8_lossy(std::string_view(reinterpret_cast<const char*>(f.plugin_stderr.data()), f.plugin_stderr.size()));
    RE2::GlobalReplace(&text, plugin_log_prefix(), "");
    // The other secrets are masked; a device code stays: the user needs it to sign in.
    text = redact_secrets(trim_ascii(text));
    // Checked after stripping and trimming, so output that held only log headers or blanks still
    // yields a message, made from the exit status.
    if (text.empty()) text = "The credential plugin failed with " + f.exit_status.text();
    return {kCodeCredentialPlugin, text, false};
  }
  return {0, error_chain_message(f), false};
}

}  // namespace tessaryn
