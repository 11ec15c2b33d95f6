/*
 * Turns a fake's kubeconfig into a ready API client, building it on the shared runtime while the
 * calling thread waits.
 */
#pragma once
// The API client of the fake's token context, built on the shared runtime.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <optional>
#include <stdexcept>

#include "base/runtime.hpp"
#include "fakes/apiserver/server.hpp"
#include "platform/kube/api_client.hpp"
#include "platform/kube/client_config.hpp"
#include "platform/kube/kubeconfig.hpp"

namespace tessaryn::bench {

// Throws when the kubeconfig does not parse or the client cannot be built.
inline kube::ApiClient make_fake_client(fakes::FakeApiServer& fake) {
  auto r = kube::parse_kubeconfig(fake.kubeconfig());
  auto config = kube::load_client_config(std::get<kube::Kubeconfig>(r), "fake-token");
  // The lambda borrows config by reference, which holds because get() waits within the same
  // statement. An empty optional carries a failed build out of the coroutine.
  auto built = boost::asio::co_spawn(
                   runtime(),
                   [&]() -> boost::asio::awaitable<std::optional<kube::ApiClient>> {
                     auto c = co_await kube::ApiClient::build(runtime_executor(), *config);
                     if (!c) co_return std::nullopt;
                     co_return *c;
                   },
                   boost::asio::use_future)
                   .get();
  if (!built) throw std::runtime_error("could not build the client");
  return *built;
}

}  // namespace tessaryn::bench
