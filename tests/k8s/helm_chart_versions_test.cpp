/*
 * Checks how helm's search output is read into chart versions, with the exact error text for
 * malformed output and the exact name match for good output.
 */
#include "k8s/helm_chart_versions.hpp"

#include <gtest/gtest.h>

namespace tessaryn {
namespace {

TEST(HelmChartVersions, OutputThatIsNoListOfVersionsNamesWhereItFailed) {
  struct Case {
    std::string output, message;
  } cases[] = {
      {"[{\"name\":\"r/nginx\",", "incomplete JSON at line 1 column 19"},
      {R"({"name":"r/nginx"})", "invalid type: map, expected a sequence at line 1 column 18"},
      {R"(["r/nginx"])", "invalid type: string \"r/nginx\", expected struct ChartVersion at line 1 column 11"},
      {"[\n  {\"name\": \"r/nginx\"}\n]\n", "missing field `version` at line 3 column 1"},
      {R"([{"name":"r/nginx","version":1}])", "invalid type: integer `1`, expected a string at line 1 column 32"},
      {R"([{"name":"r/nginx","version":"1","app_version":false}])",
       "invalid type: boolean `false`, expected a string at line 1 column 54"},
  };
  for (const auto& c : cases) {
    auto read = read_chart_versions(c.output, "nginx");
    ASSERT_FALSE(read) << c.output;
    EXPECT_EQ(read.error().message, c.message) << c.output;
    EXPECT_EQ(read.error().code, 0);
    EXPECT_TRUE(read.error().log);
  }
}

// The match is case-sensitive and needs the slash, so NGINX, my-nginx and a name ending in a slash
// drop out while b/c/nginx passes. An absent app_version and a null one both come out as null.
TEST(HelmChartVersions, NameMustEndWithSlashAndTheChartName) {
  auto read = read_chart_versions(
      R"([{"name":"a/nginx","version":"1"},{"name":"a/NGINX","version":"1"},{"name":"a/my-nginx","version":"1"},
          {"name":"a/nginx/","version":"1"},{"name":"b/c/nginx","version":"2","app_version":null}])",
      "nginx");
  ASSERT_TRUE(read);
  EXPECT_EQ(json::serialize(*read), R"([{"name":"a/nginx","version":"1","app_version":null},)"
                                    R"({"name":"b/c/nginx","version":"2","app_version":null}])");
}

}  // namespace
}  // namespace tessaryn
