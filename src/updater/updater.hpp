#pragma once
// Update checks and installation: the release feed, the published-versions
// list, the download and the restart question.
#include <boost/asio/awaitable.hpp>
#include <filesystem>
#include <optional>
#include <string>

#include "base/expected.hpp"
#include "command/invoke.hpp"
#include "platform/net/proxy.hpp"
#include "platform/net/url.hpp"
#include "preferences.hpp"

namespace tessaryn::updater {

struct UpdaterSettings {
  std::string endpoint;      // the release feed
  std::string pubkey;        // base64 of a minisign public-key file
  std::string versions_url;  // the published versions
  std::string running_version;
};

// The built-in settings; in a run for tests TESSARYN_UPDATER_ENDPOINT,
// TESSARYN_UPDATER_PUBKEY and TESSARYN_VERSIONS_URL replace them (with a warn
// record), elsewhere they are ignored (also with one).
UpdaterSettings updater_settings(const AppHandle& app);

// The file an update replaces: $APPIMAGE, else the running executable's real
// path; TESSARYN_UPDATE_TARGET in a run for tests, and only it in tessaryn-invoke.
Expected<std::filesystem::path, std::string> update_target(const AppHandle& app);

// The proxy of the updater's feed and download. A Manual text is read as a
// URL as it stands; one that does not read, has no host or another scheme
// than http, https, socks5 or socks5h is logged and the default applies.
std::optional<net::ProxySettings> updater_proxy(const ProxySetting& setting, const net::Endpoint& endpoint);

boost::asio::awaitable<void> cmd_check_for_updates(Invoke inv);
boost::asio::awaitable<void> cmd_start_update(Invoke inv);

}  // namespace tessaryn::updater
