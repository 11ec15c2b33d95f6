#include "platform/webview/assets.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/webview/csp.hpp"

namespace tessaryn::generated {
const webview::AssetMap& test_assets();
}

namespace tessaryn::webview {
namespace {

namespace fs = std::filesystem;
const fs::path kFixture = fs::path(TESSARYN_TEST_DATA) / "assets";

std::string file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Assets, RequestPathsFollowTheLookupOrder) {
  const AssetMap& map = generated::test_assets();
  struct Case {
    std::string request, served;
    bool html;
  } cases[] = {
      {"/", "/index.html", true},
      {"", "/index.html", true},
      {"/index.html", "/index.html", true},
      {"/explore/x?y#z", "/index.html", true},
      {"/docs", "/docs.html", true},
      {"/guide", "/guide/index.html", true},
      {"/guide/", "/guide/index.html", true},
      {"/assets/app-Ab12_-9z.js?v=2#top", "/assets/app-Ab12_-9z.js", false},
      {"/assets/missing-00000000.js", "/index.html", true},
  };
  for (const auto& c : cases) {
    auto served = serve_asset(map, c.request);
    ASSERT_TRUE(served) << c.request;
    EXPECT_EQ(served->path, c.served) << c.request;
    EXPECT_EQ(served->html, c.html) << c.request;
  }
}

TEST(Assets, EveryFileComesBackByteExactWithItsType) {
  const AssetMap& map = generated::test_assets();
  size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(kFixture)) {
    if (!e.is_regular_file()) continue;
    ++files;
    std::string path = "/" + fs::relative(e.path(), kFixture).generic_string();
    auto served = serve_asset(map, path);
    ASSERT_TRUE(served) << path;
    EXPECT_EQ(served->path, path);
    EXPECT_EQ(served->body, file_bytes(e.path())) << path;
  }
  EXPECT_EQ(map.entries.size(), files);
  struct Type {
    std::string path, type;
  } types[] = {{"/index.html", "text/html"},           {"/assets/app-Ab12_-9z.js", "text/javascript"},
               {"/assets/index-x1.css", "text/css"},   {"/assets/logo-p1.png", "image/png"},
               {"/assets/mark-s1.svg", "image/svg+xml"}, {"/a.woff2", "font/woff2"},
               {"/a.ttf", "font/ttf"},                 {"/favicon.ico", "image/vnd.microsoft.icon"}};
  for (const auto& t : types) EXPECT_EQ(content_type_for(t.path), t.type) << t.path;
}

TEST(Assets, TwinsShareOneStoredStream) {
  const AssetMap& map = generated::test_assets();
  const AssetEntry* a = find_asset(map, "/assets/twin-a1.js");
  const AssetEntry* b = find_asset(map, "/assets/twin-b2.js");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->offset, b->offset);
  EXPECT_EQ(a->stored_size, b->stored_size);
  EXPECT_EQ(asset_bytes(map, *a), asset_bytes(map, *b));
  // Every other file has a stream of its own.
  std::set<std::uint32_t> offsets;
  for (const auto& e : map.entries) offsets.insert(e.offset);
  EXPECT_EQ(offsets.size(), map.entries.size() - 1);
  for (size_t i = 1; i < map.entries.size(); ++i) EXPECT_LT(map.entries[i - 1].path, map.entries[i].path);
}

TEST(Assets, ScriptHashesCoverEveryScriptSortedWithTwins) {
  const AssetMap& map = generated::test_assets();
  std::vector<std::string> expected;
  for (const char* js : {"app-Ab12_-9z.js", "twin-a1.js", "twin-b2.js"}) {
    std::string data = file_bytes(kFixture / "assets" / js);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
    std::string b64(45, '\0');
    b64.resize(static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), digest, sizeof digest)));
    expected.push_back("'sha256-" + b64 + "'");
  }
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> got(map.script_hashes.begin(), map.script_hashes.end());
  EXPECT_EQ(got, expected);
  for (const auto& h : got) EXPECT_EQ(h.size(), 53u);
}

TEST(Assets, PolicyNamesOnlyTheTransportsEndpoint) {
  std::string_view hashes[] = {"'sha256-a'", "'sha256-b'"};
  EXPECT_EQ(content_security_policy(hashes, ""),
            "default-src 'self' data:; img-src 'self' data: https:; style-src 'self' 'unsafe-inline'; "
            "script-src 'self' 'unsafe-eval' 'sha256-a' 'sha256-b'; connect-src 'none'");
  EXPECT_TRUE(content_security_policy(hashes, "ws://127.0.0.1:4242").ends_with("; connect-src ws://127.0.0.1:4242"));
}

}  // namespace
}  // namespace tessaryn::webview
