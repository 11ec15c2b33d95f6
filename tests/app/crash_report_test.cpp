/*
 * Follows a panic from panic() through the hook report_panic to the installed sender and on to an
 * HTTP post, and checks how source sites are named and what std::terminate can report. The sender,
 * the timings and the logger are process-wide state, so a test that replaces them sets them back
 * at its end. The service address comes from the environment, which lets a local listener take the
 * place of the service.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <future>
#include <stdexcept>
#include <thread>

#include "base/panic.hpp"
#include "observability.hpp"
#include "base/timings.hpp"
#include "support/scoped_env.hpp"
#include "support/http_recorder.hpp"
#include "support/silent_listener.hpp"
#include "zeltserver.hpp"

namespace tessaryn {
namespace {

TEST(CrashReport, OnePostWithoutThePanicsMessage) {
  testing::HttpRecorder web;
  testing::ScopedEnvironment env;
  env.set("TESSARYN_SERVICE_URL", web.url());
  // With a proxy variable set, the post could go to that proxy instead of the local recorder.
  env.unset("HTTP_PROXY");
  env.unset("http_proxy");
  set_panic_hook(report_panic);
  set_panic_report_sender([](const std::string& d) { send_panic_report(d, "tessaryn/1.21.6; (Debian/12; webview/x)"); });
  std::FILE* log = std::tmpfile();
  logging::init({.level = logging::Level::Error, .console = log});
  EXPECT_THROW(panic("could not lock secret_things"), Panic);
  // The logger still holds the stream, so it has to let go of it before the file is read back and
  // closed.
  logging::init({});
  set_panic_report_sender(nullptr);
  std::rewind(log);
  char record[512] = {};
  ASSERT_TRUE(std::fgets(record, sizeof record, log));
  std::fclose(log);
  // The expected text stops at the colon before the line number, so edits above the panic call do
  // not break the test.
  EXPECT_NE(std::string(record).find("[tessaryn::observability] Panicked: panicked at tests/app/crash_report_test.cpp:"),
            std::string::npos)
      << record;
  auto reqs = web.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].target, "/api/v1/error");
  auto body = json::parse(reqs[0].body);
  EXPECT_TRUE(reqs[0].body.starts_with(R"({"category":"panic","message":")"));
  EXPECT_TRUE(body.at("stack").is_null());
  std::string message(body.at("message").as_string());
  // The site relative to the source tree, not where the binary was built.
  EXPECT_TRUE(message.starts_with("panicked at tests/app/crash_report_test.cpp:")) << message;
  // The text passed to panic() can hold names from the user's setup, so the posted message carries
  // the site without it.
  EXPECT_EQ(message.find("secret_things"), std::string::npos);
  EXPECT_EQ(reqs[0].headers.count("device-id"), 0u);
  EXPECT_EQ(reqs[0].headers.count("device-name"), 0u);
  EXPECT_EQ(reqs[0].headers["user-agent"], "tessaryn/1.21.6; (Debian/12; webview/x)");
}

TEST(CrashReport, SitesAreNamedFromTheSourceTree) {
  // The cut is made at the last src or tests directory, not the first:
  // /home/dev/src/tessaryn/src/base/guarded.hpp gives src/base/guarded.hpp. A path with neither
  // directory is reduced to its file name.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/home/dev/src/tessaryn/src/base/guarded.hpp", "src/base/guarded.hpp"},
      {"/work/tree/tests/tools/invoke_test.cpp", "tests/tools/invoke_test.cpp"},
      {"../../src/state.cpp", "src/state.cpp"},
      {"src/app.cpp", "src/app.cpp"},
      {"/usr/include/c++/12/optional", "optional"},
  };
  for (const auto& [file, shown] : cases) EXPECT_EQ(source_tree_path(file), shown) << file;
}

// A plain exception does not carry the place it was thrown from, hence "location unknown", and its
// text stays out of the description. A null pointer, meaning terminate without an active
// exception, still gives a report. A Panic gives none, or it would be reported twice.
TEST(CrashReport, TerminateKnowsNoThrowSite) {
  auto info = terminate_panic_info(std::make_exception_ptr(std::runtime_error("secret text")));
  ASSERT_TRUE(info);
  EXPECT_EQ(crash_description(*info), "panicked at location unknown (can unwind: false, backtrace suppressed: false)");
  EXPECT_TRUE(terminate_panic_info(nullptr));
  // A panic was reported where it was raised, with its site.
  EXPECT_FALSE(terminate_panic_info(std::make_exception_ptr(Panic("reported"))));
}

// Runs f on a thread of its own; true when it ended within the bound (a call
// that hangs is left behind on its thread).
template <class F>
bool ends_within(F f, std::chrono::seconds bound) {
  // The future comes from a promise rather than std::async, whose future would block in its
  // destructor until f ended. Since f may outlive this call, callers should capture by value.
  std::promise<void> done;
  auto ended = done.get_future();
  std::thread([f, done = std::move(done)]() mutable {
    f();
    done.set_value();
  }).detach();
  return ended.wait_for(bound) == std::future_status::ready;
}

TEST(CrashReport, ACrashGoesOnWhenTheServiceNeverAnswers) {
  testing::SilentListener silent;
  testing::ScopedEnvironment env;
  env.set("TESSARYN_SERVICE_URL", silent.url());
  env.unset("HTTP_PROXY");
  env.unset("http_proxy");
  const Timings saved = timings();
  Timings t = saved;
  // The limit of 100 ms is far below the 10 s bound used below, so a slow machine does not fail
  // the test, but a wait without a limit does.
  t.crash_report_limit = Millis(100);
  set_timings(t);
  const PanicInfo info{"boom", std::source_location::current()};

  // The report itself gives up at the limit.
  EXPECT_TRUE(ends_within([] { send_panic_report("d", "agent"); }, std::chrono::seconds(10)));
  // And the crashing thread does not wait longer for a reporter that hangs.
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  set_panic_report_sender([released](const std::string&) { released.wait(); });
  EXPECT_TRUE(ends_within([info] { report_panic(info); }, std::chrono::seconds(10)));
  // Lets a sender still blocked in wait() finish, so its thread does not linger for the rest of
  // the run.
  release->set_value();

  set_panic_report_sender(nullptr);
  set_timings(saved);
}

}  // namespace
}  // namespace tessaryn
