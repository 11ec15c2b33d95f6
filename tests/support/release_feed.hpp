#pragma once
// A release on the fake web service: the build as an artefact and the feed
// that offers it, signed at test time.
#include <filesystem>
#include <string>

#include "fakes/webservice/service.hpp"
#include "support/minisign_tool.hpp"

namespace tessaryn::testing {

struct Release {
  std::string version = "1.22.0";
  std::string comment = "version=1.22.0";  // the signature's trusted comment
  const SigningKey* signer = nullptr;      // another key than the configured one
  std::string url;                         // default: the fake's artefact "tessaryn"
};

// Signs build (written into work_dir) and serves it with the feed at /api/latest.
void publish_release(fakes::FakeWebService& web, const std::filesystem::path& work_dir, const SigningKey& key,
                     const std::string& build, const Release& release, fakes::Artefact artefact = {});

// The versions list that puts 1.21.6 two versions behind.
inline constexpr const char* kTwoVersionsAhead =
    R"([{"version":"v1.22.0"},{"version":"1.21.7"},{"version":"1.21.6"},{"version":"1.21.6-beta.1"},{"version":"later"}])";

}  // namespace tessaryn::testing
