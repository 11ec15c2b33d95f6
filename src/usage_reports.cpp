#include "usage_reports.hpp"

#include "command/args.hpp"
#include "command/command_error.hpp"
#include "zeltserver.hpp"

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

}  // namespace tessaryn
