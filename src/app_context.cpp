/*
 * Fills an AppContext with the embedded UI and the update settings, whose macros a build can
 * predefine; the other fields keep their defaults.
 */
#include "app_context.hpp"

#include "platform/webview/assets.hpp"

#ifndef TESSARYN_UPDATER_ENDPOINT
#define TESSARYN_UPDATER_ENDPOINT "https://releases.tessaryn.dev/api/latest"
#endif
#ifndef TESSARYN_UPDATER_PUBKEY
// Adjacent literals join into one string, so a line split must add no characters.
#define TESSARYN_UPDATER_PUBKEY                                                                                        \
  "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgOTZFODJGQURBNkMxMjA3MQpSV1J4SU1HbXJTL29scnhQemxSdTJQYjRwQzlGZWE3" \
  "SFNvYjZlY1NTQ2Y1TWNIUld4L1ZRZHoyRQo="
#endif
#ifndef TESSARYN_VERSIONS_URL
#define TESSARYN_VERSIONS_URL "https://tessaryn.dev/api/versions"
#endif

namespace tessaryn {

AppContext app_context(const webview::AssetMap* assets) {
  AppContext ctx;
  // Stores the pointer alone, so the map must outlive the context.
  ctx.assets = assets;
  // With null assets the hash list stays at its default.
  if (assets) ctx.script_hashes.assign(assets->script_hashes.begin(), assets->script_hashes.end());
  ctx.updater_endpoints = {TESSARYN_UPDATER_ENDPOINT};
  ctx.updater_pubkey = TESSARYN_UPDATER_PUBKEY;
  ctx.versions_url = TESSARYN_VERSIONS_URL;
  return ctx;
}

}  // namespace tessaryn
