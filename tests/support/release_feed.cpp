/*
 * Writes a build to disk, signs it with minisign, serves the same bytes as an artefact and
 * publishes a feed with its URL and signature.
 */
#include "support/release_feed.hpp"

#include "base/json.hpp"
#include "support/temp_dir.hpp"

namespace tessaryn::testing {

void publish_release(fakes::FakeWebService& web, const std::filesystem::path& work_dir, const SigningKey& key,
                     const std::string& build, const Release& release, fakes::Artefact artefact) {
  auto file = work_dir / ("build-" + release.version);
  // The temporary stream closes at the end of this statement, so the build is fully written before
  // sign_file reads it.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << build;
  std::string signature = sign_file(release.signer ? *release.signer : key, file, release.comment);
  // Replaces whatever bytes the caller set; the artefact's other fields are served as given.
  artefact.bytes = build;
  web.artefact("tessaryn", std::move(artefact));
  json::object platform{{"url", release.url.empty() ? web.url() + "/artefacts/tessaryn" : release.url},
                        {"signature", signature}};
  json::object feed{{"version", release.version},
                    {"notes", "<b>Fixes</b> & more"},
                    {"pub_date", "2026-01-15T10:00:00.000Z"},
                    {"platforms", json::object{{"linux-x86_64", std::move(platform)}}}};
  web.script("/api/latest", {fakes::WebScript::Mode::Body, 200, json::serialize(feed)});
}

}  // namespace tessaryn::testing
