#pragma once
// The application configuration built into the executable: who the application
// is, the embedded web UI with the hashes its security policy admits, and the
// settings of the shell facilities. Read-only once built.
#include <string>
#include <string_view>
#include <vector>

namespace tessaryn {

namespace webview {
struct AssetMap;
}

struct AppContext {
  std::string product_name = "Tessaryn";
  std::string version = "1.21.6";
  std::string identifier = "dev.tessaryn.desktop";
  std::string package_name = "tessaryn";
  std::string description = "A desktop UI for managing Kubernetes clusters";
  std::string authors = "The Tessaryn developers";
  // Bundle settings shown by About; empty: none.
  std::string copyright = "Copyright © 2025 The Tessaryn developers";
  std::string publisher = "The Tessaryn developers";

  // The embedded web UI (nullptr in headless tools) and the script hashes of
  // the security policy: one per JavaScript file, sorted, twins kept.
  const webview::AssetMap* assets = nullptr;
  std::vector<std::string_view> script_hashes;

  // Facility settings.
  std::vector<std::string> deep_link_schemes{"tessaryn"};
  std::string shell_open_pattern = R"(((file://)|(https?://\w+)).+)";
  std::vector<std::string> updater_endpoints;
  std::string updater_pubkey;  // base64 of a minisign public-key file
  // The published versions that the update check counts.
  std::string versions_url;
};

AppContext app_context(const webview::AssetMap* assets = nullptr);

}  // namespace tessaryn
