#pragma once
// The updater's own requests: the feed, the versions list and the download,
// over https only (plain http to this machine, for tests), with the
// updater's time-outs from the timings table.
#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <optional>
#include <string>

#include "base/expected.hpp"
#include "platform/net/http.hpp"
#include "platform/net/proxy.hpp"

namespace tessaryn::updater {

struct Fetched {
  unsigned status = 0;
  std::string body;
};

struct Target {
  net::Url url;
  net::ClientSettings settings;
};

// The connection settings for one address; fails for an address that is not
// https (or http to a loopback address).
Expected<Target, std::string> transfer_target(const std::string& url, std::optional<net::ProxySettings> proxy);

// A GET whose whole body (at most limit bytes) is read.
boost::asio::awaitable<Expected<Fetched, std::string>> fetch(const std::string& url, net::Headers headers,
                                                             std::optional<net::ProxySettings> proxy,
                                                             std::size_t limit);

}  // namespace tessaryn::updater
