/*
 * Checks how plain and quoted YAML scalars become JSON types, and that input holding more than one
 * document or broken syntax yields an error text.
 */
#include "platform/yaml/yaml_json.hpp"

#include <gtest/gtest.h>

namespace tessaryn {
namespace {

TEST(YamlJson, CoreSchemaTyping) {
  auto r = yaml::parse_single_document(R"(
apiVersion: v1
kind: ConfigMap
data:
  plainYes: yes
  quotedVersion: "1.10"
  plainVersion: 1.10
  int: 42
  negative: -7
  hex: 0x1F
  octal: 0o17
  leadingZero: 010
  float: 1.5e3
  bool: true
  Bool: False
  nothing: ~
  empty:
  tilde: "~"
  port: "8080"
  big: 18446744073709551615
  list: [a, 2, null]
  text: |
    line one
)");
  ASSERT_EQ(r.error, "");
  // Quoting keeps "1.10" a string while the plain one becomes the number 1.1. A leading zero does
  // not mean octal, so 010 is 10, but 0o17 is 15. The largest unsigned 64-bit integer keeps all
  // its digits.
  EXPECT_EQ(write_json(r.value.at("data")),
            R"({"plainYes":"yes","quotedVersion":"1.10","plainVersion":1.1,"int":42,"negative":-7,"hex":31,"octal":15,"leadingZero":10,"float":1500.0,"bool":true,"Bool":false,"nothing":null,"empty":null,"tilde":"~","port":"8080","big":18446744073709551615,"list":["a",2,null],"text":"line one\n"})");
}

TEST(YamlJson, ExactlyOneDocument) {
  EXPECT_EQ(yaml::parse_single_document("---\na: 1\n").error, "");
  EXPECT_NE(yaml::parse_single_document("a: 1\n---\nb: 2\n").error, "");
  EXPECT_NE(yaml::parse_single_document("a: [1, 2\n").error, "");
}

}  // namespace
}  // namespace tessaryn
