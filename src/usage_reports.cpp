/*
 * Two commands turn their arguments into a JSON array and post it as the field "c", through a
 * shared helper that settles the command. One passes on a checked list of integers; the other
 * starts a node count per context as a separate task, waits for the last to finish, and posts the
 * number of contexts followed by the counts. The tasks and the waiting command share one block of
 * result slots.
 */
#include "usage_reports.hpp"

#include "command/args.hpp"
#include "command/command_error.hpp"
#include "k8s/node_count.hpp"
#include "zeltserver.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <atomic>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include "base/cancellation.hpp"

namespace tessaryn {

namespace {
// Resolves with whether the service accepted the report.
boost::asio::awaitable<void> post_report(Invoke& inv, std::string path, json::array c) {
  json::object body;
  body["c"] = std::move(c);
  auto reply = co_await service_post(service_request(inv, std::move(path), std::move(body)));
  // A reply with status 500 is no failure here: it resolves with false. A post without a reply
  // rejects.
  if (!reply) {
    inv.resolver.reject(command_error_to_json({0, reply.error(), true}));
    co_return;
  }
  inv.resolver.resolve(reply->status >= 200 && reply->status <= 299);
}
}  // namespace

boost::asio::awaitable<void> cmd_track_installed_crds(Invoke inv) {
  auto crds = arg<json::array>(inv, "crds");
  for (const auto& v : crds) {
    // A JSON integer may be held as signed or unsigned, so both are tested: 2147483647 passes,
    // 2147483648 does not.
    bool ok = (v.is_int64() && v.get_int64() >= INT32_MIN && v.get_int64() <= INT32_MAX) ||
              (v.is_uint64() && v.get_uint64() <= INT32_MAX);
    // Thrown before anything is posted, so one bad element drops the whole list.
    if (!ok) throw ArgError("invalid args `crds` for command `track_installed_crds`: " +
                            std::string(v.is_number() ? "invalid value: integer, expected i32" : "invalid type, expected i32"));
  }
  co_await post_report(inv, "/t1", std::move(crds));
}

namespace {
// The counts of one report, filled by tasks that run at once.
struct Counts {
  // A slot keeps -1 when its count fails or gives no number.
  std::vector<std::int64_t> values;
  std::atomic<size_t> left;
  CancellationToken all_done;
  explicit Counts(size_t n) : values(n, -1), left(n) {}
};

boost::asio::awaitable<void> count_into(std::string context, TessarynState& state, NodeCountCache& cache,
                                        std::shared_ptr<Counts> counts, size_t slot) {
  try {
    auto n = co_await node_count(std::move(context), state, cache);
    if (n) counts->values[slot] = static_cast<std::int64_t>(*n);
  } catch (...) {
  }
  // fetch_sub returns the old value: three tasks see 3, 2 and 1, and the last one signals. It
  // stands after the catch so that a failed count is also counted down; otherwise the command
  // would wait forever.
  if (counts->left.fetch_sub(1) == 1) counts->all_done.cancel();
}
}  // namespace

boost::asio::awaitable<void> cmd_track_connected_clusters(Invoke inv) {
  namespace asio = boost::asio;
  auto contexts = arg<std::vector<std::string>>(inv, "contexts");
  auto& state = *inv.app->state;
  auto& cache = *inv.app->node_counts;
  auto ex = co_await asio::this_coro::executor;
  // Every count runs at once, as tasks of their own; each writes its own slot.
  auto counts = std::make_shared<Counts>(contexts.size());
  for (size_t i = 0; i < contexts.size(); ++i)
    asio::co_spawn(ex, count_into(contexts[i], state, cache, counts, i), asio::detached);
  // Without contexts no task exists to signal, so waiting would never end.
  if (!contexts.empty()) co_await counts->all_done.wait();
  json::array c;
  // Two contexts, one with 3 nodes and one that failed, give [2, 3, -1].
  c.push_back(static_cast<std::int64_t>(contexts.size()));
  for (auto n : counts->values) c.push_back(n);
  co_await post_report(inv, "/t", std::move(c));
}

}  // namespace tessaryn
