/*
 * Turns a request path into a decompressed answer. serve_asset reduces the path to a key, tries it
 * and its variants through find_asset's binary search, and hands the entry found to asset_bytes
 * and content_type_for. Nothing is cached, so a repeated request decompresses its file again. Type
 * and html flag follow the entry finally chosen, not the path asked for.
 */
#include "platform/webview/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <stdexcept>

#include "base/log_target.hpp"
#include "base/logging.hpp"

namespace tessaryn::webview {

namespace {

bool ends_with(std::string_view s, std::string_view suffix) { return s.ends_with(suffix); }
}  // namespace

const AssetEntry* find_asset(const AssetMap& map, std::string_view path) {
  // lower_bound gives the first entry not less than path, which may be a later, different one,
  // hence the equality check below. Entries out of byte order could make an existing file
  // unfindable.
  auto it = std::lower_bound(map.entries.begin(), map.entries.end(), path,
                             [](const AssetEntry& e, std::string_view p) { return e.path < p; });
  if (it == map.entries.end() || it->path != path) return nullptr;
  return &*it;
}

std::string asset_bytes(const AssetMap& map, const AssetEntry& entry) {
  std::string out(entry.size, '\0');
  // Goes in as the room in out and comes back as the bytes written, so a stream that yields fewer
  // than entry.size is caught too.
  size_t decoded = out.size();
  auto result = BrotliDecoderDecompress(entry.stored_size, map.blob + entry.offset, &decoded,
                                        reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry.size)
    throw std::runtime_error("corrupt embedded file " + std::string(entry.path));
  return out;
}

std::string_view content_type_for(std::string_view path) {
  struct Kind {
    std::string_view ext, type;
  };
  static constexpr Kind kinds[] = {
      {".html", "text/html"},   {".js", "text/javascript"},  {".mjs", "text/javascript"},
      {".css", "text/css"},     {".woff2", "font/woff2"},    {".ttf", "font/ttf"},
      {".png", "image/png"},    {".svg", "image/svg+xml"},   {".ico", "image/vnd.microsoft.icon"},
      {".json", "application/json"}, {".wasm", "application/wasm"},
  };
  for (const auto& k : kinds)
    if (ends_with(path, k.ext)) return k.type;
  return "application/octet-stream";
}

std::optional<ServedAsset> serve_asset(const AssetMap& map, std::string_view request_path) {
  std::string_view path = request_path.substr(0, request_path.find_first_of("?#"));
  if (path.starts_with('/')) path.remove_prefix(1);
  // "/docs?x=1" becomes "/docs", then "/docs.html", then "/docs/index.html"; "/" and "" both ask
  // for "/index.html".
  std::string key = path.empty() ? "/index.html" : "/" + std::string(path);
  const AssetEntry* entry = find_asset(map, key);
  if (!entry) entry = find_asset(map, key + ".html");
  if (!entry) entry = find_asset(map, key + (key.ends_with('/') ? "index.html" : "/index.html"));
  if (!entry) {
    logging::debug(log_target::kWebview, "asset {} not found, falling back to index.html", key);
    entry = find_asset(map, "/index.html");
  }
  if (!entry) return std::nullopt;
  ServedAsset served;
  served.path = std::string(entry->path);
  served.content_type = content_type_for(entry->path);
  served.body = asset_bytes(map, *entry);
  served.html = ends_with(entry->path, ".html");
  return served;
}

}  // namespace tessaryn::webview
