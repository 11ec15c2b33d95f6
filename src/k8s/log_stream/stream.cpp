/*
 * Streams one container's log to a channel: cmd_start_log_stream spawns a LogStreamTask, which
 * fetches the log so far, sends it as Initial and then follows with batches. Both phases pass
 * their lines through one SeenLines, so a reconnect may ask for an overlapping span without
 * sending stamped lines twice. While following, a reader task fills a LineQueue that the stream
 * task drains, and batch_ is flushed before each reconnect. When a response ends normally, the
 * pod's status decides between another request and the end. The previous instance's log takes a
 * separate path and is fetched once.
 */
#include "k8s/log_stream/stream.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include <deque>
#include <memory>
#include <mutex>
#include <variant>

#include "base/log_target.hpp"
#include "base/logging.hpp"
#include "base/notify.hpp"
#include "base/task.hpp"
#include "base/text.hpp"
#include "base/timings.hpp"
#include "command/args.hpp"
#include "command/command_error.hpp"
#include "k8s/client.hpp"
#include "k8s/log_stream/body_lines.hpp"
#include "k8s/log_stream/line.hpp"
#include "platform/kube/paths.hpp"
#include "state/app_state.hpp"
#include "state/watcher_registry.hpp"

namespace tessaryn::log_stream {

namespace asio = boost::asio;
using namespace std::chrono;

namespace {

constexpr std::size_t kBatchLines = 100;

SysNanos now_utc() { return time_point_cast<nanoseconds>(system_clock::now()); }

std::uint64_t seed() { return std::random_device{}(); }

Expected<std::string, FailurePtr> pod_path(const PodsApi& pods, const std::string& pod, const char* sub) {
  return kube::resource_path({"", "v1", pods.ns, "pods", pod, sub});
}

asio::awaitable<Expected<kube::ApiStream, FailurePtr>> open_log(const PodsApi& pods, const std::string& pod,
                                                                kube::Query query) {
  auto path = pod_path(pods, pod, "log");
  if (!path) co_return unexpected(path.error());
  kube::ApiRequest req;
  req.path = std::move(*path);
  req.query = std::move(query);
  req.accept = "*/*";
  co_return co_await pods.client.stream(std::move(req));
}

// The lines of a log response, an over-long one cut at the limit.
BodyLines lines_of(kube::ApiStream stream) {
  auto body = std::make_shared<kube::ApiStream>(std::move(stream));
  return BodyLines([body] { return body->read_chunk(); });
}

// One line of a log body: the bytes before "\n" without a "\r", decoded
// lossily so that a stray byte cannot stall a stream.
std::string clean_line(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return utf8_lossy(line);
}

// True when the token fired before the delay passed.
asio::awaitable<bool> wait_cancelled(const CancellationToken& token, nanoseconds delay) {
  using namespace asio::experimental::awaitable_operators;
  if (token.is_cancelled()) co_return true;
  asio::steady_timer timer(co_await asio::this_coro::executor, delay);
  auto first = co_await (timer.async_wait(asio::use_awaitable) || token.wait());
  // Both waits can finish together, so the token is asked once more even when the timer came
  // first.
  co_return first.index() == 1 || token.is_cancelled();
}

// The lines of an open follow response, read by a task of their own so that
// the stream can wait for a line and a batch deadline at once.
struct LineQueue {
  struct End {};
  using Item = std::variant<std::string, End, FailurePtr>;
  // The reader and the stream task may run on different threads, so items is touched only under
  // this mutex.
  std::mutex mutex;
  std::deque<Item> items;
  Notify arrived;

  void push(Item item) {
    {
      std::lock_guard lock(mutex);
      items.push_back(std::move(item));
    }
    arrived.notify_all();
  }
  std::optional<Item> pop() {
    std::lock_guard lock(mutex);
    if (items.empty()) return std::nullopt;
    Item item = std::move(items.front());
    items.pop_front();
    return item;
  }
};

// The executor that a strand hands its work to (a strand's strand would run
// in step with it).
asio::any_io_executor beneath_strand(const asio::any_io_executor& ex) {
  if (const auto* s = ex.target<asio::strand<asio::any_io_executor>>()) return s->get_inner_executor();
  return ex;
}

// Takes the stream and a share of the queue by value, since the task outlives the expression that
// spawns it. The last item pushed is End or a failure, unless the task is aborted first.
asio::awaitable<void> read_lines(kube::ApiStream stream, std::shared_ptr<LineQueue> queue) {
  auto lines = lines_of(std::move(stream));
  for (;;) {
    auto line = co_await lines.next();
    if (!line) {
      queue->push(line.error());
      co_return;
    }
    if (!*line) {
      queue->push(LineQueue::End{});
      co_return;
    }
    queue->push(std::move(**line));
  }
}

// One run of a log stream. The object must outlive run(), whose coroutines use its members;
// run_log_stream keeps it in its own frame. The members need no lock, as the reader task touches
// only its stream and the queue.
class LogStreamTask {
 public:
  explicit LogStreamTask(LogStreamSpec spec)
      : spec_(std::move(spec)),
        target_{spec_.pod, spec_.container, spec_.channel},
        seen_(spec_.since_time),
        initial_backoff_(seed()),
        follow_backoff_(seed()),
        end_backoff_(seed()) {}

  asio::awaitable<void> run() {
    std::vector<LogLine> kept;
    // sinceSeconds 0 without a start time asks for new lines only: the fetch is skipped and
    // Initial goes out empty.
    bool skip = spec_.since_seconds && *spec_.since_seconds == 0 && !spec_.since_time;
    if (!skip && !co_await initial_fetch(kept)) co_return;
    // Following starts at the second of the newest kept line, or of since_time when no later line
    // came; with neither, it starts from now.
    follow_since_ = seen_.last() ? floor<seconds>(*seen_.last()) : now_utc();
    send(LogStreamEvent{LogStreamEvent::Initial{std::move(kept)}});
    co_await follow();
  }

 private:
  void send(const LogStreamEvent& event) {
    if (spec_.channel) send_log_event(*spec_.channel, event);
  }

  // Keeps the line when it is new; true when kept.
  bool take(const std::string& text, LogLine& out) {
    out = parse_log_line(spec_.pod, spec_.container, text, hint_);
    auto stamp = parse_rfc3339(out.timestamp);
    if (!seen_.keep(stamp, text)) return false;
    // Moves the restart point along with the kept line. It is rounded down, so after a line at
    // 12:00:05.7 a reconnect asks from 12:00:05 and gets that second's lines again; seen_ drops
    // those already kept.
    if (stamp) follow_since_ = floor<seconds>(*stamp);
    return true;
  }

  // Announces the next attempt and waits for it; true when the token fired meanwhile.
  // `what` is the debug text, with pod, container, delay, attempt and message.
  asio::awaitable<bool> retry_after(LogBackoff& backoff, std::uint32_t& attempt, const CommandError& err,
                                    std::string_view what) {
    auto delay = backoff.next();
    ++attempt;
    logging::debug(log_target::kLogStream, "{}",
                   fmt::format(fmt::runtime(what), spec_.pod, spec_.container, delay_text(delay), attempt, err.message));
    send_log_retrying(target_, attempt, delay, err.message);
    co_return co_await wait_cancelled(spec_.token, delay);
  }

  // False when the task is to end.
  asio::awaitable<bool> initial_fetch(std::vector<LogLine>& kept) {
    std::uint32_t attempt = 0;
    for (;;) {
      if (spec_.token.is_cancelled()) {
        logging::info(log_target::kLogStream, "log stream 2 cancelled before the initial fetch");
        co_return false;
      }
      kube::Query q{{"container", spec_.container}};
      // A start time wins over sinceSeconds. It is rounded down to the second, and seen_, built
      // from the exact time, drops the lines up to and including it.
      if (spec_.since_time)
        q.emplace_back("sinceTime", since_time_text(floor<seconds>(*spec_.since_time)));
      else if (spec_.since_seconds)
        q.emplace_back("sinceSeconds", std::to_string(*spec_.since_seconds));
      q.emplace_back("timestamps", "true");
      auto stream = co_await open_log(spec_.pods, spec_.pod, std::move(q));
      if (!stream) {
        if (co_await retry_after(initial_backoff_, attempt, command_error_from_kube_error(*stream.error()),
                                 "retrying initial log fetch for {}/{} in {} (attempt {}): {}"))
          co_return false;
        continue;
      }
      auto lines = lines_of(std::move(*stream));
      for (;;) {
        auto line = co_await lines.next();
        // Once a line was kept, follow() picks up after a break from the second of the last one.
        if (!line || !*line) co_return true;  // a broken body ends the fetch with what it gave
        // Cancelling in mid-body drops the lines gathered so far: run() ends before it sends
        // Initial.
        if (spec_.token.is_cancelled()) co_return false;
        LogLine parsed;
        if (take(clean_line(std::move(**line)), parsed)) kept.push_back(std::move(parsed));
      }
    }
  }

  void cancelled_while_following() {
    logging::info(log_target::kLogStream, "log stream 2 cancelled");
    flush_log_batch(target_, batch_);
  }

  asio::awaitable<void> follow() {
    std::uint32_t attempt = 0;
    for (;;) {
      if (spec_.token.is_cancelled()) {
        cancelled_while_following();
        co_return;
      }
      kube::Query q{{"container", spec_.container},
                    {"follow", "true"},
                    {"sinceTime", since_time_text(follow_since_)},
                    {"timestamps", "true"}};
      auto stream = co_await open_log(spec_.pods, spec_.pod, std::move(q));
      if (!stream) {
        // Nothing waits in batch_ here, because an earlier pass flushed it before coming round, so
        // a cancel during this wait can return straight away.
        if (co_await retry_after(follow_backoff_, attempt, command_error_from_kube_error(*stream.error()),
                                 "retrying follow log stream for {}/{} in {} (attempt {}): {}"))
          co_return;
        continue;
      }
      // An opened response counts as success, so a later failure starts again from the shortest
      // delay and attempt 1.
      follow_backoff_.reset();
      attempt = 0;

      auto queue = std::make_shared<LineQueue>();
      // The reader runs beside the stream on a strand of its own, so that the
      // next lines arrive while the last ones are parsed and sent.
      TaskHandle reader = spawn_task(beneath_strand(co_await asio::this_coro::executor),
                                     read_lines(std::move(*stream), queue));
      auto outcome = co_await read_follow(*queue);
      // Stops a reader that may still be waiting on an open response, as after a cancel. It holds
      // its own share of the queue, so it can finish after this pass has let go.
      reader.abort();

      if (outcome.index() == 0) co_return;  // cancelled
      if (auto* failure = std::get_if<FailurePtr>(&outcome)) {
        flush_log_batch(target_, batch_);
        if (co_await retry_after(follow_backoff_, attempt, command_error_from_io_error(**failure),
                                 "follow log stream for {}/{} errored, retrying in {} (attempt {}): {}"))
          co_return;
        continue;
      }
      flush_log_batch(target_, batch_);
      // A response that ended without an error does not tell whether the container is done, so the
      // pod is asked.
      if (!co_await check_pod()) co_return;
      // end_backoff_ grows over responses that end without a new line, and read_follow resets it
      // when one is kept. A container that restarts again and again without output is thus asked
      // less and less often, up to the longest delay.
      if (co_await wait_cancelled(spec_.token, end_backoff_.next())) co_return;
    }
  }

  // monostate: cancelled; End: the response ended; FailurePtr: it broke.
  asio::awaitable<std::variant<std::monostate, LineQueue::End, FailurePtr>> read_follow(LineQueue& queue) {
    for (;;) {
      if (spec_.token.is_cancelled()) {
        cancelled_while_following();
        co_return std::monostate{};
      }
      // The deadline starts anew with each item, so a partial batch goes out after
      // log_batch_interval without one. The same wake-up bounds how long a cancel goes unnoticed
      // while no lines come.
      auto deadline = steady_clock::now() + timings().log_batch_interval;
      auto item = queue.pop();
      while (!item) {
        // The ticket is taken before the queue is looked at again, so a push that falls between
        // that look and the wait still ends the wait.
        auto ticket = queue.arrived.ticket();
        item = queue.pop();
        if (item) break;
        if (!co_await queue.arrived.wait(ticket, deadline)) {
          item = queue.pop();
          break;
        }
        item = queue.pop();
      }
      if (!item) {
        flush_log_batch(target_, batch_);
        continue;
      }
      if (auto* text = std::get_if<std::string>(&*item)) {
        LogLine parsed;
        if (!take(clean_line(std::move(*text)), parsed)) continue;
        end_backoff_.reset();
        batch_.push_back(std::move(parsed));
        if (batch_.size() >= kBatchLines) flush_log_batch(target_, batch_);
        continue;
      }
      if (auto* failure = std::get_if<FailurePtr>(&*item)) co_return *failure;
      co_return LineQueue::End{};
    }
  }

  // False when the stream is over.
  asio::awaitable<bool> check_pod() {
    auto path = pod_path(spec_.pods, spec_.pod, "");
    if (!path) co_return true;  // a pod name no request can carry has no status to read
    kube::ApiRequest req;
    req.path = *path;
    auto pod = co_await spec_.pods.client.request(std::move(req));
    if (!pod) {
      const Failure& f = *pod.error();
      // A missing pod ends the stream without an event. Other failures leave the pod's state
      // unknown, so the stream goes on.
      if (f.kind == FailureKind::Api && f.status_reason == "NotFound") {
        logging::debug(log_target::kLogStream, "pod {} is gone, stopping its log stream", spec_.pod);
        co_return false;
      }
      logging::debug(log_target::kLogStream, "could not check {} after EOF: {}", spec_.pod, command_error_from_kube_error(f).message);
      co_return true;
    }
    auto end = decide_log_end(*pod, spec_.container);
    if (!end) co_return true;
    logging::debug(log_target::kLogStream, "{}/{} will not restart, stopping its log stream", spec_.pod, spec_.container);
    send(LogStreamEvent{LogStreamEvent::Ended{build_log_end(spec_.pod, spec_.container, end->message, end->time)}});
    co_return false;
  }

  // Must stay declared before target_ and seen_, which are initialised from it.
  LogStreamSpec spec_;
  LogStreamTarget target_;
  FormatHint hint_;
  SeenLines seen_;
  SysNanos follow_since_{};
  std::vector<LogLine> batch_;
  LogBackoff initial_backoff_, follow_backoff_, end_backoff_;
};

// Walks nested objects; nullptr when a step is absent or its parent is no object. A JSON null at
// the end is returned as a value, so a caller that cares must test for it.
const json::value* member(const json::value& v, std::initializer_list<const char*> keys) {
  const json::value* cur = &v;
  for (const char* k : keys) {
    if (!cur->is_object()) return nullptr;
    cur = cur->as_object().if_contains(k);
    if (!cur) return nullptr;
  }
  return cur;
}

std::string string_at(const json::value& v, std::initializer_list<const char*> keys) {
  const json::value* m = member(v, keys);
  return m && m->is_string() ? std::string(m->as_string()) : std::string();
}

std::optional<SysNanos> time_at(const json::value& v, std::initializer_list<const char*> keys) {
  const json::value* m = member(v, keys);
  if (!m || !m->is_string()) return std::nullopt;
  return parse_rfc3339(m->as_string());
}

const json::value* status_of(const json::value* list, const std::string& container) {
  if (!list || !list->is_array()) return nullptr;
  for (const auto& s : list->as_array())
    if (string_at(s, {"name"}) == container) return &s;
  return nullptr;
}

}  // namespace

LogBackoff::LogBackoff(std::uint64_t seed) : rng_(seed), base_(0) {}

nanoseconds LogBackoff::next() {
  nanoseconds first = timings().log_backoff_initial, max = timings().log_backoff_max;
  if (base_ == nanoseconds(0)) base_ = first;
  else if (base_ < max) base_ = std::min(base_ * 2, duration_cast<nanoseconds>(max));
  double u = std::uniform_real_distribution<double>(0.0, 1.0)(rng_);
  return base_ + nanoseconds(static_cast<std::int64_t>(static_cast<double>(base_.count()) * u));
}

void LogBackoff::reset() { base_ = nanoseconds(0); }

std::string delay_text(nanoseconds delay) {
  struct Unit {
    std::int64_t ns;
    const char* name;
  };
  static constexpr Unit units[] = {{1'000'000'000, "s"}, {1'000'000, "ms"}, {1'000, "µs"}, {1, "ns"}};
  std::int64_t n = delay.count();
  for (const auto& u : units) {
    if (n < u.ns && u.ns != 1) continue;
    std::string out = std::to_string(n / u.ns);
    std::int64_t rest = n % u.ns;
    if (rest != 0) {
      // The rest is padded to the unit's digits so that leading zeros survive: 1050000000 ns
      // leaves 50000000, padded to 050000000 and cut to 05, which gives 1.05s.
      std::string frac = fmt::format("{:0{}}", rest, std::to_string(u.ns).size() - 1);
      while (!frac.empty() && frac.back() == '0') frac.pop_back();
      out += "." + frac;
    }
    return out + u.name;
  }
  return "0ns";
}

bool SeenLines::keep(std::optional<SysNanos> stamp, const std::string& raw) {
  // A line without a readable time stamp cannot be placed in time, so it is kept even when it
  // repeats.
  if (!stamp) return true;
  if (!last_ || *stamp > *last_) {
    last_ = stamp;
    at_last_.clear();
    at_last_.insert(raw);
    return true;
  }
  // With "a" kept at 5.1 s, "b" at 5.1 s is new and a second "a" is not; once a line at 5.2 s is
  // kept, both are old.
  if (*stamp == *last_ && !at_last_.empty() && at_last_.insert(raw).second) return true;
  return false;
}

// An empty result means that the container may write again or that the pod does not tell. The
// order matters: deletion outranks any container state, and a phase of Failed or Succeeded
// outranks the restart policy.
std::optional<LogEndDecision> decide_log_end(const json::value& pod, const std::string& container) {
  if (auto* del = member(pod, {"metadata", "deletionTimestamp"}); del && !del->is_null())
    return LogEndDecision{"pod is being deleted", time_at(pod, {"metadata", "deletionTimestamp"})};
  bool init_only = false;
  const json::value* st = status_of(member(pod, {"status", "containerStatuses"}), container);
  if (!st) {
    st = status_of(member(pod, {"status", "initContainerStatuses"}), container);
    init_only = st != nullptr;
  }
  if (!st) return std::nullopt;
  const json::value* terminated = member(*st, {"state", "terminated"});
  if (!terminated || !terminated->is_object()) return std::nullopt;
  std::int64_t exit_code = 0;
  if (auto* c = member(*terminated, {"exitCode"}); c && c->is_number()) exit_code = c->to_number<std::int64_t>();
  auto end_time = time_at(*terminated, {"finishedAt"});
  std::string phase = string_at(pod, {"status", "phase"});
  std::string reason;
  if (phase == "Failed" || phase == "Succeeded") {
    reason = "pod has finished and it won't restart";
  } else {
    std::string policy = string_at(pod, {"spec", "restartPolicy"});
    // An absent policy is read as Always, the Kubernetes default. Under OnFailure, exit code 0
    // ends the stream and exit code 1 does not.
    if (policy.empty()) policy = "Always";
    // A successful init container is not run again even under Always, so this test comes before
    // the policy.
    if (init_only && exit_code == 0) reason = "init container completed and it won't restart";
    else if (policy == "Never" || (policy == "OnFailure" && exit_code == 0))
      reason = fmt::format("restart policy is {} and it won't restart", policy);
    else return std::nullopt;
  }
  return LogEndDecision{fmt::format("container exited with code {}, {}", exit_code, reason), end_time};
}

std::string since_time_text(SysNanos t) { return render_utc(t); }

asio::awaitable<void> run_log_stream(LogStreamSpec spec) {
  LogStreamTask task(std::move(spec));
  co_await task.run();
}

// Makes one attempt, without retry or cancellation. A body that breaks midway still yields its
// lines as Initial, with no error event.
asio::awaitable<void> fetch_previous_log(PodsApi pods, std::string pod, std::string container, ChannelPtr channel) {
  auto send = [&](const LogStreamEvent& e) {
    if (channel) send_log_event(*channel, e);
  };
  kube::Query q{{"container", container}, {"previous", "true"}, {"timestamps", "true"}};
  auto stream = co_await open_log(pods, pod, std::move(q));
  if (!stream) {
    send(LogStreamEvent{LogStreamEvent::Initial{}});
    auto err = command_error_from_kube_error(*stream.error());
    FormatHint hint;
    // The message may parse as some other level, so the level and both bodies are overwritten
    // below to show it as an error.
    LogLine line = parse_log_line(pod, container, err.message, hint);
    ParsedLine parsed;
    parsed.message = err.message;
    parsed.level = LogLevel::Error;
    line.level = LogLevel::Error;
    line.body = render_log_body(parsed);
    line.body_plain = strip_ansi(line.body);
    send(LogStreamEvent{LogStreamEvent::Error{std::move(line)}});
    co_return;
  }
  std::vector<LogLine> lines;
  FormatHint hint;
  auto body = lines_of(std::move(*stream));
  for (;;) {
    auto line = co_await body.next();
    if (!line || !*line) break;
    lines.push_back(parse_log_line(pod, container, clean_line(std::move(**line)), hint));
  }
  send(LogStreamEvent{LogStreamEvent::Initial{std::move(lines)}});
}

asio::awaitable<void> cmd_start_log_stream(Invoke inv) {
  auto id = arg<std::string>(inv, "id");
  auto context = arg<std::string>(inv, "context");
  auto ns = arg<std::string>(inv, "namespace");
  auto pod = arg<std::string>(inv, "podName");
  auto container = arg<std::string>(inv, "containerName");
  auto since_seconds = arg<std::optional<std::int64_t>>(inv, "sinceSeconds");
  auto since_time_arg = arg<std::optional<std::string>>(inv, "sinceTime");
  auto previous = arg<bool>(inv, "previous");
  auto channel = arg<ChannelPtr>(inv, "onEvent");

  auto client = co_await get_client(*inv.app->state, context);
  if (!client) throw CommandFailure(client.error());
  PodsApi pods{client->client, ns};

  std::optional<SysNanos> since_time;
  if (since_time_arg) {
    // A start time that cannot be read is logged and dropped, so sinceSeconds applies if it was
    // given.
    since_time = parse_rfc3339(*since_time_arg);
    if (!since_time)
      logging::debug(log_target::kLogStream, "ignoring unparseable sinceTime '{}': {}", *since_time_arg,
                     "not an RFC 3339 date-time with offset");
  }

  if (previous) {
    // The previous log is awaited, so the command resolves after its events are sent; the live
    // stream below is spawned and the command resolves without waiting for it.
    co_await fetch_previous_log(std::move(pods), pod, container, channel);
    inv.resolver.resolve(nullptr);
    co_return;
  }

  CancellationToken token;
  // A named spec: g++ 12 destroys a braced temporary argument of a coroutine twice.
  LogStreamSpec spec{std::move(pods), pod, container, since_seconds, since_time, channel, token};
  spawn_task(co_await asio::this_coro::executor, run_log_stream(std::move(spec)));
  logging::debug(log_target::kLogStream, "log stream 2 '{}' created", id);
  {
    // Registers the token that the spec carries under the window label and id. The inner scope
    // gives up the registry before the command resolves.
    auto reg = inv.app->state->resource_watchers.lock("cannot lock resource_watchers");
    register_watcher(*reg, inv.window_label, id, token);
  }
  inv.resolver.resolve(nullptr);
}

}  // namespace tessaryn::log_stream
