/*
 * Checks the two steps a patch body goes through: parse_patch_body turns text into JSON, and
 * read_json_patch then checks the operations of a JSON Patch. The two kinds of failure differ:
 * text that is not JSON gives code 0 and is marked for the log, while a bad operation gives code
 * 400 and is not.
 */
#include "k8s/patch_body.hpp"

#include <gtest/gtest.h>

namespace tessaryn {
namespace {

TEST(PatchBody, JsonTextErrorsNameTheirPlace) {
  // White space after the document is accepted; other text after it, as in "{} x" below, is not.
  EXPECT_TRUE(parse_patch_body(R"({"spec":{"unschedulable":true}} )"));
  auto bad = parse_patch_body("{\n  \"a\": tru }");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().code, 0);
  EXPECT_TRUE(bad.error().log);
  EXPECT_TRUE(bad.error().message.find(" at line 2 column ") != std::string::npos) << bad.error().message;
  EXPECT_FALSE(parse_patch_body("{} x"));
  EXPECT_FALSE(parse_patch_body(""));
}

TEST(PatchBody, JsonPatchDocuments) {
  struct Case {
    std::string body;
    std::string error;  // empty: accepted
  } cases[] = {
      {R"([])", ""},
      {R"([{"op":"replace","path":"/spec/replicas","value":3},{"op":"remove","path":"/x"},{"op":"move","from":"/a","path":"/b"}])", ""},
      {R"({"op":"replace","path":"/a","value":1})", "Invalid JSON Patch body: invalid type: map, expected a sequence"},
      {R"([{"op":"frob","path":"/a"}])", "Invalid JSON Patch body: unknown variant `frob`, expected one of `add`, `remove`, `replace`, `move`, `copy`, `test`"},
      {R"([{"op":"add","path":"/a"}])", "Invalid JSON Patch body: missing field `value`"},
      {R"([{"op":"copy","path":"/a"}])", "Invalid JSON Patch body: missing field `from`"},
      {R"([{"path":"/a"}])", "Invalid JSON Patch body: missing field `op`"},
  };
  for (const auto& c : cases) {
    auto r = read_json_patch(json::parse(c.body));
    if (c.error.empty()) {
      EXPECT_TRUE(r) << c.body;
    } else {
      ASSERT_FALSE(r) << c.body;
      // Compares the code, the text and the log flag together.
      EXPECT_EQ(r.error(), (CommandError{400, c.error, false}));
    }
  }
}

}  // namespace
}  // namespace tessaryn
