// Terminal session throughput and latency. "CatThroughSession" reads `cat` of
// 100 MB through pty_read as the UI does (drain, convert, answer); "CatBarePty"
// reads the same through a plain read loop on a pty master, the baseline.
// "KeystrokeRoundTrip" types one byte into a raw `cat` and waits for it to come
// back through pty_read; its counters give the median and p99 in microseconds.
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
#include "state.hpp"
#include "terminal/session_io.hpp"

using namespace tessaryn;

namespace {

constexpr std::size_t kCatBytes = 100u * 1024 * 1024;

class BenchApp : public AppHandle {
 public:
  void emit_all(std::string_view, json::value) override {}
  void emit_to(std::string_view, std::string_view, json::value) override {}
  ChannelPtr channel(std::string_view, std::uint64_t) override { return nullptr; }
};

class Answer : public Responder {
 public:
  void resolve(json::value v) override { done_.set_value({true, std::move(v)}); }
  void reject(json::value v) override { done_.set_value({false, std::move(v)}); }
  std::pair<bool, json::value> get() { return done_.get_future().get(); }

 private:
  std::promise<std::pair<bool, json::value>> done_;
};

std::pair<bool, json::value> call(const std::shared_ptr<AppHandle>& app, const std::string& command, json::object args) {
  auto answer = std::make_shared<Answer>();
  handle_invoke(&dispatch_command, Invoke{command, json::value(std::move(args)), "main", Resolver(command, answer), app, {}});
  return answer->get();
}

struct Fixture {
  std::filesystem::path dir;
  std::string data_file, cat_script, echo_script;
  Fixture() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tessaryn-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    dir = tmpl;
    data_file = (dir / "data").string();
    std::ofstream(data_file, std::ios::binary) << std::string(kCatBytes, 'x');
    cat_script = script("cat-file", "stty raw -echo; exec cat " + data_file);
    echo_script = script("raw-cat", "stty raw -echo; echo ready; exec cat");
  }
  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string script(const std::string& name, const std::string& body) {
    auto p = (dir / name).string();
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    ::chmod(p.c_str(), 0700);
    return p;
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

std::shared_ptr<AppHandle> make_app() {
  auto app = std::make_shared<BenchApp>();
  app->terminals = std::make_shared<TerminalSessions>();
  return app;
}

std::shared_ptr<terminal::SessionIo> session_io(AppHandle& app, const std::string& id) {
  auto locked = app.terminals->state.lock("sessions");
  return locked->sessions.at(id)->io;
}

void CatThroughSession(benchmark::State& state) {
  for (auto _ : state) {
    auto app = make_app();
    auto created = call(app, "create_session", {{"id", "bench"}, {"shell", fixture().cat_script}});
    if (!created.first) return state.SkipWithError(json::serialize(created.second).c_str());
    auto io = session_io(*app, "bench");
    std::size_t got = 0;
    for (;;) {
      io->wait_output(std::chrono::seconds(5));
      auto r = call(app, "pty_read", {{"sessionId", "bench"}});
      if (!r.first) break;
      got += r.second.as_string().size();
    }
    call(app, "close_session", {{"sessionId", "bench"}});
    if (got != kCatBytes) return state.SkipWithError(("read " + std::to_string(got) + " bytes").c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCatBytes));
}

void CatBarePty(benchmark::State& state) {
  std::vector<char> buf(65536);
  for (auto _ : state) {
    pty::Pty p;
    if (pty::Pty::open({24, 80}, p)) return state.SkipWithError("no pty");
    std::shared_ptr<pty::Process> proc;
    pty::Program prog{fixture().cat_script, {fixture().cat_script}, {"PATH=/usr/bin:/bin"}, ""};
    if (pty::spawn(p, prog, proc)) return state.SkipWithError("no spawn");
    std::size_t got = 0;
    for (;;) {
      ssize_t n = ::read(p.master(), buf.data(), buf.size());
      if (n > 0) got += static_cast<std::size_t>(n);
      else if (n < 0 && errno == EINTR) continue;
      else break;  // EIO: the end of the output
    }
    pollfd exited{proc->pidfd(), POLLIN, 0};
    ::poll(&exited, 1, 5000);
    proc->reap();
    if (got != kCatBytes) return state.SkipWithError(("read " + std::to_string(got) + " bytes").c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCatBytes));
}

void KeystrokeRoundTrip(benchmark::State& state) {
  auto app = make_app();
  auto created = call(app, "create_session", {{"id", "keys"}, {"shell", fixture().echo_script}});
  if (!created.first) return state.SkipWithError(json::serialize(created.second).c_str());
  auto io = session_io(*app, "keys");
  std::string seen;
  while (seen.find("ready") == std::string::npos) {
    io->wait_output(std::chrono::seconds(5));
    seen += call(app, "pty_read", {{"sessionId", "keys"}}).second.as_string();
  }
  std::vector<double> micros;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    call(app, "pty_write", {{"sessionId", "keys"}, {"data", "k"}});
    std::string back;
    while (back.find('k') == std::string::npos) {
      io->wait_output(std::chrono::seconds(5));
      back += call(app, "pty_read", {{"sessionId", "keys"}}).second.as_string();
    }
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  call(app, "close_session", {{"sessionId", "keys"}});
  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) {
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  }
}

}  // namespace

BENCHMARK(CatBarePty)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(CatThroughSession)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(KeystrokeRoundTrip)->Unit(benchmark::kMicrosecond)->Iterations(2000);
