#include "platform/webview/outbox.hpp"

#include "platform/webview/bridge.hpp"

namespace tessaryn::webview {

namespace {
// Pushes message when there is an outbox, then drops it without recursing:
// answers and channel messages carry objects as deep as the reader takes.
bool push_and_release(PageOutbox* outbox, std::uint64_t generation, json::object message) {
  json::value held(std::move(message));
  bool pushed = outbox && outbox->push(generation, held.get_object());
  release_json(std::move(held));
  return pushed;
}
}  // namespace

bool PageOutbox::push(std::uint64_t generation, const json::object& message) {
  std::string text = write_json(message);
  bool schedule_now = false;
  {
    std::lock_guard lk(m_);
    if (closed_) return false;
    items_.emplace_back(generation, std::move(text));
    schedule_now = !std::exchange(scheduled_, true);
  }
  if (schedule_now) schedule();
  return true;
}

bool PageOutbox::closed() const {
  std::lock_guard lk(m_);
  return closed_;
}

void PageOutbox::close() {
  std::lock_guard lk(m_);
  closed_ = true;
  items_.clear();
}

void PageOutbox::drain() {
  std::vector<std::pair<std::uint64_t, std::string>> items;
  {
    std::lock_guard lk(m_);
    items.swap(items_);
    scheduled_ = false;
    if (closed_) return;
  }
  if (!page_present()) return;
  std::uint64_t current = generation_.load();
  std::string batch = "[";
  for (auto& [gen, text] : items) {
    if (gen != current) continue;
    if (batch.size() > 1) batch += ',';
    batch += text;
  }
  if (batch.size() == 1) return;
  batch += ']';
  deliver(std::move(batch));
}

void OutboxResponder::resolve(json::value value) {
  push_and_release(outbox_.lock().get(), generation_, resolve_message(call_, std::move(value)));
}

void OutboxResponder::reject(json::value error) {
  push_and_release(outbox_.lock().get(), generation_, reject_message(call_, std::move(error)));
}

bool PageChannel::send(json::value message) {
  auto o = outbox_.lock();
  bool current = o && o->generation() == generation_;
  return push_and_release(current ? o.get() : nullptr, generation_, channel_message(id_, std::move(message)));
}

void PageOutboxes::add(const std::string& label, std::shared_ptr<PageOutbox> outbox) {
  std::lock_guard lk(m_);
  outboxes_[label] = std::move(outbox);
}

void PageOutboxes::remove(std::string_view label) {
  std::lock_guard lk(m_);
  if (auto it = outboxes_.find(label); it != outboxes_.end()) outboxes_.erase(it);
}

std::shared_ptr<PageOutbox> PageOutboxes::find(std::string_view label) const {
  std::lock_guard lk(m_);
  auto it = outboxes_.find(label);
  return it == outboxes_.end() ? nullptr : it->second;
}

void PageOutboxes::emit_all(std::string_view event, const json::value& payload) const {
  std::vector<std::shared_ptr<PageOutbox>> all;
  {
    std::lock_guard lk(m_);
    for (auto& [label, o] : outboxes_) all.push_back(o);
  }
  for (auto& o : all) o->push(o->generation(), event_message(event, "all", payload));
}

void PageOutboxes::emit_to(std::string_view label, std::string_view event, json::value payload) const {
  if (auto o = find(label)) o->push(o->generation(), event_message(event, label, std::move(payload)));
}

ChannelPtr PageOutboxes::channel(std::string_view label, std::uint64_t id) const {
  auto o = find(label);
  if (!o) return nullptr;
  return std::make_shared<PageChannel>(o, id, o->generation());
}

}  // namespace tessaryn::webview
