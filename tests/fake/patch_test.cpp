// The fake API server's patch engines: the public JSON Patch test cases, and
// the strategic merge of keyed lists.
#include "fakes/apiserver/patch.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tessaryn {
namespace {

namespace fs = std::filesystem;

// A missing file leaves the stream empty, and json::parse throws on empty text, so a wrong path
// fails the test instead of passing with no cases.
json::value read_cases(const std::string& name) {
  std::ifstream in(fs::path(TESSARYN_TEST_DATA) / "json-patch-tests" / name);
  std::stringstream ss;
  ss << in.rdbuf();
  return json::parse(ss.str());
}

// The parameter is the file name that read_cases() opens.
class JsonPatchSuite : public ::testing::TestWithParam<const char*> {};

TEST_P(JsonPatchSuite, PassesEveryEnabledCase) {
  auto cases = read_cases(GetParam());
  int run = 0;
  for (const auto& c : cases.as_array()) {
    const auto& o = c.as_object();
    // An entry without both keys has nothing to apply and does not count towards run.
    if (!o.contains("doc") || !o.contains("patch")) continue;
    if (auto* d = o.if_contains("disabled"); d && d->is_bool() && d->get_bool()) continue;
    std::string comment = o.contains("comment") ? std::string(o.at("comment").as_string()) : json::serialize(o.at("patch"));
    SCOPED_TRACE(comment);
    // apply_json_patch() edits its argument, so it gets a copy and o keeps the original for the
    // comparison after a failure. An empty error string means success.
    json::value doc = o.at("doc");
    std::string error = fakes::apply_json_patch(doc, o.at("patch"));
    if (o.contains("error")) {
      EXPECT_FALSE(error.empty()) << "expected: " << o.at("error");
      EXPECT_EQ(doc, o.at("doc"));  // a failed patch leaves the document alone
    } else {
      EXPECT_TRUE(error.empty()) << error;
      if (auto* expected = o.if_contains("expected")) EXPECT_EQ(doc, *expected);
    }
    ++run;
  }
  // Keeps a file that parses but holds few usable cases from passing unnoticed.
  EXPECT_GT(run, 10);
}

INSTANTIATE_TEST_SUITE_P(Files, JsonPatchSuite, ::testing::Values("tests.json", "spec_tests.json"));

TEST(StrategicMergePatch, MergesKeyedListsAndDeletesByDirective) {
  auto target = json::parse(R"({"spec":{"containers":[{"name":"a","image":"a:1","env":[{"name":"X","value":"1"}]},
                                                      {"name":"b","image":"b:1"}],
                                        "tolerations":[{"key":"k"}]}})");
  auto patch = json::parse(R"({"spec":{"containers":[{"name":"a","env":[{"name":"Y","value":"2"}]},
                                                     {"name":"b","$patch":"delete"},{"name":"c","image":"c:1"}],
                                       "tolerations":[{"key":"j"}]}})");
  auto out = fakes::strategic_merge_patch(target, patch);
  // Comparing serialized text also pins the order of keys and elements: "a" keeps its image and
  // has Y appended after X, "b" is gone, and "c" comes last.
  EXPECT_EQ(json::serialize(out.at("spec").at("containers")),
            R"([{"name":"a","image":"a:1","env":[{"name":"X","value":"1"},{"name":"Y","value":"2"}]},{"name":"c","image":"c:1"}])");
  // A list without a merge key is replaced, as in a merge patch.
  EXPECT_EQ(json::serialize(out.at("spec").at("tolerations")), R"([{"key":"j"}])");
}

}  // namespace
}  // namespace tessaryn
