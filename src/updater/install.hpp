#pragma once
// Downloading an update beside the executable it replaces and putting it in
// place once its signature holds: a new file (exclusive, owner-only) in the
// target's directory, at most the size limit, exactly as long as the reply
// said, synced, verified, made executable, renamed over the target, and the
// directory synced. Any failure removes the new file and leaves the target
// as it was.
#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/expected.hpp"
#include "platform/net/http.hpp"
#include "updater/minisign.hpp"

namespace tessaryn::updater {

struct InstallRequest {
  std::string url;
  net::Headers headers;
  std::optional<net::ProxySettings> proxy;
  std::filesystem::path target;
  MinisignKey key;
  MinisignSignature signature;
  std::string version;  // the trusted comment must hold "version={version}"
  // Each piece's length, and the whole length when the reply named one.
  std::function<void(std::size_t piece, std::optional<std::uint64_t> total)> on_piece;
};

boost::asio::awaitable<Expected<bool, std::string>> download_and_install(InstallRequest request);

// Whether one blank-separated word of the trusted comment is "version={version}".
bool names_version(std::string_view trusted_comment, std::string_view version);

}  // namespace tessaryn::updater
