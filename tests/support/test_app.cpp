/*
 * Records what commands do so that tests can check it afterwards. send hands a command to
 * handle_invoke with a Recorder behind its Resolver, and call also blocks until the answer is
 * there. Events and channel messages pile up in the order they arrive; the accessors return copies
 * taken under a lock, as other threads may still be adding.
 */
#include "support/test_app.hpp"

#include "state/app_state.hpp"
#include "state/metrics_cache.hpp"
#include "state/node_count_cache.hpp"
#include "terminal/sessions.hpp"

namespace tessaryn::testing {

void Recorder::set(Answer a) {
  std::lock_guard lk(m_);
  answers_.push_back(std::move(a));
  cv_.notify_all();
}

// Returns the first answer, however often it is called. A timeout comes back as a rejection with a
// placeholder text, so a test that checks only resolved cannot tell the two apart.
Answer Recorder::wait(std::chrono::seconds limit) {
  std::unique_lock lk(m_);
  if (!cv_.wait_for(lk, limit, [&] { return !answers_.empty(); })) return {false, json::string("<no answer>")};
  return answers_.front();
}

int Recorder::count() const {
  std::lock_guard lk(m_);
  return static_cast<int>(answers_.size());
}

namespace {
// A template because Sent is a private type of TestApp that this class cannot name;
// TestApp::channel supplies it.
template <class Sent>
class RecordingChannel : public Channel {
 public:
  RecordingChannel(std::uint64_t id, std::shared_ptr<Sent> sent) : id_(id), sent_(std::move(sent)) {}
  std::uint64_t id() const override { return id_; }
  bool send(json::value message) override {
    std::lock_guard lk(sent_->m);
    sent_->messages.emplace_back(id_, std::move(message));
    return true;
  }

 private:
  std::uint64_t id_;
  std::shared_ptr<Sent> sent_;
};
}  // namespace

TestApp::TestApp() {
  state = make_state("device", "host", "agent");
  metrics = std::make_shared<MetricsCache>();
  node_counts = std::make_shared<NodeCountCache>();
  terminals = std::make_shared<TerminalSessions>();
}

void TestApp::emit_all(std::string_view event, json::value payload) {
  std::lock_guard lk(m_);
  events_.push_back({std::string(event), "all", std::move(payload)});
  events_cv_.notify_all();
}

void TestApp::emit_to(std::string_view label, std::string_view event, json::value payload) {
  std::lock_guard lk(m_);
  events_.push_back({std::string(event), std::string(label), std::move(payload)});
  events_cv_.notify_all();
}

// Recorded events are not removed, so one emitted before the call counts as well, and a second
// wait for the same name and payload succeeds at once. Returns false when the limit passes without
// a match.
bool TestApp::wait_for_event(std::string_view name, const json::value& payload, std::chrono::seconds limit) const {
  std::unique_lock lk(m_);
  return events_cv_.wait_for(lk, limit, [&] {
    for (const auto& e : events_)
      if (e.name == name && e.payload == payload) return true;
    return false;
  });
}

// The label is ignored. Channels opened with the same id share one record, so channel_messages
// cannot tell them apart.
ChannelPtr TestApp::channel(std::string_view, std::uint64_t id) {
  return std::make_shared<RecordingChannel<Sent>>(id, sent_);
}

std::vector<Event> TestApp::events() const {
  std::lock_guard lk(m_);
  return events_;
}

std::vector<json::value> TestApp::channel_messages(std::uint64_t id) const {
  std::lock_guard lk(sent_->m);
  std::vector<json::value> out;
  for (const auto& [cid, v] : sent_->messages)
    if (cid == id) out.push_back(v);
  return out;
}

std::shared_ptr<Recorder> send(const std::shared_ptr<TestApp>& app, const std::string& command, json::value args,
                               const std::string& window) {
  auto rec = std::make_shared<Recorder>();
  handle_invoke(&trace_ipc_command, Invoke{command, std::move(args), window, Resolver(command, rec), app, {}});
  return rec;
}

Answer call(const std::shared_ptr<TestApp>& app, const std::string& command, json::value args,
            const std::string& window) {
  return send(app, command, std::move(args), window)->wait();
}

}  // namespace tessaryn::testing
