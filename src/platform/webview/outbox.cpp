#include "platform/webview/outbox.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/logging.hpp"
#include "base/timings.hpp"
#include "platform/webview/bridge.hpp"

namespace tessaryn::webview {

namespace {
constexpr std::string_view kTarget = "tessaryn::webview";
constexpr std::size_t kMiB = 1024 * 1024;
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
  return push_text(generation, write_json(message));
}

bool PageOutbox::push_text(std::uint64_t generation, std::string text) {
  bool schedule_now = false;
  {
    std::lock_guard lk(m_);
    if (closed_) return false;
    queued_bytes_ += text.size();
    items_.push_back({generation, false, std::move(text)});
    schedule_now = !std::exchange(scheduled_, true);
  }
  if (schedule_now) schedule();
  return true;
}

bool PageOutbox::push_channel(std::uint64_t generation, std::uint64_t epoch, const json::object& message) {
  std::string text = write_json(message);
  std::size_t ended_at = 0;
  bool schedule_now = false;
  {
    std::lock_guard lk(m_);
    if (closed_ || epoch != epoch_) return false;
    std::size_t waiting = queued_bytes_ + handed_unread();
    if (waiting + text.size() > timings().window_outbox_limit) {
      end_channels(waiting);
      ended_at = waiting;
    } else {
      queued_bytes_ += text.size();
      items_.push_back({generation, true, std::move(text)});
    }
    schedule_now = !std::exchange(scheduled_, true);
  }
  if (schedule_now) schedule();
  if (ended_at)
    logging::error(kTarget, "window {}: its page did not take its messages ({} bytes waited); its channels were ended",
                   label_, ended_at);
  return ended_at == 0;
}

void PageOutbox::end_channels(std::size_t waiting) {
  std::erase_if(items_, [&](const Item& item) {
    if (item.channel) queued_bytes_ -= item.text.size();
    return item.channel;
  });
  std::string note = write_json(json::object{
      {"kind", "channels-ended"},
      {"upTo", last_channel_},
      {"message", fmt::format("The window stopped taking its messages while more than {} MiB waited; its live "
                              "updates were ended.",
                              std::max<std::size_t>(1, waiting / kMiB))}});
  queued_bytes_ += note.size();
  items_.push_back({generation_.load(), false, std::move(note)});
  ++epoch_;
  last_channel_ = 0;
}

std::uint64_t PageOutbox::open_channel(std::uint64_t id) {
  std::lock_guard lk(m_);
  last_channel_ = std::max(last_channel_, id);
  return epoch_;
}

void PageOutbox::next_generation() {
  std::lock_guard lk(m_);
  generation_.fetch_add(1);
  last_channel_ = 0;
}

bool PageOutbox::closed() const {
  std::lock_guard lk(m_);
  return closed_;
}

void PageOutbox::close() {
  std::lock_guard lk(m_);
  closed_ = true;
  items_.clear();
  queued_bytes_ = 0;
}

void PageOutbox::drain() {
  std::vector<Item> items;
  {
    std::lock_guard lk(m_);
    items.swap(items_);
    queued_bytes_ = 0;
    scheduled_ = false;
    if (closed_) return;
  }
  if (!page_present()) return;
  std::uint64_t current = generation_.load();
  std::string batch = "[";
  for (auto& item : items) {
    if (item.generation != current) continue;
    if (batch.size() > 1) batch += ',';
    batch += item.text;
  }
  if (batch.size() == 1) return;
  batch += ']';
  deliver(std::move(batch));
}

void OutboxResponder::resolve(json::value value) {
  push_and_release(outbox_.lock().get(), generation_, resolve_message(call_, std::move(value)));
}

void OutboxResponder::resolve_text(std::string json_text) {
  auto outbox = outbox_.lock();
  if (!outbox) return;
  // The message resolve_message() makes, with the answer's text as its value.
  std::string head = write_json(resolve_message(call_, nullptr));
  head.resize(head.size() - std::string_view("null}").size());
  json_text.insert(0, head);  // in place when the text has the room
  json_text += '}';
  outbox->push_text(generation_, std::move(json_text));
}

void OutboxResponder::reject(json::value error) {
  push_and_release(outbox_.lock().get(), generation_, reject_message(call_, std::move(error)));
}

bool PageChannel::send(json::value message) {
  auto o = outbox_.lock();
  if (!o || o->generation() != generation_) return false;
  json::value held(channel_message(id_, std::move(message)));
  bool pushed = o->push_channel(generation_, epoch_, held.get_object());
  release_json(std::move(held));
  return pushed;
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
  std::uint64_t generation = o->generation();
  return std::make_shared<PageChannel>(o, id, generation, o->open_channel(id));
}

}  // namespace tessaryn::webview
