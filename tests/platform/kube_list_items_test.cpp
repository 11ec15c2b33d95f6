// A list read item by item must hold exactly what a parse of the whole text
// holds, however the text is cut into pieces, and fail where it fails.
#include "platform/kube/list_items.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json_read.hpp"
#include "support/deep_json.hpp"
#include "support/scoped_timings.hpp"

namespace tessaryn::kube {
namespace {

struct Written : ListItemSink {
  std::string text;
  std::size_t items = 0;
  void item(json::value v) override {
    text += text.empty() ? "[" : ",";
    text += write_json(v);
    ++items;
    release_json(std::move(v));
  }
  void restart() override {
    text.clear();
    items = 0;
  }
  void metadata(json::value v) override { meta = write_json(v); }
  std::string array() const { return text.empty() ? "[]" : text + "]"; }
  std::string meta;  // the root's metadata, when it is an object
};

struct Read {
  bool ok;
  bool has_items;
  std::string message;
  std::string array;
  std::string meta;
};

Read read_in_pieces(std::string_view body, std::size_t piece) {
  Written sink;
  ListItemReader reader(sink);
  for (std::size_t at = 0; at < body.size(); at += piece)
    if (!reader.write(body.substr(at, piece))) break;
  bool ok = reader.finish();
  return {ok, reader.has_items(), ok ? std::string() : reader.error().message(), sink.array(), sink.meta};
}

// What the answer was before: the whole text parsed, its items written.
std::string whole_parse_items(std::string_view body) {
  json::value v = read_json(body);
  std::string out = write_json(v.at("items"));
  release_json(std::move(v));
  return out;
}
// ... and its metadata, when that is an object.
std::string whole_parse_metadata(std::string_view body) {
  json::value v = read_json(body);
  auto* m = v.as_object().if_contains("metadata");
  return m && m->is_object() ? write_json(*m) : "";
}

const std::size_t kPieces[] = {1, 2, 7, 64, 4096, std::string::npos};

TEST(ListItems, ItemsAreWhatAWholeParseHoldsForAnyCutOfTheText) {
  const std::vector<std::string> bodies = {
      // metadata before and after the items, a continue token, nested values
      R"({"kind":"PodList","apiVersion":"v1","metadata":{"resourceVersion":"42","continue":"eyJ2IjoibWV0YS5rOHMuaW8vdjEiLCJydiI6NDJ9"},)"
      R"("items":[{"metadata":{"name":"a","labels":{"x":"1"},"managedFields":[{"manager":"m","fieldsV1":{"f:spec":{}}}]},)"
      R"("spec":{"containers":[{"name":"c","args":["-v","--x=\"y\""]}]}},{},[],null,"s",0],"tail":{"items":[9]}})",
      // escapes and text beyond ASCII, escaped keys, a key that only unescapes to "items"
      R"({"it\u0065ms":[{"s":"tab\tnl\nq\"bs\\sl\/u\u00e9\ud83d\ude00 ü 中","\u006b":"\u0000"}],"x":"items"})",
      // numbers of every form the reader keeps
      R"({"items":[{"i":-9223372036854775808,"u":18446744073709551615,"big":18446744073709551616,"d":1.5e300,)"
      R"("z":-0,"f":0.1,"e":1E2,"t":true,"n":null,"neg":-0.0}]})",
      // white space everywhere
      " \n{ \"items\" : [ { \"a\" : [ 1 , 2 ] } , 3 ] \r\n} \t",
      // empty and null items
      R"({"items":[]})",
      R"({"items":null,"metadata":{}})",
      // equal keys: the last "items" is the one a whole parse keeps
      R"({"items":[1,2],"kind":"List","items":[3]})",
      R"({"items":[1],"items":null})",
      // metadata after the items, and twice (the last is kept); items with metadata of their own
      R"({"items":[{"metadata":{"name":"a"}}],"metadata":{"resourceVersion":"7","continue":"c"}})",
      R"({"metadata":{"resourceVersion":"1"},"items":[],"metadata":{"resourceVersion":"2","x":[{"y":null}]}})",
      R"({"metadata":"odd","items":[]})",
  };
  for (const auto& body : bodies) {
    std::string expected = whole_parse_items(body);
    if (expected == "null") expected = "[]";
    for (std::size_t piece : kPieces) {
      auto r = read_in_pieces(body, piece);
      EXPECT_TRUE(r.ok) << body << " in pieces of " << piece << ": " << r.message;
      EXPECT_TRUE(r.has_items) << body;
      EXPECT_EQ(r.array, expected) << body << " in pieces of " << piece;
      EXPECT_EQ(r.meta, whole_parse_metadata(body)) << body << " in pieces of " << piece;
    }
  }
}

// Not a list, or not JSON: the same error a whole parse gives, and no list.
TEST(ListItems, TextsThatAreNoListFailAsAWholeParseWould) {
  struct Case {
    std::string body;
    bool json;  // a JSON document, only not a list
  };
  const std::vector<Case> cases = {
      {"", true},  // an empty answer reads as no list
      {"{}", true},
      {"[]", true},
      {"5", true},
      {R"({"items":{}})", true},
      {R"({"items":"x"})", true},
      {R"({"metadata":{"items":[]}})", true},
      {R"({"items":[1,]})", false},
      {R"({"items":[1])", false},
      {R"({"items":[]} {})", false},
      {R"({"items":[]}x)", false},
      {R"({"items":["\x"]})", false},
      {"{\"items\":[\"\xff\"]}", false},
  };
  for (const auto& c : cases) {
    boost::system::error_code whole;
    json::value v = read_json(c.body, whole);
    for (std::size_t piece : kPieces) {
      auto r = read_in_pieces(c.body, piece);
      EXPECT_FALSE(r.has_items) << c.body;
      EXPECT_EQ(r.ok, c.json) << c.body << " in pieces of " << piece;
      if (!c.json) EXPECT_EQ(r.message, whole.message()) << c.body << " in pieces of " << piece;
    }
  }
}

// The depth bound counts from the list answer, as for a whole parse: an item
// as deep as the reader allows is kept (parsed on a stack of its own even
// when the parse resumes deep in it), one level more fails.
TEST(ListItems, AnItemAsDeepAsAllowedIsReadAndOneLevelMoreFails) {
  auto body_with = [](std::size_t item_levels) {
    return R"({"kind":"List","items":[)" + testing::nested_json(item_levels) + "]}";
  };
  const std::size_t allowed = json_max_depth - 2;  // the answer and its items array
  std::string ok = body_with(allowed);
  std::string too_deep = body_with(allowed + 1);
  boost::system::error_code whole;
  read_json(too_deep, whole);
  ASSERT_TRUE(whole);
  for (std::size_t piece : {std::size_t(1000), std::size_t(4096), std::string::npos}) {
    testing::on_small_stack([&] {
      auto r = read_in_pieces(ok, piece);
      EXPECT_TRUE(r.ok) << r.message;
      EXPECT_EQ(r.array, "[" + testing::nested_json(allowed) + "]");
      auto bad = read_in_pieces(too_deep, piece);
      EXPECT_FALSE(bad.ok);
      EXPECT_EQ(bad.message, whole.message());
    });
  }
}

// A string, key or number longer than the value limit fails the text where
// it passes the limit, inside the items or elsewhere; one at the limit is kept.
TEST(ListItems, AValueLongerThanTheLimitFailsTheText) {
  testing::ScopedTimings limits([](Timings& t) { t.json_value_limit = 1000; });
  const std::string at_limit(1000, 'x'), past(1001, 'x'), digits(1001, '7');
  struct Case {
    std::string label, body, message;  // no message: read as it stands
  } cases[] = {
      {"a string at the limit", R"({"items":[{"s":")" + at_limit + R"("}]})", ""},
      {"a key at the limit", R"({"items":[{")" + at_limit + R"(":1}]})", ""},
      {"a number at the limit", R"({"items":[0.)" + std::string(998, '7') + "]}", ""},
      {"a string in an item", R"({"items":[{"s":")" + past + R"("}]})", "a string longer than 1000 bytes"},
      {"a key in an item", R"({"items":[{")" + past + R"(":1}]})", "a string longer than 1000 bytes"},
      {"a number in an item", R"({"items":[)" + digits + "]}", "a number longer than 1000 bytes"},
      {"a fraction in an item", R"({"items":[-0.)" + std::string(998, '7') + "]}", "a number longer than 1000 bytes"},
      {"a string outside the items", R"({"metadata":{"continue":")" + past + R"("},"items":[]})",
       "a string longer than 1000 bytes"},
      {"a string never closed", R"({"items":[{"s":")" + past, "a string longer than 1000 bytes"},
  };
  for (const auto& c : cases)
    for (std::size_t piece : kPieces) {
      auto r = read_in_pieces(c.body, piece);
      EXPECT_EQ(r.ok, c.message.empty()) << c.label << " in pieces of " << piece << ": " << r.message;
      if (!c.message.empty()) EXPECT_EQ(r.message, c.message) << c.label << " in pieces of " << piece;
    }
}

}  // namespace
}  // namespace tessaryn::kube
