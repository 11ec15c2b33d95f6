#pragma once
// The watch facility: lists a collection in pages, then watches it from the
// list's resourceVersion, resuming from bookmarks and after the server ends a
// watch, listing again when resuming is impossible (410 Gone), and waiting
// out a back-off after every failure. A watch that ends soon after it opened
// without a single object event (bookmarks do not count) is resumed after the
// back-off too, and so is a second 410 in a row without an object event
// between: the list that follows it waits out a growing delay. Such quick
// ends are logged, and yielded as errors only once they repeat. It yields
// one item at a time.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>
#include <string>
#include <variant>

#include "base/expected.hpp"
#include "base/failure.hpp"
#include "base/json.hpp"
#include "platform/kube/api_client.hpp"
#include "platform/kube/watch_backoff.hpp"

namespace tessaryn::kube {

namespace watch_item {
struct Init {};
struct InitApply { json::value object; };
struct InitDone {};
struct Apply { json::value object; };
struct Delete { json::value object; };
enum class ErrorKind { InitialList, WatchStart, InStreamStatus, StreamFailed, NoResourceVersion };
struct Error {
  ErrorKind kind = ErrorKind::StreamFailed;
  FailurePtr failure;        // InitialList, WatchStart, StreamFailed
  std::uint16_t code = 0;    // InStreamStatus
  std::string message;       // InStreamStatus
};
}  // namespace watch_item

using WatchItem = std::variant<watch_item::Init, watch_item::InitApply, watch_item::InitDone, watch_item::Apply,
                               watch_item::Delete, watch_item::Error>;

// What has been read of one list page: the items not taken yet, and what its
// metadata says once that has been read.
struct ListPage {
  std::vector<json::value> items;
  std::optional<std::string> resource_version;  // when present and not empty
  std::string continue_token;
};
// Reads an opened list page on: each call adds the items that its next bytes
// complete to the page; false once the page has been read to its end.
using PageReader = std::function<boost::asio::awaitable<Expected<bool, FailurePtr>>(ListPage&)>;

// What the facility needs of the API: a list page read piece by piece, and an
// opened watch read line by line.
using LineReader = std::function<boost::asio::awaitable<Expected<std::optional<std::string>, FailurePtr>>()>;
struct WatchTransport {
  std::function<boost::asio::awaitable<Expected<PageReader, FailurePtr>>(Query)> list;
  std::function<boost::asio::awaitable<Expected<LineReader, FailurePtr>>(Query)> watch;
};

// The transport over a client, for the collection at path. A page is read
// item by item as it arrives, never as one text or tree, and no more of it is
// read than the watcher has taken; one watch event may be several MB, and a
// line longer than the watch line bound fails the stream.
WatchTransport client_transport(ApiClient client, std::string path);

struct WatchParams {
  std::string label_selector;
  std::string field_selector;
  std::size_t page_size = 2000;
  int timeout_seconds = 290;
  std::string name;  // how log records name the watch
};

// The quick end, counted from the first in a row, from which on each one is
// yielded as an error: one or two are a server's ordinary turns (a restart,
// a balancer closing idle streams), a run of them is a fault to show.
inline constexpr int kQuickEndsReported = 3;

class WatchStream {
 public:
  WatchStream(WatchTransport transport, WatchParams params, WatchBackoff backoff);
  // The next item; waits out the back-off first when the previous item was an error.
  boost::asio::awaitable<WatchItem> next();

 private:
  enum class Phase { Start, Listing, Opening, Reading };
  Query selectors() const;
  boost::asio::awaitable<std::optional<WatchItem>> step();
  WatchItem fail(watch_item::Error e);
  std::optional<WatchItem> quick_end(std::chrono::milliseconds lasted);
  std::optional<WatchItem> event_line(const std::string& line);

  WatchTransport transport_;
  WatchParams params_;
  WatchBackoff backoff_;
  bool delay_pending_ = false;
  Phase phase_ = Phase::Start;
  std::string continue_token_;
  PageReader page_reader_;  // while a page is being read
  ListPage page_;
  std::size_t page_pos_ = 0;
  bool last_page_ = false;
  std::string list_version_;
  std::string resource_version_;
  LineReader reader_;
  std::chrono::steady_clock::time_point opened_at_{};
  bool event_seen_ = false;  // an object event (not a bookmark) in the open watch
  int gone_in_a_row_ = 0;    // 410 answers since the last object event
  int quick_ends_ = 0;       // watches in a row that ended at once without an object event
};

}  // namespace tessaryn::kube
