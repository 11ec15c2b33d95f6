#include "platform/webview/outbox.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/log_target.hpp"
#include "base/logging.hpp"
#include "base/timings.hpp"
#include "platform/webview/bridge.hpp"

namespace tessaryn::webview {

namespace {
constexpr std::size_t kMiB = 1024 * 1024;
// Pushes message when there is an outbox, then drops it without recursing:
// answers and channel messages carry objects as deep as the reader takes.
bool push_and_release(PageOutbox* outbox, std::uint64_t generation, json::object message) {
  json::value held(std::move(message));
  bool pushed = outbox && outbox->push(generation, held.get_object());
  release_json(std::move(held));
  return pushed;
}
// The text of a message whose last member is null, up to that member's
// value: the head a value's own text completes (with the closing brace).
std::string head_before_value(const json::object& message) {
  std::string head = write_json(message);
  head.resize(head.size() - std::string_view("null}").size());
  return head;
}
// The text channel_message() makes before the message.
std::string channel_head(std::uint64_t channel) { return head_before_value(channel_message(channel, nullptr)); }
// The text resolve_message() makes before the answer.
std::string resolve_head(std::uint64_t call) { return head_before_value(resolve_message(call, nullptr)); }
}  // namespace

bool PageOutbox::push(std::uint64_t generation, const json::object& message) {
  return push_text(generation, write_json(message));
}

bool PageOutbox::push_text(std::uint64_t generation, std::string text) {
  return push_pieces(generation, std::nullopt, {text, {}, {}});
}

bool PageOutbox::push_channel(std::uint64_t generation, std::uint64_t epoch, const json::object& message) {
  std::string text = write_json(message);
  return push_pieces(generation, epoch, {text, {}, {}});
}

bool PageOutbox::push_channel_text(std::uint64_t generation, std::uint64_t epoch, std::uint64_t channel,
                                   std::string_view message) {
  // The message channel_message() makes, with the text as its message.
  std::string head = channel_head(channel);
  return push_pieces(generation, epoch, {head, message, "}"});
}

TextFrame PageOutbox::channel_frame(std::uint64_t channel) {
  // The batch's bracket, the message of the channel, and room for the closing bracket.
  return {"[" + channel_head(channel), "}", 1};
}

bool PageOutbox::push_channel_framed(std::uint64_t generation, std::uint64_t epoch, std::string framed) {
  Batch own;
  own.text = std::move(framed);
  if (own.text.capacity() == own.text.size()) own.text.reserve(own.text.size() + 1);
  own.marks.push_back({own.text.size(), true});
  own.sealed = true;
  std::string_view message(own.text);
  message.remove_prefix(1);
  return push_pieces(generation, epoch, {message, {}, {}}, std::move(own));
}

bool PageOutbox::push_string_answer(std::uint64_t generation, std::uint64_t call, std::string text) {
  Batch own;
  own.string_head = resolve_head(call);
  own.text = std::move(text);
  own.sealed = true;
  // With a batch of its own, only the message's size is read.
  Pieces message{*own.string_head, own.text, "}"};
  return push_pieces(generation, std::nullopt, message, std::move(own));
}

void PageOutbox::deliver_string(std::string_view head, std::string text) {
  std::string value = write_json(json::string(text));
  text = {};
  std::string batch;
  batch.reserve(head.size() + value.size() + 3);
  batch.append("[").append(head).append(value).append("}]");
  deliver(std::move(batch));
}

PageOutbox::Batch PageOutbox::own_batch(const Pieces& message, bool channel) {
  Batch b;
  b.text.reserve(message.size() + 2);
  b.text += '[';
  b.text.append(message.head).append(message.body).append(message.tail);
  b.marks.push_back({b.text.size(), channel});
  b.sealed = true;
  return b;
}

void PageOutbox::append(std::deque<Batch>& batches, const Pieces& message, bool channel) {
  if (batches.empty() || batches.back().sealed) batches.emplace_back();
  Batch& b = batches.back();
  std::string& t = b.text;
  // Room for the closing bracket is kept, so a drain never moves the text.
  std::size_t want = t.size() + 1 + message.size() + 1;
  if (want > t.capacity()) t.reserve(std::max(want, 2 * t.capacity()));
  t += t.empty() ? '[' : ',';
  t.append(message.head).append(message.body).append(message.tail);
  b.marks.push_back({t.size(), channel});
}

bool PageOutbox::push_pieces(std::uint64_t generation, std::optional<std::uint64_t> epoch, const Pieces& message,
                             std::optional<Batch> own) {
  const bool channel = epoch.has_value();
  // A large message is written into a batch of its own once, outside the
  // lock, instead of being appended to the batch being filled.
  if (!own && message.size() >= kLargeMessage) own = own_batch(message, channel);
  std::optional<Millis> wake;
  std::size_t ended_at = 0;
  {
    std::lock_guard lk(m_);
    if (closed_) return false;
    if (channel && *epoch != epoch_) return false;
    // For a page that is gone: dropped (a channel of it is closed).
    if (generation != generation_.load()) return !channel;
    std::size_t waiting = queued_bytes_ + (channel ? handed_unread() : 0);
    if (channel && waiting + message.size() > timings().window_outbox_limit) {
      end_channels(waiting);
      ended_at = waiting;
    } else {
      queued_bytes_ += message.size();
      if (own) batches_.push_back(std::move(*own));
      else append(batches_, message, channel);
    }
    if (!channel || ended_at) {
      // Answers and events go at once.
      if (!wake_soon_) wake = Millis(0);
    } else if (!wake_pending_) {
      // A channel message waits for the end of the interval since the last drain.
      auto since = now() - last_drain_;
      auto interval = channel_wake_interval_;
      wake = since >= interval ? Millis(0) : std::chrono::ceil<Millis>(interval - since);
    }
    if (wake) {
      wake_pending_ = true;
      wake_soon_ = wake->count() == 0;
    }
  }
  if (wake) schedule(*wake);
  if (ended_at)
    logging::error(log_target::kWebview, "window {}: its page did not take its messages ({} bytes waited); its channels were ended",
                   label_, ended_at);
  return ended_at == 0;
}

void PageOutbox::end_channels(std::size_t waiting) {
  std::deque<Batch> kept;
  queued_bytes_ = 0;
  for (Batch& b : batches_) {
    if (b.string_head) {
      queued_bytes_ += b.string_head->size() + b.text.size() + 1;
      kept.push_back(std::move(b));
      continue;
    }
    std::size_t start = 1;  // after '[' or ','
    for (const auto& m : b.marks) {
      std::string_view text(b.text.data() + start, m.end - start);
      start = m.end + 1;
      if (m.channel) continue;
      queued_bytes_ += text.size();
      append(kept, {text, {}, {}}, false);
    }
  }
  batches_ = std::move(kept);
  std::string note = write_json(json::object{
      {"kind", "channels-ended"},
      {"upTo", last_channel_},
      {"message", fmt::format("The window stopped taking its messages while more than {} MiB waited; its live "
                              "updates were ended.",
                              std::max<std::size_t>(1, waiting / kMiB))}});
  queued_bytes_ += note.size();
  append(batches_, {note, {}, {}}, false);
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
  batches_.clear();
  queued_bytes_ = 0;
}

bool PageOutbox::closed() const {
  std::lock_guard lk(m_);
  return closed_;
}

void PageOutbox::close() {
  std::lock_guard lk(m_);
  closed_ = true;
  batches_.clear();
  queued_bytes_ = 0;
}

void PageOutbox::drain() {
  std::deque<Batch> batches;
  {
    std::lock_guard lk(m_);
    batches.swap(batches_);
    queued_bytes_ = 0;
    wake_pending_ = wake_soon_ = false;
    last_drain_ = now();
    if (closed_) return;
  }
  if (!page_present()) return;
  for (Batch& b : batches) {
    if (b.string_head) {
      deliver_string(*b.string_head, std::move(b.text));
      continue;
    }
    b.text += ']';  // within the room kept for it
    deliver(std::move(b.text));
  }
}

void OutboxResponder::resolve(json::value value) {
  push_and_release(outbox_.lock().get(), generation_, resolve_message(call_, std::move(value)));
}

void OutboxResponder::resolve_text(std::string json_text) {
  auto outbox = outbox_.lock();
  if (!outbox) return;
  // The message resolve_message() makes, with the answer's text as its value.
  json_text.insert(0, resolve_head(call_));  // in place when the text has the room
  json_text += '}';
  outbox->push_text(generation_, std::move(json_text));
}

void OutboxResponder::resolve_string(std::string text) {
  // The window's bridge hands a raw string to the page as a C string, which
  // would end it at its first NUL (a terminal may print one): such a string
  // goes escaped, as any other value.
  if (text.find('\0') != std::string::npos) return resolve(json::string(text));
  if (auto outbox = outbox_.lock()) outbox->push_string_answer(generation_, call_, std::move(text));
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

bool PageChannel::send_text(std::string json_text) {
  auto o = outbox_.lock();
  if (!o || o->generation() != generation_) return false;
  return o->push_channel_text(generation_, epoch_, id_, json_text);
}

std::optional<TextFrame> PageChannel::frame(std::size_t size) const {
  if (size < PageOutbox::kLargeMessage) return std::nullopt;
  return PageOutbox::channel_frame(id_);
}

bool PageChannel::send_framed(std::string framed) {
  auto o = outbox_.lock();
  if (!o || o->generation() != generation_) return false;
  return o->push_channel_framed(generation_, epoch_, std::move(framed));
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
