// Terminal session throughput and latency. "CatThroughSession" reads `cat` of
// 100 MB through pty_read as the UI does (drain, convert, answer); "CatBarePty"
// reads the same through a plain read loop on a pty master, the baseline; their
// counters give the median and the slowest rate of the runs in MB/s.
// "KeystrokeRoundTrip" types one byte into a raw `cat` and waits for it to come
// back through pty_read; its counters give the median, p95 and p99 in
// microseconds.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "command/dispatch.hpp"
#include "platform/pty/pty.hpp"
#include "terminal/session_io.hpp"
#include "terminal/sessions.hpp"

using namespace tessaryn;

namespace {

// 104,857,600 bytes, which the rates below, in units of 1,000,000 bytes, count as about 104.9 MB.
constexpr std::size_t kCatBytes = 100u * 1024 * 1024;

// Drops events and offers no channels, so the benchmarks get terminal output only by asking with
// pty_read.
class BenchApp : public AppHandle {
 public:
  void emit_all(std::string_view, json::value) override {}
  void emit_to(std::string_view, std::string_view, json::value) override {}
  ChannelPtr channel(std::string_view, std::uint64_t) override { return nullptr; }
};

// Turns the callback answer of a command into a blocking get(); the flag is true for resolve and
// false for reject. It serves one command: a promise can be set once and its future taken once.
class Answer : public Responder {
 public:
  void resolve(json::value v) override { done_.set_value({true, std::move(v)}); }
  void reject(json::value v) override { done_.set_value({false, std::move(v)}); }
  std::pair<bool, json::value> get() { return done_.get_future().get(); }

 private:
  std::promise<std::pair<bool, json::value>> done_;
};

// Sends a command through the dispatcher and blocks until it is answered, with no time limit. The
// resolver shares ownership of the answer.
std::pair<bool, json::value> call(const std::shared_ptr<AppHandle>& app, const std::string& command, json::object args) {
  auto answer = std::make_shared<Answer>();
  handle_invoke(&dispatch_command, Invoke{command, json::value(std::move(args)), "main", Resolver(command, answer), app, {}});
  return answer->get();
}

struct Fixture {
  std::filesystem::path dir;
  std::string data_file, cat_script, echo_script;
  Fixture() {
    // mkdtemp writes the chosen name over the X's in place, so it needs a string of its own to
    // change.
    std::string tmpl = (std::filesystem::temp_directory_path() / "tessaryn-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    dir = tmpl;
    data_file = (dir / "data").string();
    // Plain ASCII without line ends: each byte is one byte of UTF-8 too, so the size of the
    // converted text can be compared with kCatBytes.
    std::ofstream(data_file, std::ios::binary) << std::string(kCatBytes, 'x');
    // Raw mode stops the terminal from altering the output, and exec puts cat in the shell's
    // place, so the session's process ends when cat does.
    cat_script = script("cat-file", "stty raw -echo; exec cat " + data_file);
    // "ready" is printed after stty, so whoever sees it knows that echo is already off.
    echo_script = script("raw-cat", "stty raw -echo; echo ready; exec cat");
  }
  ~Fixture() {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string script(const std::string& name, const std::string& body) {
    auto p = (dir / name).string();
    // The temporary stream closes at the end of this statement; the script is then complete and no
    // longer open for writing, which would make running it fail.
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    ::chmod(p.c_str(), 0700);
    return p;
  }
};

// Sorts its own copy and picks one sample, without averaging neighbours. Five rates at 0.5 give
// 2.5, cut to index 2, the middle one; the min keeps q = 1 inside the vector.
double at_quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

// The rate of each run, timed from the start of an iteration to the end of its output.
struct Rates {
  std::vector<double> mb_per_s;
  std::chrono::steady_clock::time_point start;
  void begin() { start = std::chrono::steady_clock::now(); }
  void end() {
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    mb_per_s.push_back(static_cast<double>(kCatBytes) / 1e6 / s);
  }
  void report(benchmark::State& state) const {
    state.counters["median_MBps"] = at_quantile(mb_per_s, 0.5);
    // The lowest rate belongs to the slowest run; the empty case is kept apart because there is no
    // element to read.
    state.counters["slowest_MBps"] = mb_per_s.empty() ? 0 : *std::min_element(mb_per_s.begin(), mb_per_s.end());
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Each app has its own session table, so every iteration can use the id "bench" again.
std::shared_ptr<AppHandle> make_app() {
  auto app = std::make_shared<BenchApp>();
  app->terminals = std::make_shared<TerminalSessions>();
  return app;
}

// Copies the pointer under the lock and releases the lock on return, so that waiting for output
// does not hold up commands that need the table. The session must already exist.
std::shared_ptr<terminal::SessionIo> session_io(AppHandle& app, const std::string& id) {
  auto locked = app.terminals->state.lock("sessions");
  return locked->sessions.at(id)->io;
}

void CatThroughSession(benchmark::State& state) {
  Rates rates;
  for (auto _ : state) {
    rates.begin();
    auto app = make_app();
    auto created = call(app, "create_session", {{"id", "bench"}, {"shell", fixture().cat_script}});
    if (!created.first) return state.SkipWithError(json::serialize(created.second).c_str());
    auto io = session_io(*app, "bench");
    std::size_t got = 0;
    for (;;) {
      // Waits at most five seconds before reading. An empty answer adds nothing and the loop goes
      // round again; only a rejected pty_read ends it.
      io->wait_output(std::chrono::seconds(5));
      auto r = call(app, "pty_read", {{"sessionId", "bench"}});
      if (!r.first) break;
      got += r.second.as_string().size();
    }
    // Taken before close_session, so the rates leave out the closing, though the library's own
    // time includes it.
    rates.end();
    call(app, "close_session", {{"sessionId", "bench"}});
    // A short or long total means that output was lost or altered, and the rate would then
    // describe something else.
    if (got != kCatBytes) return state.SkipWithError(("read " + std::to_string(got) + " bytes").c_str());
  }
  rates.report(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCatBytes));
}

void CatBarePty(benchmark::State& state) {
  std::vector<char> buf(65536);
  Rates rates;
  for (auto _ : state) {
    rates.begin();
    pty::Pty p;
    // Both open and spawn give a value that tests true on failure.
    if (pty::Pty::open({24, 80}, p)) return state.SkipWithError("no pty");
    std::shared_ptr<pty::Process> proc;
    // PATH is the whole environment here, enough for the script to find stty and cat.
    pty::Program prog{fixture().cat_script, {fixture().cat_script}, {"PATH=/usr/bin:/bin"}, ""};
    if (pty::spawn(p, prog, proc)) return state.SkipWithError("no spawn");
    std::size_t got = 0;
    for (;;) {
      ssize_t n = ::read(p.master(), buf.data(), buf.size());
      if (n > 0) got += static_cast<std::size_t>(n);
      else if (n < 0 && errno == EINTR) continue;
      else break;  // EIO: the end of the output
    }
    rates.end();
    // A pidfd becomes readable when its process exits, so this waits up to five seconds for the
    // exit before reaping, after the rate has been taken.
    pollfd exited{proc->pidfd(), POLLIN, 0};
    ::poll(&exited, 1, 5000);
    proc->reap();
    if (got != kCatBytes) return state.SkipWithError(("read " + std::to_string(got) + " bytes").c_str());
  }
  rates.report(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCatBytes));
}

// One session serves all iterations, so starting the shell is not part of the latency.
void KeystrokeRoundTrip(benchmark::State& state) {
  auto app = make_app();
  auto created = call(app, "create_session", {{"id", "keys"}, {"shell", fixture().echo_script}});
  if (!created.first) return state.SkipWithError(json::serialize(created.second).c_str());
  auto io = session_io(*app, "keys");
  std::string seen;
  // The output is gathered in seen because the word may arrive in pieces. Typing before it could
  // meet a terminal that still echoes.
  while (seen.find("ready") == std::string::npos) {
    io->wait_output(std::chrono::seconds(5));
    seen += call(app, "pty_read", {{"sessionId", "keys"}}).second.as_string();
  }
  std::vector<double> micros;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    call(app, "pty_write", {{"sessionId", "keys"}, {"data", "k"}});
    std::string back;
    // With echo off the k can only come from cat, so it has passed through the terminal both ways.
    // One byte is under way at a time, so none is left over for the next iteration.
    while (back.find('k') == std::string::npos) {
      io->wait_output(std::chrono::seconds(5));
      back += call(app, "pty_read", {{"sessionId", "keys"}}).second.as_string();
    }
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  call(app, "close_session", {{"sessionId", "keys"}});
  state.counters["median_us"] = at_quantile(micros, 0.5);
  state.counters["p95_us"] = at_quantile(micros, 0.95);
  state.counters["p99_us"] = at_quantile(micros, 0.99);
}

}  // namespace

// The fixed count gives five rates per benchmark, so the median is the third of them.
BENCHMARK(CatBarePty)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(CatThroughSession)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
// With 2000 samples the p99 is the one at index 1980, with 19 above it.
BENCHMARK(KeystrokeRoundTrip)->Unit(benchmark::kMicrosecond)->Iterations(2000);
