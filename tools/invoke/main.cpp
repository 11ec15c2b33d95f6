// tessaryn-invoke: runs commands through the real dispatcher and state, headless.
//
//   tessaryn-invoke [--window LABEL] [--wait SECONDS] [--timeout SECONDS] [--answer-new-session] [--answer LABEL]... CMD ['JSON']
//   tessaryn-invoke [options] < script      (one "CMD JSON" per line, or "sleep SECONDS";
//                                            a line starting with "&" does not wait for its answer)
//
// Output: one JSON line per happening (resolve, reject, channel message, event).
// An argument whose value is the string "$channel" becomes a fresh channel.
// Each message dialog prints {"kind":"dialog", title, message, buttons} and is
// answered with the next --answer LABEL (closed when none is left); a restart
// prints {"kind":"restart"} and ends the run with status 0.
// With --answer-new-session each "terminal://new-session" event is answered as
// the UI answers it: create_session with the event's command, kind, name and
// env, under the ids "session-1", "session-2", ...
// Exit status 0 when every call resolved. Log records go to standard error only:
// the application's log file belongs to the application.
#include <atomic>
#include <chrono>
#include <functional>
#include <condition_variable>
#include <deque>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

#include "app.hpp"
#include "base/json.hpp"
#include "base/json_read.hpp"
#include "base/logging.hpp"
#include "command/args.hpp"
#include "command/dispatch.hpp"
#include "base/redact.hpp"
#include "env.hpp"
#include "observability.hpp"
#include "platform/host/dirs.hpp"
#include "platform/net/tls.hpp"
#include "script.hpp"
#include "state/metrics_cache.hpp"
#include "state/node_count_cache.hpp"
#include "terminal/sessions.hpp"

using namespace tessaryn;

namespace {

// Standard output carries only the JSON lines: the process's own standard
// output (what commands print, like a failed environment import) is sent to
// standard error, and the lines go to a saved copy of the original descriptor.
class Output {
 public:
  Output() {
    std::fflush(stdout);
    int fd = ::dup(STDOUT_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    out_ = ::fdopen(fd, "w");
  }
  void line(json::object o) {
    std::string s = write_json(o);
    s += '\n';
    std::lock_guard lk(m_);
    std::fwrite(s.data(), 1, s.size(), out_);
    std::fflush(out_);
  }
  // {"kind":KIND,"value":VALUE} with the value's text written as it is.
  void answer(const char* kind, std::string_view value_text) {
    std::string head = write_json(json::object{{"kind", kind}, {"value", nullptr}});
    head.resize(head.size() - std::string_view("null}").size());
    std::lock_guard lk(m_);
    std::fwrite(head.data(), 1, head.size(), out_);
    std::fwrite(value_text.data(), 1, value_text.size(), out_);
    std::fwrite("}\n", 1, 2, out_);
    std::fflush(out_);
  }

 private:
  std::mutex m_;
  std::FILE* out_;
};

struct Calls {
  std::mutex m;
  std::condition_variable cv;
  int outstanding = 0;
  bool any_rejected = false;
};

class PrintResponder : public Responder {
 public:
  PrintResponder(Output& out, Calls& calls) : out_(out), calls_(calls) {}
  void resolve(json::value v) override { finish("resolve", write_released(std::move(v)), false); }
  void resolve_text(std::string text) override { finish("resolve", std::move(text), false); }
  void reject(json::value v) override { finish("reject", write_released(std::move(v)), true); }

 private:
  static std::string write_released(json::value v) {
    std::string text = write_json(v);
    release_json(std::move(v));
    return text;
  }
  void finish(const char* kind, std::string text, bool rejected) {
    out_.answer(kind, text);
    text = {};
    std::lock_guard lk(calls_.m);
    --calls_.outstanding;
    calls_.any_rejected = calls_.any_rejected || rejected;
    calls_.cv.notify_all();
  }
  Output& out_;
  Calls& calls_;
};

class PrintChannel : public Channel {
 public:
  PrintChannel(Output& out, std::uint64_t id) : out_(out), id_(id) {}
  std::uint64_t id() const override { return id_; }
  bool send(json::value message) override {
    out_.line({{"kind", "channel"}, {"id", id_}, {"message", std::move(message)}});
    return true;
  }

 private:
  Output& out_;
  std::uint64_t id_;
};

class HeadlessApp : public AppHandle {
 public:
  explicit HeadlessApp(Output& out) : out_(out) {}
  void emit_all(std::string_view event, json::value payload) override {
    out_.line({{"kind", "event"}, {"name", event}, {"target", "all"}, {"payload", std::move(payload)}});
  }
  void emit_to(std::string_view label, std::string_view event, json::value payload) override {
    out_.line({{"kind", "event"}, {"name", event}, {"target", label}, {"payload", payload}});
    if (event == "terminal://new-session" && on_new_session) on_new_session(std::string(label), payload);
  }
  // Set before the first call; runs on the thread that emitted the event.
  std::function<void(const std::string& label, const json::value& payload)> on_new_session;
  // Each message dialog is printed and answered with the next --answer, or closed.
  std::deque<std::string> answers;
  void message_dialog(const MessageRequest& request, MessageDone done) override {
    json::array buttons;
    for (const auto& b : request.buttons) buttons.emplace_back(b);
    out_.line({{"kind", "dialog"}, {"title", request.title}, {"message", request.message}, {"buttons", std::move(buttons)}});
    std::optional<std::string> answer;
    {
      std::lock_guard lk(answers_m_);
      if (!answers.empty()) {
        answer = std::move(answers.front());
        answers.pop_front();
      }
    }
    done(std::move(answer));
  }
  // A restart ends the run as it would end the application.
  std::string restart(const std::filesystem::path&) override {
    out_.line({{"kind", "restart"}});
    std::_Exit(0);
  }
  ChannelPtr channel(std::string_view, std::uint64_t id) override { return std::make_shared<PrintChannel>(out_, id); }

 private:
  Output& out_;
  std::mutex answers_m_;
};

struct Options {
  std::string window = "main";
  double wait_seconds = 0;
  double timeout_seconds = 120;
  std::string command;
  std::string json = "{}";
  bool answer_new_session = false;
  std::deque<std::string> answers;
};

// The arguments of the create_session that answers a "terminal://new-session".
json::object new_session_arguments(const json::value& payload, std::uint64_t number) {
  json::object a;
  a["id"] = "session-" + std::to_string(number);
  if (const auto* o = payload.if_object())
    for (const char* key : {"command", "kind", "name", "env"})
      if (const auto* v = o->if_contains(key)) a[key] = *v;
  return a;
}

int usage() {
  std::fprintf(stderr,
               "usage: tessaryn-invoke [--window LABEL] [--wait SECONDS] [--timeout SECONDS] [--answer-new-session]\n"
               "                       [--answer LABEL]... [CMD ['JSON']]\n"
               "       without CMD, a script is read from standard input\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        usage();
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--window") opt.window = value();
    else if (a == "--wait") opt.wait_seconds = std::stod(value());
    else if (a == "--timeout") opt.timeout_seconds = std::stod(value());
    else if (a == "--answer-new-session") opt.answer_new_session = true;
    else if (a == "--answer") opt.answers.push_back(value());
    else if (a == "--help" || a == "-h") return usage();
    else break;
  }
  bool script = i >= argc;
  if (!script) {
    opt.command = argv[i++];
    if (i < argc) opt.json = argv[i++];
    if (i < argc) return usage();
  }

  install_crash_hook();
  AppContext ctx = app_context();
  logging::init({.level = log_level_from_env(), .console = stderr, .mask = mask_device_codes});
  raise_fd_limit(system_rlimit_ops());
  net::install_tls_provider();

  Output out;
  Calls calls;
  auto app = std::make_shared<HeadlessApp>(out);
  app->state = make_identified_state(*app);
  app->metrics = std::make_shared<MetricsCache>();
  app->node_counts = std::make_shared<NodeCountCache>();
  app->terminals = std::make_shared<TerminalSessions>();
  app->paths = {host::config_dir(ctx.identifier), host::log_dir(ctx.identifier)};
  app->test_settings = AppHandle::TestSettings::InvokeTool;
  app->answers = std::move(opt.answers);
  CommandHandler handler = command_handler_for(log_level_from_env());
  std::uint64_t next_channel = 1;
  auto timeout = std::chrono::duration<double>(opt.timeout_seconds);

  auto wait_all = [&] {
    std::unique_lock lk(calls.m);
    return calls.cv.wait_for(lk, timeout, [&] { return calls.outstanding == 0; });
  };

  auto dispatch = [&](const std::string& command, json::value payload, const std::string& window) {
    {
      std::lock_guard lk(calls.m);
      ++calls.outstanding;
    }
    Invoke inv{command, std::move(payload), window, Resolver(command, std::make_shared<PrintResponder>(out, calls)),
               app, {}};
    handle_invoke(handler, std::move(inv));
  };
  std::atomic<std::uint64_t> sessions_answered{0};
  if (opt.answer_new_session)
    app->on_new_session = [&](const std::string& label, const json::value& payload) {
      dispatch("create_session", new_session_arguments(payload, ++sessions_answered), label);
    };

  auto send = [&](const std::string& command, const std::string& text, bool wait) -> bool {
    boost::system::error_code ec;
    json::value payload = read_json(text, ec);
    if (ec) {
      std::fprintf(stderr, "tessaryn-invoke: the arguments of %s are not JSON: %s\n", command.c_str(),
                   ec.message().c_str());
      return false;
    }
    if (payload.is_object())
      for (auto& kv : payload.get_object())
        if (kv.value().is_string() && kv.value().get_string() == "$channel")
          kv.value() = std::string(channel_prefix) + std::to_string(next_channel++);
    dispatch(command, std::move(payload), opt.window);
    return !wait || wait_all();
  };

  bool ok = true;
  if (!script) {
    ok = send(opt.command, opt.json, true);
  } else {
    std::string line;
    int number = 0;
    while (std::getline(std::cin, line)) {
      ++number;
      std::string error;
      auto parsed = invoke_tool::parse_script_line(line, error);
      if (!parsed) {
        std::fprintf(stderr, "tessaryn-invoke: line %d: %s\n", number, error.c_str());
        ok = false;
        break;
      }
      if (parsed->kind == invoke_tool::ScriptLine::Kind::Sleep)
        std::this_thread::sleep_for(std::chrono::duration<double>(parsed->seconds));
      else if (parsed->kind == invoke_tool::ScriptLine::Kind::Call && !send(parsed->command, parsed->json, !parsed->no_wait)) {
        ok = false;
        break;
      }
    }
  }
  if (ok && !wait_all()) {
    std::fprintf(stderr, "tessaryn-invoke: a call was not answered within %.0f s\n", opt.timeout_seconds);
    ok = false;
  }
  if (opt.wait_seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(opt.wait_seconds));
  bool rejected;
  {
    std::lock_guard lk(calls.m);
    rejected = calls.any_rejected;
  }
  // Worker threads may still run; leave without tearing down what they use.
  std::_Exit(ok && !rejected ? 0 : 1);
}
