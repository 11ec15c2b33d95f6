// Terminal sessions through the commands, with real shells on real pseudo-terminals.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <re2/re2.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "base/timings.hpp"
#include "platform/pty/pty.hpp"
#include "support/descriptors.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_app.hpp"
#include "support/watchdog.hpp"
#include "terminal/session_io.hpp"
#include "terminal/sessions.hpp"
#include "terminal/shell_command.hpp"

namespace tessaryn::terminal {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class TerminalSessionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("HOME", home_.path().string());
    Timings t = saved_;
    t.terminal_command_delay = Millis(10);
    t.terminal_output_limit = 256 * 1024;
    set_timings(t);
  }
  void TearDown() override {
    std::vector<std::shared_ptr<TerminalSession>> left;
    {
      auto locked = app_->terminals->state.lock("sessions");
      for (auto& [id, s] : locked->sessions) left.push_back(s);
      locked->sessions.clear();
    }
    for (auto& s : left) hang_up(*s);
    set_timings(saved_);
  }

  // A shell of our own: a script that runs the given lines.
  std::string script(const std::string& name, const std::string& body) {
    auto p = home_.write(name, "#!/bin/sh\n" + body + "\n");
    ::chmod(p.c_str(), 0700);
    return p.string();
  }

  json::value create(json::object args) {
    auto a = testing::call(app_, "create_session", std::move(args));
    EXPECT_TRUE(a.resolved) << write_json(a.value);
    return a.value;
  }

  std::shared_ptr<TerminalSession> session(const std::string& id) {
    auto locked = app_->terminals->state.lock("sessions");
    auto it = locked->sessions.find(id);
    return it == locked->sessions.end() ? nullptr : it->second;
  }

  testing::Answer read(const std::string& id) { return testing::call(app_, "pty_read", {{"sessionId", id}}); }

  void write(const std::string& id, const std::string& data) {
    auto a = testing::call(app_, "pty_write", {{"sessionId", id}, {"data", data}});
    ASSERT_TRUE(a.resolved) << write_json(a.value);
  }

  // Reads until the output so far matches; what was read is returned, and
  // stays in `seen`. An end of the output before the match fails.
  std::string read_until(const std::string& id, const std::string& pattern) {
    RE2 re(pattern);
    auto s = session(id);
    auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline) {
      s->io->wait_output(100ms);
      auto a = read(id);
      if (!a.resolved) {
        ADD_FAILURE() << "output ended before " << pattern << ": " << write_json(a.value) << "\n" << seen;
        return seen;
      }
      seen += a.value.as_string();
      if (RE2::PartialMatch(seen, re)) return seen;
    }
    ADD_FAILURE() << "no " << pattern << " in\n" << seen;
    return seen;
  }

  // Reads until pty_read rejects; returns the rejection.
  json::value read_to_end(const std::string& id, std::string* text = nullptr) {
    auto s = session(id);
    auto deadline = Clock::now() + 20s;
    while (Clock::now() < deadline) {
      s->io->wait_output(100ms);
      auto a = read(id);
      if (!a.resolved) return a.value;
      if (text) *text += a.value.as_string();
    }
    return "<no end>";
  }

  std::shared_ptr<testing::TestApp> app_ = std::make_shared<testing::TestApp>();
  testing::TempDir home_;
  testing::ScopedEnvironment env_;
  Timings saved_ = timings();
  std::string seen;
};

// The command name of a process, or empty once it has ended: reading the
// name of a process gone since the look-up fails (a buffer iterator throws).
std::string command_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  return std::getline(in, name) ? name + '\n' : std::string();
}

int pidfd_of(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// True when every process has ended within the limit.
bool all_end(const std::vector<pid_t>& pids, std::chrono::milliseconds limit) {
  std::vector<pollfd> fds;
  for (pid_t p : pids) {
    int fd = pidfd_of(p);
    if (fd >= 0) fds.push_back({fd, POLLIN, 0});
  }
  auto deadline = Clock::now() + limit;
  bool ended = true;
  for (auto& f : fds) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    ended = ended && ::poll(&f, 1, static_cast<int>(std::max<long long>(left, 0))) == 1;
    ::close(f.fd);
  }
  return ended;
}

TEST_F(TerminalSessionsTest, BashRunsOnItsOwnTerminalAndReportsItsExitToAllWindows) {
  testing::Watchdog dog("bash session", 60s);
  auto summary = create({{"id", "t1"}, {"shell", "/bin/bash"}, {"env", {{"TERM", "xterm-test"}}}});
  EXPECT_TRUE(write_json(summary).starts_with(R"({"id":"t1","kind":"Local","name":"Terminal 1","shell":"/bin/bash",)"))
      << write_json(summary);
  std::vector<std::string> keys;
  for (const auto& kv : summary.as_object()) keys.emplace_back(kv.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "kind", "name", "shell", "created_at"}));

  write("t1", "echo A$((6*7))B $TERM_PROGRAM $TERM; tty\n");
  read_until("t1", R"(A42B Tessaryn xterm-test\r\n/dev/pts/\d+)");

  auto r = testing::call(app_, "pty_resize", {{"sessionId", "t1"}, {"cols", 100}, {"rows", 30}});
  ASSERT_TRUE(r.resolved) << write_json(r.value);
  write("t1", "stty size\n");
  read_until("t1", R"(\n30 100\r)");

  // Ctrl+C reaches the foreground job only when the terminal controls the session.
  auto s = session("t1");
  write("t1", "sleep 300\n");
  // Once sleep itself leads the foreground, the key cannot meet a shell half way to it.
  auto deadline = Clock::now() + 10s;
  while (Clock::now() < deadline) {
    auto group = s->io->foreground_group();
    if (group && command_of(*group) == "sleep\n") break;
    std::this_thread::yield();
  }
  write("t1", "\x03");
  write("t1", "echo C$((1+1))D\n");
  read_until("t1", "C2D");

  write("t1", "exit\n");
  EXPECT_TRUE(app_->wait_for_event("terminal://session-closed", "t1"));
  for (const auto& e : app_->events())
    if (e.name == "terminal://session-closed") {
      EXPECT_EQ(e.target, "all");
    }
  EXPECT_EQ(read_to_end("t1"), "PTY session closed");
  EXPECT_EQ(read("t1").value, "PTY session closed");  // and again, until closed
  EXPECT_TRUE(testing::call(app_, "close_session", {{"sessionId", "t1"}}).resolved);
  EXPECT_EQ(testing::call(app_, "close_session", {{"sessionId", "t1"}}).value, "Terminal session not found: t1");
}

TEST_F(TerminalSessionsTest, CloseAndReplacementLeaveNothingRunning) {
  testing::Watchdog dog("hang-up", 60s);
  struct Case {
    const char* name;
    const char* before;  // typed ahead of the job
    bool replace;
  };
  for (const auto& c : {Case{"closed", "", false}, Case{"replaced", "", true},
                        // A shell slower than the grace span to hang up its jobs: they get the hang-up from us.
                        Case{"slow to hang up", "trap 'sleep 30' HUP; ", false}}) {
    SCOPED_TRACE(c.name);
    seen.clear();
    create({{"id", "t2"}, {"shell", "/bin/bash"}});
    write("t2", std::string(c.before) + "sleep 300 & echo P=$!=\n");
    std::string pid_text;
    RE2::PartialMatch(read_until("t2", R"(P=\d+=)"), R"(P=(\d+)=)", &pid_text);
    std::vector<pid_t> pids{session("t2")->shell_process->pid(), std::stoi(pid_text)};
    if (c.replace) create({{"id", "t2"}, {"shell", "/bin/cat"}});
    else EXPECT_TRUE(testing::call(app_, "close_session", {{"sessionId", "t2"}}).resolved);
    EXPECT_TRUE(all_end(pids, 10s));
  }
  // A shell that ignores the hang-up is killed after the grace span.
  create({{"id", "t3"}, {"shell", script("stubborn", "trap '' HUP; echo ready; exec sleep 300")}});
  read_until("t3", "ready");
  pid_t pid = session("t3")->shell_process->pid();
  EXPECT_TRUE(testing::call(app_, "close_session", {{"sessionId", "t3"}}).resolved);
  EXPECT_TRUE(all_end({pid}, 10s));
  EXPECT_TRUE(app_->wait_for_event("terminal://session-closed", "t3"));
}

TEST_F(TerminalSessionsTest, ACharacterSplitOverTwoReadsComesBackWhole) {
  testing::Watchdog dog("split character", 30s);
  create({{"id", "t4"}, {"shell", script("split", R"(stty -echo; printf '\342'; read x; printf '\202\254\n'; read y)")}});
  auto s = session("t4");
  ASSERT_TRUE(s->io->wait_output(10s));
  auto first = read("t4");
  EXPECT_EQ(first.value, "");  // the first byte waits for the rest
  write("t4", "\n");
  read_until("t4", "\xE2\x82\xAC\r\n");
  EXPECT_EQ(seen, "\xE2\x82\xAC\r\n");
}

// A read that finds nothing waits; longer than the test may run here, so only
// output or the session's end can answer it.
TEST_F(TerminalSessionsTest, AReadOfAQuietSessionAnswersOnceOutputComesOrTheSessionEnds) {
  testing::Watchdog dog("waiting reads", 60s);
  Timings t = timings();
  t.terminal_read_wait = Millis(600'000);
  set_timings(t);
  create({{"id", "t9"}, {"shell", script("quiet", R"(stty -echo; echo quiet; read x; printf 'got %s\n' "$x"; read y)")}});
  read_until("t9", "quiet\r\n");
  auto answered = [](std::future<testing::Answer>& f) { return f.wait_for(30s) == std::future_status::ready; };

  auto echo = std::async(std::launch::async, [&] { return read("t9"); });
  write("t9", "hi\n");
  ASSERT_TRUE(answered(echo)) << "output did not end the wait";
  auto a = echo.get();
  ASSERT_TRUE(a.resolved) << write_json(a.value);
  seen = a.value.as_string();
  EXPECT_FALSE(seen.empty());
  while (!seen.ends_with("\n")) seen += read("t9").value.as_string();
  EXPECT_EQ(seen, "got hi\r\n");

  // A close sent while the read waits ends the wait; the read keeps the
  // session it found and answers with its end.
  auto last = testing::send(app_, "pty_read", {{"sessionId", "t9"}});
  auto s = session("t9");
  for (auto until = Clock::now() + 10s; s->io->waiting_reads() == 0 && Clock::now() < until;)
    std::this_thread::sleep_for(1ms);
  ASSERT_EQ(s->io->waiting_reads(), 1u);
  EXPECT_TRUE(testing::call(app_, "close_session", {{"sessionId", "t9"}}).resolved);
  auto a2 = last->wait(30s);
  EXPECT_FALSE(a2.resolved);
  EXPECT_EQ(a2.value, "PTY session closed");
}

TEST_F(TerminalSessionsTest, AHeldByteComesBackAsAReplacementWhenTheOutputEnds) {
  testing::Watchdog dog("held byte", 30s);
  create({{"id", "t5"}, {"shell", script("cut", R"(printf 'x\342')")}});
  std::string text;
  EXPECT_EQ(read_to_end("t5", &text), "PTY session closed");
  EXPECT_EQ(text, "x\xEF\xBF\xBD");
}

TEST_F(TerminalSessionsTest, UnreadOutputIsBoundedAndThenArrivesWhole) {
  testing::Watchdog dog("bounded output", 120s);
  create({{"id", "t6"}, {"shell", script("count", "stty -onlcr; exec seq 1 3000000")}});
  auto s = session("t6");
  auto deadline = Clock::now() + 30s;
  while (!s->io->reading_paused() && Clock::now() < deadline) std::this_thread::yield();
  ASSERT_TRUE(s->io->reading_paused());
  EXPECT_GE(s->io->queued_bytes(), timings().terminal_output_limit);
  EXPECT_LE(s->io->queued_bytes(), timings().terminal_output_limit + 65536);

  std::string text;
  EXPECT_EQ(read_to_end("t6", &text), "PTY session closed");
  std::uint64_t expected = 1;
  bool in_order = true;
  size_t start = 0;
  while (start < text.size() && in_order) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    in_order = text.compare(start, end - start, std::to_string(expected)) == 0;
    ++expected;
    start = end + 1;
  }
  EXPECT_TRUE(in_order) << "line " << expected - 1;
  EXPECT_EQ(expected - 1, 3000000u);
}

// Output faster than it is read: a read after one that found the queue full
// takes a full queue again, not the first bytes that came since; and when no
// more comes, what did come, once the fill wait is over.
TEST_F(TerminalSessionsTest, AReadAfterAFullOneWaitsForAFullQueueWithinTheFillWait) {
  testing::Watchdog dog("full reads", 120s);
  const std::size_t limit = timings().terminal_output_limit;
  struct Case {
    const char* name;
    const char* body;
    Millis fill_wait;
    std::size_t total;  // all the shell prints; 0: more than is read here
  };
  for (const auto& c : {Case{"streaming", "stty -onlcr; exec seq 1 3000000", Millis(600'000), 0},
                        Case{"ended", "stty -onlcr; head -c 300000 /dev/zero | tr '\\0' x; exec sleep 300", Millis(50),
                             300000}}) {
    SCOPED_TRACE(c.name);
    Timings t = timings();
    t.terminal_fill_wait = c.fill_wait;
    set_timings(t);
    create({{"id", "t7"}, {"shell", script("fast", c.body)}});
    auto s = session("t7");
    auto deadline = Clock::now() + 30s;
    while (!s->io->reading_paused() && Clock::now() < deadline) std::this_thread::yield();
    ASSERT_TRUE(s->io->reading_paused());
    auto first = read("t7");
    ASSERT_TRUE(first.resolved) << write_json(first.value);
    ASSERT_GE(first.value.as_string().size(), limit);
    auto second = read("t7");
    ASSERT_TRUE(second.resolved) << write_json(second.value);
    if (c.total) EXPECT_EQ(first.value.as_string().size() + second.value.as_string().size(), c.total);
    else EXPECT_GE(second.value.as_string().size(), limit);
    EXPECT_TRUE(testing::call(app_, "close_session", {{"sessionId", "t7"}}).resolved);
  }
}

// A shell whose pages take shorter answers (a window's) has sessions that
// hold that much unread output: no read answers more.
TEST_F(TerminalSessionsTest, ASessionHoldsAsMuchUnreadOutputAsItsShellsPagesTakeAtOnce) {
  testing::Watchdog dog("the shell's limit", 120s);
  constexpr std::size_t kShort = 64 * 1024;
  ASSERT_GT(timings().terminal_output_limit, 2 * kShort);
  struct ShortAnswers : testing::TestApp {
    std::size_t terminal_output_limit() override { return kShort; }
  };
  app_ = std::make_shared<ShortAnswers>();
  // Each read after a full one waits for a full queue, however slow the shell.
  Timings t = timings();
  t.terminal_fill_wait = Millis(600'000);
  set_timings(t);
  create({{"id", "t8"}, {"shell", script("count", "stty -onlcr; exec seq 1 3000000")}});
  auto s = session("t8");
  auto deadline = Clock::now() + 30s;
  while (!s->io->reading_paused() && Clock::now() < deadline) std::this_thread::yield();
  ASSERT_TRUE(s->io->reading_paused());
  // The reader stops once a read of its buffer has filled the queue.
  EXPECT_LE(s->io->queued_bytes(), kShort + 65536);
  for (int i = 0; i < 3; ++i) {
    auto a = read("t8");
    ASSERT_TRUE(a.resolved) << write_json(a.value);
    EXPECT_GE(a.value.as_string().size(), kShort);
    EXPECT_LE(a.value.as_string().size(), kShort + 65536);
  }
}

TEST_F(TerminalSessionsTest, WritesKeepTheirOrderAndAFullInputHoldsUpNothingElse) {
  testing::Watchdog dog("writes", 60s);
  create({{"id", "echo"}, {"shell", script("echoer", "stty -echo; exec cat")}});
  std::vector<std::shared_ptr<testing::Recorder>> answers;
  auto send = [&](const std::string& id, std::string data) {
    auto rec = std::make_shared<testing::Recorder>();
    handle_invoke(&trace_ipc_command, Invoke{"pty_write", json::object{{"sessionId", id}, {"data", std::move(data)}},
                                             "main", Resolver("pty_write", rec), app_, {}});
    answers.push_back(rec);
  };
  for (int i = 0; i < 300; ++i) send("echo", "w-" + std::to_string(i) + "\n");
  read_until("echo", "w-299\r\n");
  size_t at = 0;
  for (int i = 0; i < 300; ++i) {
    size_t next = seen.find("w-" + std::to_string(i) + "\r\n", at);
    ASSERT_NE(next, std::string::npos) << i;
    at = next;
  }

  // A program that reads nothing: more full writes than the runtime has threads.
  create({{"id", "deaf"}, {"shell", script("deaf", "exec sleep 300")}});
  answers.clear();
  for (unsigned i = 0; i < 2 * std::max(4u, std::thread::hardware_concurrency()); ++i)
    send("deaf", std::string(65536, 'x'));
  auto listed = testing::call(app_, "get_all_sessions", json::object{});
  EXPECT_TRUE(listed.resolved);
  EXPECT_EQ(listed.value.as_array().size(), 2u);
  EXPECT_TRUE(read("deaf").resolved);
  EXPECT_TRUE(testing::call(app_, "close_session", {{"sessionId", "deaf"}}).resolved);
  // How much the terminal takes before it pushes back depends on the kernel's
  // buffers and line discipline; what holds everywhere: writes complete in
  // order, so the completed ones come first, and every write still waiting
  // when the session closes fails.
  std::size_t failed = 0;
  for (auto& rec : answers) {
    auto a = rec->wait(10s);
    if (a.resolved) {
      EXPECT_TRUE(a.value.is_null()) << write_json(a.value);
      EXPECT_EQ(failed, 0u) << "a write completed after an earlier one failed";
      continue;
    }
    ++failed;
    EXPECT_TRUE(a.value.is_string() && a.value.as_string().starts_with("Failed to write to PTY: ")) << write_json(a.value);
  }
}

// The shell holds its terminal on 0, 1 and 2 and nothing else of ours.
TEST_F(TerminalSessionsTest, TheShellHoldsOnlyItsTerminal) {
  testing::Watchdog dog("descriptors of a shell", 60s);
  testing::LeakyDescriptors leaked;
  auto lister = testing::descriptor_lister(home_.path() / "lister", home_.path() / "fds", "echo listed");
  create({{"id", "fds"}, {"shell", lister.string()}});
  read_until("fds", "listed");
  auto listed = testing::listed_descriptors(home_.path() / "fds");
  EXPECT_EQ(testing::numbers(listed), (std::vector<int>{0, 1, 2}));
  for (int fd : {0, 2}) EXPECT_TRUE(listed[fd].starts_with("/dev/pts/")) << fd << " -> " << listed[fd];  // 1 is the list
}

// A session started from a desktop launcher has no SHELL: the account's login shell runs.
TEST_F(TerminalSessionsTest, WithoutShellTheLoginShellRuns) {
  testing::Watchdog dog("login shell", 60s);
  auto login = account_login_shell();
  ASSERT_TRUE(login);
  for (bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "SHELL empty" : "SHELL unset");
    if (empty) env_.set("SHELL", "");
    else env_.unset("SHELL");
    std::string id = empty ? "empty" : "unset";
    auto summary = create({{"id", id}});
    EXPECT_EQ(summary.at("shell"), json::value(*login));
    write(id, "echo R$((40+2))\n");
    read_until(id, "R42");
  }
}

TEST_F(TerminalSessionsTest, NamesCounterWindowsAndUnknownIds) {
  testing::Watchdog dog("sessions", 60s);
  auto name_of = [](const json::value& v) { return std::string(v.at("name").as_string()); };
  EXPECT_EQ(name_of(create({{"id", "a"}, {"shell", "/bin/cat"}})), "Terminal 1");
  EXPECT_EQ(name_of(create({{"id", "b"}, {"shell", "/bin/cat"}, {"name", ""}})), "");
  EXPECT_EQ(name_of(create({{"id", "c"}, {"shell", "/bin/cat"}, {"name", "mine"}})), "mine");
  auto other = testing::call(app_, "create_session",
                             {{"id", "d"}, {"shell", "/bin/cat"}, {"kind", {{"Cluster", {{"context", "prod"}}}}}}, "other");
  ASSERT_TRUE(other.resolved);
  EXPECT_EQ(name_of(other.value), "Terminal 2");
  EXPECT_EQ(write_json(other.value.at("kind")), R"({"Cluster":{"context":"prod"}})");

  auto listed = testing::call(app_, "get_all_sessions", json::object{}, "other");
  ASSERT_EQ(listed.value.as_array().size(), 1u);
  EXPECT_EQ(listed.value.as_array()[0].at("id"), "d");
  EXPECT_EQ(testing::call(app_, "get_all_sessions", json::object{}, "nobody").value, json::array{});

  // The start command is typed once the shell has started.
  create({{"id", "e"}, {"shell", "/bin/cat"}, {"command", "typed-at-start"}});
  read_until("e", "typed-at-start\r\n");
  // An empty one types nothing, not even the newline: that would end a line being typed.
  // Both timers have the same delay, so the first has fired once the second has typed.
  create({{"id", "g"}, {"shell", "/bin/cat"}, {"command", ""}});
  create({{"id", "h"}, {"shell", "/bin/cat"}, {"command", "typed-after"}});
  read_until("h", "typed-after\r\n");
  seen.clear();
  write("g", "z");
  EXPECT_EQ(read_until("g", "z"), "z");

  struct Case {
    const char* command;
    json::object args;
    const char* message;
  };
  const Case unknown[] = {
      {"pty_read", {{"sessionId", "x"}}, "Session not found: x"},
      {"pty_write", {{"sessionId", "x"}, {"data", "a"}}, "Session not found: x"},
      {"pty_resize", {{"sessionId", "x"}, {"cols", 0}, {"rows", 0}}, "Session not found: x"},
      {"close_session", {{"sessionId", "x"}}, "Terminal session not found: x"},
  };
  for (const auto& c : unknown) EXPECT_EQ(testing::call(app_, c.command, c.args).value, c.message) << c.command;

  auto missing = testing::call(app_, "create_session", {{"id", "f"}, {"shell", "no-such-shell-here"}});
  EXPECT_EQ(write_json(missing.value),
            R"({"code":0,"log":true,"message":"Could not find 'no-such-shell-here' binary on your system PATH."})");
  auto bad_kind = testing::call(app_, "create_session", {{"id", "f"}, {"kind", "Remote"}});
  EXPECT_FALSE(bad_kind.resolved);
  EXPECT_EQ(session("f"), nullptr);
}

}  // namespace
}  // namespace tessaryn::terminal
