#include "usage_reports.hpp"

#include "command/args.hpp"
#include "command/command_error.hpp"
#include "k8s/node_count.hpp"
#include "state.hpp"
#include "zeltserver.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/deferred.hpp>

namespace tessaryn {

namespace {
// Resolves with whether the service accepted the report.
boost::asio::awaitable<void> post_report(Invoke& inv, std::string path, json::array c) {
  json::object body;
  body["c"] = std::move(c);
  ServiceRequest request;
  request.path = std::move(path);
  request.body = std::move(body);
  request.state = inv.app->state;
  request.app = inv.app.get();
  auto reply = co_await service_post(std::move(request));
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
    bool ok = (v.is_int64() && v.get_int64() >= INT32_MIN && v.get_int64() <= INT32_MAX) ||
              (v.is_uint64() && v.get_uint64() <= INT32_MAX);
    if (!ok) throw ArgError("invalid args `crds` for command `track_installed_crds`: " +
                            std::string(v.is_number() ? "invalid value: integer, expected i32" : "invalid type, expected i32"));
  }
  co_await post_report(inv, "/t1", std::move(crds));
}

boost::asio::awaitable<void> cmd_track_connected_clusters(Invoke inv) {
  namespace asio = boost::asio;
  auto contexts = arg<std::vector<std::string>>(inv, "contexts");
  auto& state = *inv.app->state;
  auto& cache = *inv.app->node_counts;
  auto ex = co_await asio::this_coro::executor;
  // Every count runs at once; each writes its own slot.
  std::vector<std::int64_t> counts(contexts.size(), -1);
  auto count_one = [&](size_t i) -> asio::awaitable<void> {
    auto n = co_await node_count(contexts[i], state, cache);
    if (n) counts[i] = static_cast<std::int64_t>(*n);
  };
  using Op = decltype(asio::co_spawn(ex, count_one(0), asio::deferred));
  std::vector<Op> ops;
  for (size_t i = 0; i < contexts.size(); ++i) ops.push_back(asio::co_spawn(ex, count_one(i), asio::deferred));
  if (!ops.empty())
    co_await asio::experimental::make_parallel_group(std::move(ops))
        .async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
  json::array c;
  c.push_back(static_cast<std::int64_t>(contexts.size()));
  for (auto n : counts) c.push_back(n);
  co_await post_report(inv, "/t", std::move(c));
}

}  // namespace tessaryn
