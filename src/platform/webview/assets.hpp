#pragma once
// The embedded web files: a sorted index of absolute paths over one blob of
// Brotli streams (byte-identical files share a stream), generated at build time
// by tessaryn-embedgen, and the way a request path is answered from it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessaryn::webview {

struct AssetEntry {
  std::string_view path;       // "/index.html", "/assets/index-abcd1234.js"
  std::uint32_t offset;        // of the compressed stream in the blob
  std::uint32_t stored_size;   // compressed bytes
  std::uint32_t size;          // uncompressed bytes
};

struct AssetMap {
  std::span<const AssetEntry> entries;             // sorted by path, byte-wise
  const unsigned char* blob = nullptr;
  std::span<const std::string_view> script_hashes;  // "'sha256-...'" of every .js, sorted, twins kept
};

// The entry with exactly this path, or nullptr.
const AssetEntry* find_asset(const AssetMap& map, std::string_view path);

// The uncompressed bytes of an entry; throws std::runtime_error on a corrupt stream.
std::string asset_bytes(const AssetMap& map, const AssetEntry& entry);

// The content type served for a file name, by its extension.
std::string_view content_type_for(std::string_view path);

struct ServedAsset {
  std::string path;  // the map path finally served
  std::string_view content_type;
  std::string body;
  bool html = false;  // the answer carries the content security policy
};

// Answers a request path (query and fragment are ignored): the exact path, then
// with ".html", then "/index.html" appended, then "index.html" itself. Nothing
// only when the map has no index.html either.
std::optional<ServedAsset> serve_asset(const AssetMap& map, std::string_view request_path);

}  // namespace tessaryn::webview
