#pragma once
// Messages on their way to one window's page. Any thread pushes; the shell's
// main loop drains, so the page sees them in the order they were pushed, in
// batches. Each page a window loads is a new generation: what was pushed for
// an earlier page (before a reload) is dropped.
//
// Messages are written into the batch they leave in as they are pushed, so a
// drain hands the batches on as they are. Answers and events wake the main
// loop at once; channel messages, which come in bursts (a watcher's changes),
// wake it at most once per wake interval (kChannelWakeInterval), so that a
// burst costs the main loop one wake per interval rather than one per
// message.
//
// A page that stops taking its messages must not hold the process's memory:
// when what waits for it (here and in the transport) would pass the limit of
// the timings table, every channel open in the page ends, its waiting channel
// messages are dropped, and the page is told so once it reads again. Answers
// and events still go; channels opened later start afresh.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "command/invoke.hpp"
#include "command/text_channel.hpp"

namespace tessaryn::webview {

class PageOutbox : public std::enable_shared_from_this<PageOutbox> {
 public:
  // The shortest time between two wakes of the main loop for channel messages.
  static constexpr std::chrono::milliseconds kChannelWakeInterval{8};
  explicit PageOutbox(std::string label, std::chrono::milliseconds channel_wake_interval = kChannelWakeInterval)
      : label_(std::move(label)), channel_wake_interval_(channel_wake_interval) {}
  virtual ~PageOutbox() = default;

  // An answer, event or note of the shell. False once the outbox is closed.
  bool push(std::uint64_t generation, const json::object& message);
  // The same, already written as JSON text.
  bool push_text(std::uint64_t generation, std::string text);
  // The answer of call `call` that is the string `text` (valid UTF-8): the
  // page sees the message resolve_message(call, text) makes; a transport that
  // carries text as it is sends it unescaped (deliver_string).
  bool push_string_answer(std::uint64_t generation, std::uint64_t call, std::string text);
  // A message of a channel opened in the given epoch; false once the outbox is
  // closed or the channels of that epoch were ended.
  bool push_channel(std::uint64_t generation, std::uint64_t epoch, const json::object& message);
  // A message of the channel `channel`, already written as JSON text.
  bool push_channel_text(std::uint64_t generation, std::uint64_t epoch, std::uint64_t channel,
                         std::string_view message);
  // A message at least this long leaves in a batch of its own.
  static constexpr std::size_t kLargeMessage = 1024 * 1024;
  // The frame of such a message of the channel `channel`: written inside it,
  // the message is its batch as it is, and push_channel_framed takes it
  // without copying it.
  static TextFrame channel_frame(std::uint64_t channel);
  bool push_channel_framed(std::uint64_t generation, std::uint64_t epoch, std::string framed);
  // A channel of the page opens: the epoch it belongs to.
  std::uint64_t open_channel(std::uint64_t id);
  std::uint64_t generation() const { return generation_.load(); }
  bool closed() const;

  // Main thread: a new page in the window; a closed window.
  void next_generation();
  void close();

 protected:
  // Arranges for drain() to run on the main thread once `after` has passed
  // (zero: as soon as it can).
  virtual void schedule(std::chrono::milliseconds after) = 0;
  // The clock the wake interval is measured by.
  virtual std::chrono::steady_clock::time_point now() const { return std::chrono::steady_clock::now(); }
  // Main thread: whether a page can take messages now, and handing it one
  // JSON array of them.
  virtual bool page_present() const = 0;
  virtual void deliver(std::string batch) = 0;
  // Main thread: hands the page a string answer, `head` its message's text up
  // to the value (`{"kind":"resolve","call":1,"value":`) and `text` the value
  // as it is. This one writes it as a batch of JSON for deliver.
  virtual void deliver_string(std::string_view head, std::string text);
  // Bytes handed to the transport that the page has not taken yet; any thread.
  virtual std::size_t handed_unread() const { return 0; }
  void drain();

 private:
  // A message as the pieces of its text, written one after the other.
  struct Pieces {
    std::string_view head, body, tail;
    std::size_t size() const { return head.size() + body.size() + tail.size(); }
  };
  // A batch being filled: the text of a JSON array without its closing
  // bracket (with room for it), and where each message in it ends.
  struct Batch {
    std::string text;
    struct Mark {
      std::size_t end;
      bool channel;
    };
    std::vector<Mark> marks;
    bool sealed = false;  // holds one large message: the next one starts a batch
    // A string answer: `text` is the value as it is, after the message's head.
    std::optional<std::string> string_head;
  };
  static Batch own_batch(const Pieces& message, bool channel);
  static void append(std::deque<Batch>& batches, const Pieces& message, bool channel);
  // An answer or event (no epoch) or a channel message; `own` is its batch
  // when it was written as one.
  bool push_pieces(std::uint64_t generation, std::optional<std::uint64_t> epoch, const Pieces& message,
                   std::optional<Batch> own = std::nullopt);
  // Under m_: ends the channels of the current epoch.
  void end_channels(std::size_t waiting);

  const std::string label_;
  const std::chrono::milliseconds channel_wake_interval_;
  mutable std::mutex m_;
  std::deque<Batch> batches_;
  std::size_t queued_bytes_ = 0;
  std::uint64_t epoch_ = 0;
  std::uint64_t last_channel_ = 0;  // the highest channel id opened in this epoch
  bool wake_pending_ = false;       // a drain is scheduled
  bool wake_soon_ = false;          // ... and runs as soon as it can
  std::chrono::steady_clock::time_point last_drain_{};
  bool closed_ = false;
  std::atomic<std::uint64_t> generation_{0};
};

// The answer of one page call, for the page that made it.
class OutboxResponder : public Responder {
 public:
  OutboxResponder(std::weak_ptr<PageOutbox> outbox, std::uint64_t call, std::uint64_t generation)
      : outbox_(std::move(outbox)), call_(call), generation_(generation) {}
  void resolve(json::value value) override;
  void resolve_text(std::string json_text) override;
  void resolve_string(std::string text) override;
  void reject(json::value error) override;

 private:
  std::weak_ptr<PageOutbox> outbox_;
  std::uint64_t call_, generation_;
};

// A channel of the page that created it; closed for a later page.
class PageChannel : public Channel, public TextChannel {
 public:
  PageChannel(std::weak_ptr<PageOutbox> outbox, std::uint64_t id, std::uint64_t generation, std::uint64_t epoch)
      : outbox_(std::move(outbox)), id_(id), generation_(generation), epoch_(epoch) {}
  std::uint64_t id() const override { return id_; }
  bool send(json::value message) override;
  bool send_text(std::string json_text) override;
  std::optional<TextFrame> frame(std::size_t size) const override;
  bool send_framed(std::string framed) override;

 private:
  std::weak_ptr<PageOutbox> outbox_;
  std::uint64_t id_, generation_, epoch_;
};

// The outboxes of a shell's windows by label, for senders on any thread.
class PageOutboxes {
 public:
  void add(const std::string& label, std::shared_ptr<PageOutbox> outbox);
  void remove(std::string_view label);
  void emit_all(std::string_view event, const json::value& payload) const;
  void emit_to(std::string_view label, std::string_view event, json::value payload) const;
  // A channel to the window's current page; none for a window that is gone.
  ChannelPtr channel(std::string_view label, std::uint64_t id) const;

 private:
  std::shared_ptr<PageOutbox> find(std::string_view label) const;
  mutable std::mutex m_;
  std::map<std::string, std::shared_ptr<PageOutbox>, std::less<>> outboxes_;
};

}  // namespace tessaryn::webview
