#pragma once
// A recording application handle for command tests: events and channel
// messages are kept, and calls are answered into a Recorder.
#include <condition_variable>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "command/dispatch.hpp"
#include "command/invoke.hpp"

namespace tessaryn::testing {

struct Answer {
  bool resolved = false;
  json::value value;
};

class Recorder : public Responder {
 public:
  void resolve(json::value v) override { set({true, std::move(v)}); }
  void reject(json::value v) override { set({false, std::move(v)}); }
  // Waits for the answer (tasks answer on a worker thread); the limit leaves
  // room for the instrumented build on a loaded machine.
  Answer wait(std::chrono::seconds limit = std::chrono::seconds(90));
  int count() const;

 private:
  void set(Answer a);
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::vector<Answer> answers_;
};

struct Event {
  std::string name;
  std::string target;
  json::value payload;
};

class TestApp : public AppHandle {
 public:
  TestApp();
  void emit_all(std::string_view event, json::value payload) override;
  void emit_to(std::string_view label, std::string_view event, json::value payload) override;
  ChannelPtr channel(std::string_view label, std::uint64_t id) override;

  std::vector<Event> events() const;
  // Waits until an event of that name and payload has been emitted.
  bool wait_for_event(std::string_view name, const json::value& payload,
                      std::chrono::seconds limit = std::chrono::seconds(10)) const;
  std::vector<json::value> channel_messages(std::uint64_t id) const;

 private:
  mutable std::mutex m_;
  mutable std::condition_variable events_cv_;
  std::vector<Event> events_;
  // Shared with the channels handed out: a task may still send on its
  // channel after the application handle is gone.
  struct Sent {
    std::mutex m;
    std::vector<std::pair<std::uint64_t, json::value>> messages;
  };
  std::shared_ptr<Sent> sent_ = std::make_shared<Sent>();
};

// Runs one command through the full handler (trace + dispatch); its answer
// comes into the recorder.
std::shared_ptr<Recorder> send(const std::shared_ptr<TestApp>& app, const std::string& command, json::value args,
                               const std::string& window = "main");
// The same, waiting for the answer.
Answer call(const std::shared_ptr<TestApp>& app, const std::string& command, json::value args,
            const std::string& window = "main");

}  // namespace tessaryn::testing
