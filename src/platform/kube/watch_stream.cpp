/*
 * Turns a paged list followed by a watch into one sequence of items. The transport opens both
 * kinds of answer through the client: list bodies pass through an incremental parser into a
 * ListPage, watch bodies are cut into lines. next() drives step(), a state machine that moves from
 * Start through Listing and Opening to Reading, where event_line() interprets each line. A step
 * without a value means that only the state moved on, and next() loops. fail() and quick_end() ask
 * for a delay through delay_pending_, which next() waits out before the following step.
 */
#include "platform/kube/watch_stream.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include <cstring>
#include <memory>

#include "base/json_read.hpp"
#include "base/log_target.hpp"
#include "base/logging.hpp"
#include "base/text.hpp"
#include "base/timings.hpp"
#include "platform/kube/list_items.hpp"

namespace tessaryn::kube {

namespace asio = boost::asio;
using namespace watch_item;

namespace {
// The items of a page as values, and its metadata.
class PageSink : public ListItemSink {
 public:
  ListPage* page = nullptr;
  void item(json::value v) override { page->items.push_back(std::move(v)); }
  // The items handed on are void: the list starts over.
  void restart() override { restarted = true; }
  // Both fields are cleared first, so metadata that lacks one of them leaves no earlier value
  // behind. An empty resourceVersion counts as absent, which step() reports once the page has
  // ended.
  void metadata(json::value m) override {
    page->resource_version.reset();
    page->continue_token.clear();
    const json::object& o = m.get_object();
    if (auto* rv = o.if_contains("resourceVersion"); rv && rv->is_string() && !rv->get_string().empty())
      page->resource_version = std::string(rv->get_string());
    if (auto* c = o.if_contains("continue"); c && c->is_string()) page->continue_token = c->get_string();
  }
  bool restarted = false;
};

// One list answer being read.
struct PageReading {
  // The reader is built from the sink member, so sink has to stay declared before reader.
  explicit PageReading(ApiStream s) : stream(std::move(s)), reader(sink) {}
  ApiStream stream;
  PageSink sink;
  ListItemReader reader;
  std::size_t bytes = 0;
  std::unique_ptr<char[]> piece = std::make_unique_for_overwrite<char[]>(kPiece);
  static constexpr std::size_t kPiece = 256 * 1024;

  // True after each piece, even one that completed no item, so the caller has to look at the page
  // itself; false once the body has ended and the parser has accepted it.
  asio::awaitable<Expected<bool, FailurePtr>> next(ListPage& page, const std::string& path) {
    sink.page = &page;
    auto n = co_await stream.read_some(piece.get(), kPiece);
    if (!n) co_return unexpected(n.error());
    if (*n == 0) {
      if (!reader.finish())
        co_return unexpected(make_failure(FailureKind::Kube,
                                          fmt::format("error decoding response body: {}", reader.error().message())));
      if (!reader.has_items())
        co_return unexpected(make_failure(FailureKind::Kube, "error decoding response body: missing field `items`"));
      co_return false;
    }
    bytes += *n;
    // The total covers one page, since each opened list has its own PageReading. It is checked
    // before parsing, so the piece that passes the limit adds no items.
    if (bytes > timings().api_body_limit)
      co_return unexpected(make_failure(
          FailureKind::Kube, fmt::format("the answer of {} is larger than {}", path, byte_size_text(timings().api_body_limit))));
    if (!reader.write({piece.get(), *n}))
      co_return unexpected(
          make_failure(FailureKind::Kube, fmt::format("error decoding response body: {}", reader.error().message())));
    // A second "items" member would void what was taken of the first; no
    // list answer has one.
    if (sink.restarted)
      co_return unexpected(make_failure(FailureKind::Kube, "error decoding response body: duplicate field `items`"));
    co_return true;
  }
};

// A watch's body cut into lines, read in large pieces into one buffer that
// holds the line being read and what follows it.
struct WatchLines {
  explicit WatchLines(ApiStream s, std::size_t max) : stream(std::move(s)), max_line(max) {}
  ApiStream stream;
  std::size_t max_line;
  std::unique_ptr<char[]> buffer;
  // Between calls start <= scanned <= end <= capacity holds, and [start, scanned) is known to
  // contain no newline, so a line that arrives in many pieces is searched once.
  std::size_t capacity = 0, start = 0, end = 0, scanned = 0;  // the bytes not taken are [start, end)
  static constexpr std::size_t kPiece = 64 * 1024;

  FailurePtr too_long() const {
    return make_failure(FailureKind::Other,
                        fmt::format("a line of the response is longer than {}", byte_size_text(max_line)));
  }
  // Room for one more piece after what is kept; a buffer grown for a long
  // line goes once nothing of it is kept.
  void make_room() {
    std::size_t kept = end - start;
    // Above 256 KiB an emptied buffer is freed, so one huge event does not hold its memory for the
    // rest of the watch; the code below then allocates 64 KiB afresh.
    if (kept == 0 && capacity > 4 * kPiece) {
      buffer.reset();
      capacity = start = end = scanned = 0;
    }
    if (capacity - end >= kPiece) return;
    if (kept + kPiece <= capacity) {
      // Lines already taken left enough space at the front. The old and new place of the kept
      // bytes may overlap, hence memmove.
      std::memmove(buffer.get(), buffer.get() + start, kept);
    } else {
      // A 64 KiB buffer full of one unfinished line grows to 128 KiB, then to 256 KiB; doubling
      // keeps the copying of a long line in proportion to its length.
      std::size_t grown = std::max(capacity * 2, kept + kPiece);
      auto bigger = std::make_unique_for_overwrite<char[]>(grown);
      if (kept) std::memcpy(bigger.get(), buffer.get() + start, kept);
      buffer = std::move(bigger);
      capacity = grown;
    }
    // Both branches put the kept bytes at offset 0, so scanned shifts by the old start, which must
    // still be intact here.
    scanned -= start;
    end = kept;
    start = 0;
  }
  // Hands out lines already in the buffer before it reads again. At the end of the body a last
  // line without a newline is still returned; nullopt means that nothing is left.
  asio::awaitable<Expected<std::optional<std::string>, FailurePtr>> next() {
    for (;;) {
      // Fetched anew on each turn, because make_room() may have replaced the buffer.
      const char* data = buffer.get();
      if (const void* nl = end > scanned ? std::memchr(data + scanned, '\n', end - scanned) : nullptr) {
        std::size_t at = static_cast<const char*>(nl) - data;
        // One read can bring the newline along with bytes past the bound, so finished lines are
        // measured here and unfinished ones below.
        if (at - start > max_line) co_return unexpected(too_long());
        std::string line(data + start, at - start);
        start = scanned = at + 1;
        co_return std::optional<std::string>(std::move(line));
      }
      scanned = end;
      // Checked before make_room(), so that a line without an end cannot make the buffer grow
      // without limit.
      if (end - start > max_line) co_return unexpected(too_long());
      make_room();
      auto n = co_await stream.read_some(buffer.get() + end, capacity - end);
      if (!n) co_return unexpected(n.error());
      if (*n == 0) {
        if (start == end) co_return std::optional<std::string>{};
        std::string last(buffer.get() + start, end - start);
        start = scanned = end;
        co_return std::optional<std::string>(std::move(last));
      }
      end += *n;
    }
  }
};
}  // namespace

// The opening functions are coroutines that use their captures after suspending, so the
// WatchTransport has to outlive the calls awaited on it.
WatchTransport client_transport(ApiClient client, std::string path) {
  WatchTransport t;
  t.list = [client, path](Query q) -> asio::awaitable<Expected<PageReader, FailurePtr>> {
    ApiRequest req;
    req.path = path;
    req.query = std::move(q);
    auto opened = co_await client.stream(std::move(req));
    if (!opened) co_return unexpected(opened.error());
    // PageReading owns a unique_ptr and cannot be copied, while std::function needs a copyable
    // callable; the shared pointer bridges the two.
    auto reading = std::make_shared<PageReading>(std::move(*opened));
    // The coroutine refers to the reading and to the path held in this closure, so the PageReader
    // must be kept until the awaited call is over. step() clears it afterwards.
    co_return PageReader([reading, path](ListPage& page) { return reading->next(page, path); });
  };
  t.watch = [client, path](Query q) -> asio::awaitable<Expected<LineReader, FailurePtr>> {
    ApiRequest req;
    req.path = path;
    req.query = std::move(q);
    auto opened = co_await client.stream(std::move(req));
    if (!opened) co_return unexpected(opened.error());
    // A watch silent for longer than this fails its read with a time-out, which step() recognises
    // through idle_end() and answers by reopening without a delay.
    opened->set_idle_limit(timings().watch_idle_limit);
    auto lines = std::make_shared<WatchLines>(std::move(*opened), timings().watch_line_limit);
    co_return LineReader([lines] { return lines->next(); });
  };
  return t;
}

WatchStream::WatchStream(WatchTransport transport, WatchParams params, WatchBackoff backoff)
    : transport_(std::move(transport)), params_(std::move(params)), backoff_(std::move(backoff)) {}

// The list and the watch both start from this query, so they cover the same set of objects.
Query WatchStream::selectors() const {
  return {{"labelSelector", params_.label_selector}, {"fieldSelector", params_.field_selector}};
}

WatchItem WatchStream::fail(Error e) {
  delay_pending_ = true;
  // A 410 comes either as the status of a refused request or as the code inside an ERROR event;
  // both count towards the same run. Choosing the next phase is left to the caller.
  bool gone = e.kind == ErrorKind::InStreamStatus ? e.code == 410
                                                   : e.failure && e.failure->kind == FailureKind::Api &&
                                                         e.failure->status_code == 410;
  if (gone) ++gone_in_a_row_;
  return e;
}

// With the threshold at 3, the first and second quick end in a row only ask for a delay, while the
// third and each further one become a StreamFailed item. The caller has already set phase_ to
// Opening.
std::optional<WatchItem> WatchStream::quick_end(std::chrono::milliseconds lasted) {
  ++quick_ends_;
  std::string what = fmt::format("the watch ended after {} ms without an event", lasted.count());
  logging::info(log_target::kWatch, "{}: {} ({} in a row), resuming after the back-off", params_.name, what,
                quick_ends_);
  if (quick_ends_ >= kQuickEndsReported)
    return fail(Error{ErrorKind::StreamFailed, make_failure(FailureKind::Kube, std::move(what))});
  delay_pending_ = true;
  return std::nullopt;
}

asio::awaitable<WatchItem> WatchStream::next() {
  for (;;) {
    // After a failure, and after a quick end that is not reported.
    if (delay_pending_) {
      // The wait happens on the call after the failure, so the consumer receives the error item at
      // once and the delay only holds up what follows it.
      delay_pending_ = false;
      asio::steady_timer timer(co_await asio::this_coro::executor, backoff_.next());
      co_await timer.async_wait(asio::use_awaitable);
    }
    auto item = co_await step();
    if (!item) continue;
    bool object_event = std::holds_alternative<Apply>(*item) || std::holds_alternative<Delete>(*item);
    if (object_event) gone_in_a_row_ = quick_ends_ = 0;
    // A server that answers 410 to every watch would have the list repeated
    // at the first delay for ever: from the second 410 in a row on, the items
    // of the list do not start the delays over, so each relist waits longer.
    bool relist = !object_event && !std::holds_alternative<Error>(*item);
    // After the first 410 the count is 1, and the Init of the relist resets the delays. After the
    // second it is 2, so Init, InitApply and InitDone leave them growing until an Apply or Delete
    // sets the count to 0. Bookmarks yield no item and so reset nothing.
    if (!std::holds_alternative<Error>(*item) && !(relist && gone_in_a_row_ >= 2)) backoff_.reset();
    co_return std::move(*item);
  }
}

namespace {
// A missing, empty or non-string version gives nullopt, so event_line() does not overwrite its
// resume point with something unusable.
std::optional<std::string> resource_version_of(const json::value& v) {
  auto* o = v.if_object();
  if (!o) return std::nullopt;
  auto* m = o->if_contains("metadata");
  if (!m || !m->is_object()) return std::nullopt;
  auto* rv = m->as_object().if_contains("resourceVersion");
  if (!rv || !rv->is_string() || rv->as_string().empty()) return std::nullopt;
  return std::string(rv->as_string());
}
bool idle_end(const FailurePtr& f) { return f && f->kind == FailureKind::Io && f->io_kind == IoKind::TimedOut; }
}  // namespace

// Makes one move of the state machine. Where a failure needs another phase, phase_ is set before
// the item is returned, so the next call simply carries on from there.
asio::awaitable<std::optional<WatchItem>> WatchStream::step() {
  switch (phase_) {
    case Phase::Start:
      // The token and the half-read page of an interrupted list do not fit a new one, so they are
      // dropped before Init announces it.
      phase_ = Phase::Listing;
      continue_token_.clear();
      page_reader_ = nullptr;
      page_ = {};
      page_pos_ = 0;
      last_page_ = false;
      co_return WatchItem{Init{}};

    case Phase::Listing: {
      // Buffered items go out first; reading on, asking for another page and InitDone all wait
      // until the last of them is taken.
      if (page_pos_ < page_.items.size()) co_return WatchItem{InitApply{std::move(page_.items[page_pos_++])}};
      page_.items.clear();
      page_pos_ = 0;
      if (page_reader_) {
        // The next piece of the page being read.
        auto more = co_await page_reader_(page_);
        if (!more) {
          // Items of this page may already have been yielded, so a page broken off midway leads to
          // a new Init instead of a second request for the same page.
          page_reader_ = nullptr;
          phase_ = Phase::Start;
          co_return fail(Error{ErrorKind::InitialList, more.error()});
        }
        if (!*more) {
          // The page is read: what its last bytes completed is taken next.
          page_reader_ = nullptr;
          if (!page_.resource_version) {
            phase_ = Phase::Start;
            co_return fail(Error{ErrorKind::NoResourceVersion});
          }
          list_version_ = std::exchange(*page_.resource_version, {});
          continue_token_ = std::exchange(page_.continue_token, {});
          // An empty token also describes the time before the first page, so the end needs its own
          // flag; without it the list would be requested from the beginning again. With 4500
          // objects and a page size of 2000, the third page brings 500 items and no token, which
          // sets it.
          last_page_ = continue_token_.empty();
        }
        co_return std::nullopt;
      }
      if (last_page_) {
        phase_ = Phase::Opening;
        resource_version_ = list_version_;
        co_return WatchItem{InitDone{}};
      }
      auto q = selectors();
      q.emplace_back("limit", std::to_string(params_.page_size));
      // Version 0 with NotOlderThan accepts whatever state the API server has at hand, such as its
      // cache. A continue token already fixes the state being listed, and Kubernetes rejects
      // resourceVersionMatch beside it.
      if (continue_token_.empty()) {
        q.emplace_back("resourceVersion", "0");
        q.emplace_back("resourceVersionMatch", "NotOlderThan");
      } else {
        q.emplace_back("continue", continue_token_);
      }
      auto opened = co_await transport_.list(std::move(q));
      if (!opened) {
        // An expired continue token cannot be followed: the list starts over.
        if (opened.error()->kind == FailureKind::Api && opened.error()->status_code == 410) phase_ = Phase::Start;
        // Other failures leave phase_ and continue_token_ alone, so the same page is asked for
        // again after the delay; none of its items have been yielded yet.
        co_return fail(Error{ErrorKind::InitialList, opened.error()});
      }
      // Taking the version of the page before left its optional engaged but empty. A fresh page
      // lets missing metadata show up as NoResourceVersion again.
      page_ = {};
      page_reader_ = std::move(*opened);
      co_return std::nullopt;
    }

    case Phase::Opening: {
      auto q = selectors();
      q.emplace_back("watch", "true");
      // Bookmarks move resource_version_ forward while no object changes, which makes it less
      // likely that a later resume asks for an expired version.
      q.emplace_back("allowWatchBookmarks", "true");
      q.emplace_back("timeoutSeconds", std::to_string(params_.timeout_seconds));
      q.emplace_back("resourceVersion", resource_version_);
      auto opened = co_await transport_.watch(std::move(q));
      if (!opened) {
        if (opened.error()->kind == FailureKind::Api && opened.error()->status_code == 410) phase_ = Phase::Start;
        co_return fail(Error{ErrorKind::WatchStart, opened.error()});
      }
      reader_ = std::move(*opened);
      opened_at_ = std::chrono::steady_clock::now();
      event_seen_ = false;
      phase_ = Phase::Reading;
      co_return std::nullopt;
    }

    case Phase::Reading: {
      auto line = co_await reader_();
      if (!line && idle_end(line.error())) {
        // Nothing arrived for longer than the server would keep the watch:
        // resume from where it stopped, as after the server's end.
        reader_ = nullptr;
        phase_ = Phase::Opening;
        co_return std::nullopt;
      }
      if (!line) {
        // resource_version_ stays as the last event or bookmark left it, so the reopened watch
        // continues from there without a new list.
        reader_ = nullptr;
        phase_ = Phase::Opening;
        co_return fail(Error{ErrorKind::StreamFailed, line.error()});
      }
      if (!*line) {
        // The server ended the watch (its time-out): resume where it stopped,
        // at once unless it ended before it had anything to say.
        reader_ = nullptr;
        phase_ = Phase::Opening;
        auto lasted = std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - opened_at_);
        if (!event_seen_ && lasted < timings().watch_quick_end) co_return quick_end(lasted);
        // A watch that lasted long enough ends the run of quick ends even if it brought no event.
        quick_ends_ = 0;
        co_return std::nullopt;
      }
      co_return event_line(**line);
    }
  }
  co_return std::nullopt;
}

std::optional<WatchItem> WatchStream::event_line(const std::string& line) {
  if (line.find_first_not_of(" \t\r") == std::string::npos) return std::nullopt;
  boost::system::error_code ec;
  auto event = read_json(line, ec);
  json::object* o = ec ? nullptr : event.if_object();
  const json::value* type = o ? o->if_contains("type") : nullptr;
  json::value* object = o ? o->if_contains("object") : nullptr;
  if (!type || !type->is_string() || !object) {
    reader_ = nullptr;
    phase_ = Phase::Opening;
    // A line may be several MB, so the message quotes at most its first 200 bytes.
    return fail(Error{ErrorKind::StreamFailed, make_failure(FailureKind::Kube, "unreadable watch event: " + line.substr(0, 200))});
  }
  std::string_view t = type->as_string();
  if (t == "ERROR") {
    Error e{ErrorKind::InStreamStatus};
    if (auto* s = object->if_object()) {
      if (auto* c = s->if_contains("code"); c && c->is_int64()) e.code = static_cast<std::uint16_t>(c->as_int64());
      if (auto* m = s->if_contains("message"); m && m->is_string()) e.message = m->as_string();
    }
    reader_ = nullptr;
    // A 410 means the version can no longer be resumed from, so a new list is needed; after other
    // codes the watch reopens at the last version.
    phase_ = e.code == 410 ? Phase::Start : Phase::Opening;
    return fail(std::move(e));
  }
  auto version = resource_version_of(*object);
  if (!version) return fail(Error{ErrorKind::NoResourceVersion});
  // Stored before the type is looked at, so that bookmarks advance the resume point too.
  resource_version_ = *version;
  if (t == "BOOKMARK") return std::nullopt;
  // Only an object counts as having something to say: a server that ends
  // every watch after its bookmark is still ending it at once.
  event_seen_ = true;
  if (t == "DELETED") return WatchItem{Delete{std::move(*object)}};
  if (t == "ADDED" || t == "MODIFIED") return WatchItem{Apply{std::move(*object)}};
  return std::nullopt;
}

}  // namespace tessaryn::kube
