#include <gtest/gtest.h>

#include "base/codec.hpp"
#include "support/minisign_tool.hpp"
#include "support/temp_dir.hpp"
#include "updater/feed.hpp"
#include "updater/install.hpp"
#include "updater/minisign.hpp"
#include "updater/semver.hpp"

namespace tessaryn::updater {
namespace {

const Version kRunning = *parse_version("1.21.6");

TEST(UpdateVersions, CountsOnlyWellFormedVersionsAboveTheRunningOne) {
  struct Case {
    std::string list;
    std::optional<unsigned> count;
  } cases[] = {
      {R"([{"version":"v1.22.0"},{"version":"1.21.7"},{"version":"1.21.6"},{"version":"1.21.6-beta.1"},{"version":"soon"}])", 2},
      {R"([{"version":"1.22"},{"version":"V1.22.0"},{"version":"01.22.0"}])", 0},
      {R"([{"version":"vv1.21.7","date":"x"},{"version":"1.21.7-rc.1"},{"version":"1.21.6+build.5"}])", 3},
      {"[]", 0},
      {R"({"version":"1.22.0"})", std::nullopt},
      {R"([{"name":"1.22.0"}])", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(count_newer(json::parse(c.list), kRunning), c.count) << c.list;

  // Pre-release below its release; numeric identifiers below alphanumeric ones and compared as numbers.
  const char* ascending[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta.2", "1.0.0-beta.11",
                             "1.0.0-rc.1", "1.0.0", "1.0.1", "1.10.0"};
  for (std::size_t i = 1; i < std::size(ascending); ++i)
    EXPECT_LT(compare(*parse_version(ascending[i - 1]), *parse_version(ascending[i])), 0) << ascending[i];
}

TEST(UpdateFeed, OffersOnlyANewerVersionWithItsDateInShortForm) {
  auto feed = [](std::string extra, std::string version = "1.22.0") {
    return R"({"version":")" + version + R"(")" + extra +
           R"(,"platforms":{"linux-x86_64":{"url":"https://x.test/a","signature":"c2ln"}}})";
  };
  struct Case {
    unsigned status;
    std::string body;
    std::string outcome;  // "none", "error", or the date ("null" when absent)
  } cases[] = {
      {204, "", "none"},
      {200, feed("", "1.21.6"), "none"},
      {200, feed("", "1.21.5"), "none"},
      {200, feed("", "1.21.6-rc.1"), "none"},
      {200, feed(""), "null"},
      {200, feed(R"(,"pub_date":null)"), "null"},
      {200, feed(R"(,"pub_date":"2026-01-15T10:00:00.000Z")"), "2026-01-15T10:00:00Z"},
      {200, feed(R"(,"pub_date":"2026-01-15T10:00:00.250+00:00")"), "2026-01-15T10:00:00.25Z"},
      {200, feed(R"(,"pub_date":"2026-01-15T10:00:00.1234567891-05:30")"), "2026-01-15T10:00:00.123456789-05:30"},
      {200, feed(R"(,"pub_date":"2026-01-15 10:00:00+02:00")"), "2026-01-15T10:00:00+02:00"},
      {200, feed(R"(,"pub_date":"2026-02-29T10:00:00Z")"), "error"},
      {200, feed(R"(,"pub_date":"15 Jan 2026")"), "error"},
      {200, feed(R"(,"pub_date":"2026-01-15T10:00:00")"), "error"},
      {200, feed(R"(,"notes":7)"), "error"},
      {200, R"({"version":"1.22.0","platforms":{"darwin-aarch64":{"url":"u","signature":"s"}}})", "error"},
      {200, R"({"version":"1.22","platforms":{}})", "error"},
      {200, "<html>", "error"},
      {500, feed(""), "error"},
  };
  for (const auto& c : cases) {
    auto got = read_feed(c.status, c.body, kRunning);
    std::string outcome = !got ? "error" : !*got ? "none" : (*got)->date.value_or("null");
    EXPECT_EQ(outcome, c.outcome) << c.status << " " << c.body << (got ? "" : " " + got.error());
  }
  auto full = read_feed(200, feed(R"(,"notes":"<b>Fixes</b>")"), kRunning);
  ASSERT_TRUE(full && *full);
  EXPECT_EQ((*full)->notes, "<b>Fixes</b>");
  EXPECT_EQ((*full)->url, "https://x.test/a");
}

TEST(UpdateSignature, TheTrustedCommentMustNameTheVersionAsAWord) {
  EXPECT_TRUE(names_version("version=1.22.0", "1.22.0"));
  EXPECT_TRUE(names_version("timestamp:1700000000\tfile:t version=1.22.0", "1.22.0"));
  EXPECT_FALSE(names_version("version=1.22.0-rc.1", "1.22.0"));
  EXPECT_FALSE(names_version("xversion=1.22.0", "1.22.0"));
  EXPECT_FALSE(names_version("version=1.21.9", "1.22.0"));
}

// Every fixture: minisign and our verifier agree on it.
TEST(UpdateSignature, AgreesWithMinisignOnEveryFixture) {
  if (!testing::minisign_program()) GTEST_SKIP() << "minisign is not installed (scripts/setup installs it)";
  testing::TempDir dir;
  auto key = testing::make_signing_key(dir.path(), "release");
  auto other = testing::make_signing_key(dir.path(), "other");
  std::string bytes(4096, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + 7);

  struct Fixture {
    std::string name;
    bool valid;
    std::function<void(const std::filesystem::path& file, const std::filesystem::path& sig)> spoil;
    bool legacy = false;
    const testing::SigningKey* signer = nullptr;
  };
  auto rewrite_comment = [](const std::filesystem::path&, const std::filesystem::path& sig) {
    std::string text = testing::read_text(sig);
    auto at = text.find("version=1.22.0");
    text.replace(at, 14, "version=9.99.0");
    std::ofstream(sig, std::ios::binary | std::ios::trunc) << text;
  };
  auto change_byte = [](const std::filesystem::path& file, const std::filesystem::path&) {
    std::string text = testing::read_text(file);
    text[100] ^= 0x20;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  };
  std::vector<Fixture> fixtures = {
      {"prehashed", true, nullptr},
      {"legacy", true, nullptr, true},
      {"changed-byte", false, change_byte},
      {"changed-byte-legacy", false, change_byte, true},
      {"other-key", false, nullptr, false, &other},
      {"edited-comment", false, rewrite_comment},
  };
  auto ours = *parse_minisign_key(key.public_base64);
  for (const auto& f : fixtures) {
    auto file = dir.write(f.name, bytes);
    testing::sign_file(f.signer ? *f.signer : key, file, "version=1.22.0", f.legacy);
    std::filesystem::path sig = file.string() + ".minisig";
    if (f.spoil) f.spoil(file, sig);
    bool theirs = testing::minisign_verifies(key.public_file, file, sig);
    auto parsed = parse_minisign_signature(base64_encode(testing::read_text(sig)));
    bool mine = parsed && verify_minisign_file(ours, *parsed, file, 1 << 20).has_value();
    EXPECT_EQ(theirs, f.valid) << f.name;
    EXPECT_EQ(mine, theirs) << f.name;
  }
}

}  // namespace
}  // namespace tessaryn::updater
