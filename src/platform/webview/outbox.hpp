#pragma once
// Messages on their way to one window's page. Any thread pushes; the shell's
// main loop drains, so the page sees them in the order they were pushed, in
// batches. Each page a window loads is a new generation: what was pushed for
// an earlier page (before a reload) is dropped.
//
// A page that stops taking its messages must not hold the process's memory:
// when what waits for it (here and in the transport) would pass the limit of
// the timings table, every channel open in the page ends, its waiting channel
// messages are dropped, and the page is told so once it reads again. Answers
// and events still go; channels opened later start afresh.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "command/invoke.hpp"

namespace tessaryn::webview {

class PageOutbox : public std::enable_shared_from_this<PageOutbox> {
 public:
  explicit PageOutbox(std::string label) : label_(std::move(label)) {}
  virtual ~PageOutbox() = default;

  // An answer, event or note of the shell. False once the outbox is closed.
  bool push(std::uint64_t generation, const json::object& message);
  // The same, already written as JSON text.
  bool push_text(std::uint64_t generation, std::string text);
  // A message of a channel opened in the given epoch; false once the outbox is
  // closed or the channels of that epoch were ended.
  bool push_channel(std::uint64_t generation, std::uint64_t epoch, const json::object& message);
  // A channel of the page opens: the epoch it belongs to.
  std::uint64_t open_channel(std::uint64_t id);
  std::uint64_t generation() const { return generation_.load(); }
  bool closed() const;

  // Main thread: a new page in the window; a closed window.
  void next_generation();
  void close();

 protected:
  // Arranges for drain() to run soon on the main thread.
  virtual void schedule() = 0;
  // Main thread: whether a page can take messages now, and handing it one
  // JSON array of them.
  virtual bool page_present() const = 0;
  virtual void deliver(std::string batch) = 0;
  // Bytes handed to the transport that the page has not taken yet; any thread.
  virtual std::size_t handed_unread() const { return 0; }
  void drain();

 private:
  struct Item {
    std::uint64_t generation;
    bool channel;
    std::string text;
  };
  // Under m_: ends the channels of the current epoch.
  void end_channels(std::size_t waiting);

  const std::string label_;
  mutable std::mutex m_;
  std::vector<Item> items_;
  std::size_t queued_bytes_ = 0;
  std::uint64_t epoch_ = 0;
  std::uint64_t last_channel_ = 0;  // the highest channel id opened in this epoch
  bool scheduled_ = false;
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
  void reject(json::value error) override;

 private:
  std::weak_ptr<PageOutbox> outbox_;
  std::uint64_t call_, generation_;
};

// A channel of the page that created it; closed for a later page.
class PageChannel : public Channel {
 public:
  PageChannel(std::weak_ptr<PageOutbox> outbox, std::uint64_t id, std::uint64_t generation, std::uint64_t epoch)
      : outbox_(std::move(outbox)), id_(id), generation_(generation), epoch_(epoch) {}
  std::uint64_t id() const override { return id_; }
  bool send(json::value message) override;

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
