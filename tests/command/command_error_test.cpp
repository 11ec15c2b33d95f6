#include "command/command_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace tessaryn {
namespace {

FailurePtr chain(std::initializer_list<std::string> messages) {
  FailurePtr f;
  std::vector<std::string> v(messages);
  for (auto it = v.rbegin(); it != v.rend(); ++it) f = make_failure(FailureKind::Other, *it, f);
  return f;
}

TEST(CommandError, JsonListsCodeLogMessage) {
  EXPECT_EQ(write_json(command_error_to_json({9002, "m", false})), R"({"code":9002,"log":false,"message":"m"})");
}

TEST(CommandError, ChainMessageDropsContainedMessages) {
  EXPECT_EQ(error_chain_message(*chain({"A", "A: B", "B"})), "A, A: B");
  EXPECT_EQ(error_chain_message(*chain({"outer failure", "failure"})), "outer failure");
  EXPECT_EQ(error_chain_message(*chain({"x", "", "y"})), "x, y");
}

TEST(CommandError, KubeConversions) {
  EXPECT_EQ(command_error_from_kube_error(*make_api_failure(404, "pods \"x\" not found", "NotFound")),
            (CommandError{404, "pods \"x\" not found: NotFound", false}));
  EXPECT_EQ(command_error_from_kube_error(*make_api_failure(500, "", "")), (CommandError{500, ": ", false}));
  auto transport = make_transport_failure(TransportKind::IncompleteMessage, make_os_failure(ECONNRESET));
  EXPECT_EQ(command_error_from_kube_error(*transport),
            (CommandError{0, "connection closed before message completed", false}));
  auto discovery = make_failure(FailureKind::Discovery, "Missing Kind: Widget");
  EXPECT_EQ(command_error_from_kube_error(*discovery), (CommandError{404, "Missing Kind: Widget", false}));

  // A service failure wrapping an I/O time-out is a 408; one wrapping a transport error keeps its chain.
  auto timeout = make_failure(FailureKind::Service, "service error",
                              make_io_failure(IoKind::TimedOut, "deadline has elapsed"));
  EXPECT_EQ(command_error_from_kube_error(*timeout), (CommandError{408, "deadline has elapsed", false}));
  auto svc_transport = make_failure(
      FailureKind::Service, "service error",
      make_failure(FailureKind::Transport, "client error (Connect)", make_failure(FailureKind::Other, "refused")));
  EXPECT_EQ(command_error_from_kube_error(*svc_transport), (CommandError{0, "client error (Connect), refused", false}));
}

TEST(CommandError, IoConversions) {
  EXPECT_EQ(command_error_from_io_error(*make_io_failure(IoKind::TimedOut, "timed out")),
            (CommandError{408, "timed out", false}));
  EXPECT_EQ(command_error_from_io_error(*make_io_failure(IoKind::UnexpectedEof, "early eof")),
            (CommandError{408, "early eof", false}));
  auto denied = command_error_from_io_error(*make_os_failure(EACCES));
  EXPECT_EQ(denied, (CommandError{0, "Permission denied (os error 13)", true}));
  // An I/O error that wraps a transport error whose cause is an I/O error converts that one.
  auto nested = make_io_failure(IoKind::Other, "wrapped",
                                make_transport_failure(TransportKind::BodyRead,
                                                       make_io_failure(IoKind::TimedOut, "read timed out")));
  EXPECT_EQ(command_error_from_io_error(*nested), (CommandError{408, "read timed out", false}));
  auto api = make_io_failure(IoKind::Other, "wrapped", make_api_failure(403, "forbidden", "Forbidden"));
  EXPECT_EQ(command_error_from_io_error(*api), (CommandError{403, "forbidden: Forbidden", false}));
}

std::shared_ptr<Failure> plugin_failure(std::string err, ExitStatus status = {}) {
  auto f = std::make_shared<Failure>();
  f->kind = FailureKind::PluginRun;
  f->message = "exec plugin failed";
  f->exit_status = status;
  f->plugin_stderr.assign(err.begin(), err.end());
  return f;
}

TEST(CommandError, CredentialPluginOutputIsMasked) {
  struct Case {
    std::string stderr_text;
    std::string message;
  } cases[] = {
      {"E0307 09:05:01.123456   12345 exec.go:42] token expired\n", "token expired"},
      // The user reads the device code to sign in: it stays.
      {"To sign in, use a web browser and Enter the code ABCD-1234 to authenticate.",
       "To sign in, use a web browser and Enter the code ABCD-1234 to authenticate."},
      {"Open https://login.example/device?user_code=XYZ-987&x=1 now",
       "Open https://login.example/device?user_code=XYZ-987&x=1 now"},
      {"failed: Authorization: Bearer abc.def-123", "failed: Authorization: Bearer ***"},
      {"key -----BEGIN RSA PRIVATE KEY-----\nMIIB\n-----END RSA PRIVATE KEY----- end", "key *** end"},
  };
  for (const auto& c : cases) {
    auto e = command_error_from_credential_failure(*plugin_failure(c.stderr_text));
    EXPECT_EQ(e.code, kCodeCredentialPlugin);
    EXPECT_FALSE(e.log);
    EXPECT_EQ(e.message, c.message) << c.stderr_text;
  }
}

TEST(CommandError, EmptyPluginOutputNamesTheExitStatus) {
  ExitStatus code2;
  code2.code = 2;
  EXPECT_EQ(command_error_from_credential_failure(*plugin_failure("I0101 00:00:00.1 1 x.go:1] \n  ", code2)).message,
            "The credential plugin failed with exit status: 2");
  ExitStatus killed;
  killed.signaled = true;
  killed.signal = 9;
  EXPECT_EQ(command_error_from_credential_failure(*plugin_failure("", killed)).message,
            "The credential plugin failed with signal: 9 (SIGKILL)");
  // Invalid UTF-8 in the plugin's output is replaced, not rejected.
  EXPECT_EQ(command_error_from_credential_failure(*plugin_failure("bad \xff byte")).message, "bad \xEF\xBF\xBD byte");
}

TEST(CommandError, ServiceFailureFindsTheCredentialCause) {
  auto inner = make_failure(FailureKind::Kube, "failed to get token", plugin_failure("denied"));
  auto svc = make_failure(FailureKind::Service, "service error", inner);
  EXPECT_EQ(command_error_from_kube_error(*svc), (CommandError{9002, "denied", false}));
  auto token_file = make_failure(FailureKind::Auth, "failed to read token file", make_os_failure(ENOENT));
  EXPECT_EQ(command_error_from_kube_error(*token_file),
            (CommandError{0, "failed to read token file, No such file or directory (os error 2)", false}));
}

}  // namespace
}  // namespace tessaryn
