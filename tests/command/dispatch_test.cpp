#include "command/dispatch.hpp"

#include <gtest/gtest.h>

#include "base/logging.hpp"
#include "support/test_app.hpp"

namespace tessaryn {
namespace {

using testing::call;
using testing::TestApp;

TEST(Dispatch, NamesMatchExactly) {
  auto app = std::make_shared<TestApp>();
  for (std::string name : {"CANCEL_OPERATION", "cancel_operation ", "", "cancel_operatio", "list_all_portforwards"}) {
    auto a = call(app, name, json::object{});
    EXPECT_FALSE(a.resolved) << name;
    EXPECT_EQ(a.value, json::value("Command " + name + " not found"));
  }
  EXPECT_TRUE(call(app, "list_all_portforward", json::object{}).resolved);
}

TEST(Dispatch, ArgumentErrorsNameKeyAndCommand) {
  auto app = std::make_shared<TestApp>();
  auto missing = call(app, "cancel_operation", json::object{});
  EXPECT_EQ(missing.value, json::value("invalid args `id` for command `cancel_operation`: command cancel_operation "
                                       "missing required key id"));
  auto wrong = call(app, "abort_portforward", json::object{{"id", 5}});
  EXPECT_EQ(wrong.value,
            json::value("invalid args `id` for command `abort_portforward`: invalid type: integer `5`, expected a string"));
}

TEST(Dispatch, TableHasEachNameOnce) {
  auto table = command_table();
  for (size_t i = 0; i < table.size(); ++i)
    for (size_t j = i + 1; j < table.size(); ++j) EXPECT_NE(table[i].name, table[j].name);
}

TEST(Dispatch, TraceHandlerDependsOnLevel) {
  EXPECT_EQ(command_handler_for(logging::Level::Trace), &dispatch_command);
  for (auto l : {logging::Level::Off, logging::Level::Error, logging::Level::Warn, logging::Level::Info,
                 logging::Level::Debug})
    EXPECT_EQ(command_handler_for(l), &trace_ipc_command);
}

Invoke invoke_with(std::string command, Payload payload) {
  return Invoke{std::move(command), std::move(payload), "main", {}, nullptr, {}};
}

TEST(Dispatch, TracePayloadIsCutAfter4000Bytes) {
  // {"k":"...."} is 8 bytes of framing.
  auto exact = invoke_with("get_resource", json::object{{"k", std::string(3992, 'x')}});
  EXPECT_EQ(render_trace_payload(exact).size(), 4000u);
  auto over = invoke_with("get_resource", json::object{{"k", std::string(3993, 'x')}});
  auto text = render_trace_payload(over);
  EXPECT_TRUE(text.ends_with("... <truncated 1 chars>")) << text.substr(3990);
  EXPECT_EQ(text.size(), 4000 + std::string("... <truncated 1 chars>").size());
  EXPECT_EQ(render_trace_payload(invoke_with("pty_write", RawPayload(12, 0))), "<raw 12 bytes>");
}

TEST(Dispatch, TraceCutKeepsWholeCharacters) {
  // "é" is two bytes; byte 4000 falls inside one.
  std::string s = std::string(3993, 'x') + "\xC3\xA9";
  auto text = render_trace_payload(invoke_with("get_resource", json::object{{"k", s}}));
  EXPECT_TRUE(text.starts_with("{\"k\":\"" + std::string(3993, 'x') + "... <truncated 4 chars>"));
}

TEST(Dispatch, TraceElidesSecretsAndSortsKeys) {
  auto create = invoke_with("create_resource", json::object{{"namespace", "n"}, {"content", "password: x"}});
  EXPECT_EQ(render_trace_payload(create), R"({"content":"<redacted>","namespace":"n"})");
  auto token = invoke_with("get_resource", json::object{{"b", "Bearer abc.def"}, {"a", 1}});
  EXPECT_EQ(render_trace_payload(token), R"({"a":1,"b":"Bearer ***"})");
}

}  // namespace
}  // namespace tessaryn
