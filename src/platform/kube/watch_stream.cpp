#include "platform/kube/watch_stream.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "base/json_read.hpp"
#include "base/timings.hpp"

namespace tessaryn::kube {

namespace asio = boost::asio;
using namespace watch_item;

WatchTransport client_transport(ApiClient client, std::string path) {
  WatchTransport t;
  t.list = [client, path](Query q) { return client.list(path, std::move(q)); };
  t.watch = [client, path](Query q) -> asio::awaitable<Expected<LineReader, FailurePtr>> {
    ApiRequest req;
    req.path = path;
    req.query = std::move(q);
    auto opened = co_await client.stream(std::move(req));
    if (!opened) co_return unexpected(opened.error());
    auto stream = std::make_shared<ApiStream>(std::move(*opened));
    stream->set_idle_limit(timings().watch_idle_limit);
    co_return LineReader([stream, max_line = timings().watch_line_limit]() { return stream->read_line(max_line); });
  };
  return t;
}

WatchStream::WatchStream(WatchTransport transport, WatchParams params, WatchBackoff backoff)
    : transport_(std::move(transport)), params_(std::move(params)), backoff_(std::move(backoff)) {}

Query WatchStream::selectors() const {
  return {{"labelSelector", params_.label_selector}, {"fieldSelector", params_.field_selector}};
}

WatchItem WatchStream::fail(Error e) {
  delay_pending_ = true;
  return e;
}

asio::awaitable<WatchItem> WatchStream::next() {
  if (delay_pending_) {
    delay_pending_ = false;
    asio::steady_timer timer(co_await asio::this_coro::executor, backoff_.next());
    co_await timer.async_wait(asio::use_awaitable);
  }
  for (;;) {
    auto item = co_await step();
    if (!item) continue;
    if (!std::holds_alternative<Error>(*item)) backoff_.reset();
    co_return std::move(*item);
  }
}

namespace {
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

asio::awaitable<std::optional<WatchItem>> WatchStream::step() {
  switch (phase_) {
    case Phase::Start:
      phase_ = Phase::Listing;
      continue_token_.clear();
      page_.clear();
      page_pos_ = 0;
      last_page_ = false;
      co_return WatchItem{Init{}};

    case Phase::Listing: {
      if (page_pos_ < page_.size()) co_return WatchItem{InitApply{std::move(page_[page_pos_++])}};
      if (last_page_) {
        page_.clear();
        phase_ = Phase::Opening;
        resource_version_ = list_version_;
        co_return WatchItem{InitDone{}};
      }
      auto q = selectors();
      q.emplace_back("limit", std::to_string(params_.page_size));
      if (continue_token_.empty()) {
        q.emplace_back("resourceVersion", "0");
        q.emplace_back("resourceVersionMatch", "NotOlderThan");
      } else {
        q.emplace_back("continue", continue_token_);
      }
      auto answer = co_await transport_.list(std::move(q));
      if (!answer) {
        // An expired continue token cannot be followed: the list starts over.
        if (answer.error()->kind == FailureKind::Api && answer.error()->status_code == 410) phase_ = Phase::Start;
        co_return fail(Error{ErrorKind::InitialList, answer.error()});
      }
      auto version = resource_version_of(*answer);
      if (!version) {
        phase_ = Phase::Start;
        co_return fail(Error{ErrorKind::NoResourceVersion});
      }
      list_version_ = *version;
      page_.clear();
      page_pos_ = 0;
      if (auto* items = answer->as_object().if_contains("items"); items && items->is_array())
        for (auto& i : items->as_array()) page_.push_back(std::move(i));
      std::string next_token;
      if (auto* m = answer->as_object().if_contains("metadata"); m && m->is_object())
        if (auto* c = m->as_object().if_contains("continue"); c && c->is_string()) next_token = c->as_string();
      continue_token_ = next_token;
      last_page_ = next_token.empty();
      co_return std::nullopt;
    }

    case Phase::Opening: {
      auto q = selectors();
      q.emplace_back("watch", "true");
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
        if (!event_seen_ && lasted < timings().watch_quick_end)
          co_return fail(Error{ErrorKind::StreamFailed,
                               make_failure(FailureKind::Kube, fmt::format("the watch ended after {} ms without an event",
                                                                           lasted.count()))});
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
    phase_ = e.code == 410 ? Phase::Start : Phase::Opening;
    return fail(std::move(e));
  }
  event_seen_ = true;
  auto version = resource_version_of(*object);
  if (!version) return fail(Error{ErrorKind::NoResourceVersion});
  resource_version_ = *version;
  if (t == "BOOKMARK") return std::nullopt;
  if (t == "DELETED") return WatchItem{Delete{std::move(*object)}};
  if (t == "ADDED" || t == "MODIFIED") return WatchItem{Apply{std::move(*object)}};
  return std::nullopt;
}

}  // namespace tessaryn::kube
