#include "platform/webview/outbox.hpp"

#include <gtest/gtest.h>

#include "support/deep_json.hpp"
#include "base/timings.hpp"
#include "platform/webview/bridge.hpp"
#include "support/captured_log.hpp"

namespace tessaryn::webview {
namespace {

using testing::nested_json;
using testing::nested_value;

class HeldOutbox : public PageOutbox {
 public:
  HeldOutbox() : PageOutbox("main") {}
  std::vector<std::string> batches;
  void drain_now() { drain(); }

 protected:
  void schedule(std::chrono::milliseconds) override {}
  bool page_present() const override { return true; }
  void deliver(std::string batch) override { batches.push_back(std::move(batch)); }
};

TEST(PageOutbox, DeepAnswersAndChannelMessagesLeaveWithoutRecursion) {
  auto outbox = std::make_shared<HeldOutbox>();
  const std::size_t levels = 10'000;
  testing::on_small_stack([&] {
    OutboxResponder(outbox, 4, 0).resolve(nested_value(levels));
    PageChannel(outbox, 9, 0, outbox->open_channel(9)).send(nested_value(levels));
    // A message for a window that is gone is dropped the same way.
    OutboxResponder(std::weak_ptr<PageOutbox>(), 5, 0).resolve(nested_value(levels));
  });
  outbox->drain_now();
  ASSERT_EQ(outbox->batches.size(), 1u);
  EXPECT_EQ(outbox->batches[0], R"([{"kind":"resolve","call":4,"value":)" + nested_json(levels) +
                                    R"(},{"kind":"channel","channel":9,"message":)" + nested_json(levels) + "}]");
}

// An answer handed over as text reaches the page as the same message a value
// would have made; for a window that is gone it is dropped.
TEST(PageOutbox, AnAnswerWrittenAsTextLeavesAsTheValueWould) {
  auto by_value = std::make_shared<HeldOutbox>();
  auto by_text = std::make_shared<HeldOutbox>();
  const std::string answer = R"([{"metadata":{"name":"a\"b"},"n":1.5},[],"é"])";
  OutboxResponder(by_value, 7, 0).resolve(json::parse(answer));
  OutboxResponder(by_text, 7, 0).resolve_text(answer);
  OutboxResponder(std::weak_ptr<PageOutbox>(), 8, 0).resolve_text(answer);
  by_value->drain_now();
  by_text->drain_now();
  ASSERT_EQ(by_text->batches.size(), 1u);
  EXPECT_EQ(by_text->batches, by_value->batches);
}

// A string answer keeps its place among the other messages; by default it
// leaves as the JSON message a value would have made, and a transport that
// carries text as it is gets its head and its bytes unescaped.
class StringOutbox : public HeldOutbox {
 public:
  std::vector<std::pair<std::string, std::string>> strings;
  bool own_strings = false;

 protected:
  void deliver_string(std::string_view head, std::string text) override {
    if (!own_strings) return HeldOutbox::deliver_string(head, std::move(text));
    strings.emplace_back(std::string(head), std::move(text));
    batches.push_back("string");
  }
};

TEST(PageOutbox, AStringAnswerLeavesInOrderAsTheValueWouldOrUnescaped) {
  const std::string text = "line \"one\"\r\n\u00e9\x1b[0m";
  auto by_value = std::make_shared<HeldOutbox>();
  OutboxResponder(by_value, 3, 0).resolve(json::string("before"));
  OutboxResponder(by_value, 4, 0).resolve(json::string(text));
  OutboxResponder(by_value, 5, 0).resolve(json::string("after"));
  by_value->drain_now();

  auto as_json = std::make_shared<StringOutbox>();
  auto raw = std::make_shared<StringOutbox>();
  raw->own_strings = true;
  for (auto& o : {as_json, raw}) {
    OutboxResponder(o, 3, 0).resolve(json::string("before"));
    OutboxResponder(o, 4, 0).resolve_string(text);
    OutboxResponder(o, 5, 0).resolve(json::string("after"));
    o->drain_now();
  }
  auto joined = [](const std::vector<std::string>& batches) {
    json::array all;
    for (const auto& b : batches) {
      json::value batch = json::parse(b);
      for (auto& m : batch.as_array()) all.emplace_back(m);
    }
    return json::value(all);
  };
  EXPECT_EQ(joined(as_json->batches), joined(by_value->batches));
  EXPECT_EQ(raw->batches, (std::vector<std::string>{R"([{"kind":"resolve","call":3,"value":"before"}])", "string",
                                                    R"([{"kind":"resolve","call":5,"value":"after"}])"}));
  ASSERT_EQ(raw->strings.size(), 1u);
  EXPECT_EQ(raw->strings[0].first, R"({"kind":"resolve","call":4,"value":)");
  EXPECT_EQ(raw->strings[0].second, text);
}

// A string holding a NUL leaves escaped even where strings may leave raw:
// the window's bridge would cut a raw one short at the NUL.
TEST(PageOutbox, AStringAnswerWithANulLeavesEscaped) {
  const std::string text("before\0after", 12);
  auto raw = std::make_shared<StringOutbox>();
  raw->own_strings = true;
  OutboxResponder(raw, 4, 0).resolve_string(text);
  raw->drain_now();
  EXPECT_TRUE(raw->strings.empty());
  ASSERT_EQ(raw->batches.size(), 1u);
  EXPECT_EQ(json::parse(raw->batches[0]).as_array().at(0).as_object().at("value").as_string(), text);
}

// A channel message handed over as text leaves as the same message a value
// would have made.
TEST(PageOutbox, AChannelMessageWrittenAsTextLeavesAsTheValueWould) {
  auto by_value = std::make_shared<HeldOutbox>();
  auto by_text = std::make_shared<HeldOutbox>();
  const std::string message = R"({"action":"applied","object":{"metadata":{"name":"a\"b"}}})";
  PageChannel(by_value, 3, 0, by_value->open_channel(3)).send(json::parse(message));
  PageChannel(by_text, 3, 0, by_text->open_channel(3)).send_text(message);
  // A large one leaves in a batch of its own, after what came before it.
  const std::string large = R"({"action":"restarted","objects":[")" + std::string(2 << 20, 'x') + R"("]})";
  for (auto* o : {by_value.get(), by_text.get()}) {
    o->push(0, resolve_message(1, "answer"));
  }
  PageChannel(by_value, 3, 0, 0).send(json::parse(large));
  PageChannel(by_text, 3, 0, 0).send_text(large);
  by_value->push(0, resolve_message(2, "after"));
  by_text->push(0, resolve_message(2, "after"));
  by_value->drain_now();
  by_text->drain_now();
  ASSERT_EQ(by_text->batches.size(), 3u);
  EXPECT_EQ(by_text->batches, by_value->batches);
  EXPECT_EQ(by_text->batches[1], R"([{"kind":"channel","channel":3,"message":)" + large + "}]");

  // Written inside the channel's frame, the large one leaves the same, in the
  // very text that was handed over; a short one gets no frame.
  auto by_frame = std::make_shared<HeldOutbox>();
  PageChannel framed_channel(by_frame, 3, 0, by_frame->open_channel(3));
  EXPECT_FALSE(framed_channel.frame(message.size()));
  framed_channel.send_text(message);
  by_frame->push(0, resolve_message(1, "answer"));
  auto frame = framed_channel.frame(large.size());
  ASSERT_TRUE(frame);
  std::string framed;
  framed.reserve(frame->head.size() + large.size() + frame->tail.size() + frame->spare);
  framed.append(frame->head).append(large).append(frame->tail);
  const char* written_at = framed.data();
  EXPECT_TRUE(framed_channel.send_framed(std::move(framed)));
  by_frame->push(0, resolve_message(2, "after"));
  by_frame->drain_now();
  ASSERT_EQ(by_frame->batches.size(), 3u);
  EXPECT_EQ(by_frame->batches, by_value->batches);
  EXPECT_EQ(by_frame->batches[1].data(), written_at);
}

// A main loop that drains as soon as it is woken at once; a wake for later
// waits until the test lets it run. Its clock stands still.
class ReadyLoop : public PageOutbox {
 public:
  // The burst is always within one wake interval.
  ReadyLoop() : PageOutbox("main", std::chrono::minutes(1)) {}
  std::vector<std::chrono::milliseconds> wakes;
  std::vector<std::size_t> batch_sizes;
  void run_later() { drain(); }

 private:
  void schedule(std::chrono::milliseconds after) override {
    wakes.push_back(after);
    if (after.count() == 0) drain();
  }
  std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::time_point(std::chrono::hours(1)); }
  bool page_present() const override { return true; }
  void deliver(std::string batch) override { batch_sizes.push_back(json::parse(batch).as_array().size()); }
};

// A burst of channel messages wakes the main loop once for its first message
// and once more for the rest, however fast the loop drains; answers still go
// at once.
TEST(PageOutbox, ABurstOfChannelMessagesWakesTheMainLoopOncePerInterval) {
  auto outbox = std::make_shared<ReadyLoop>();
  PageChannel channel(outbox, 1, 0, outbox->open_channel(1));
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(channel.send(json::value(i)));
  EXPECT_EQ(outbox->wakes, (std::vector<Millis>{Millis(0), Millis(60'000)}));
  EXPECT_EQ(outbox->batch_sizes, (std::vector<std::size_t>{1}));

  outbox->push(0, resolve_message(1, "answer"));  // at once, with what waited
  ASSERT_EQ(outbox->wakes.size(), 3u);
  EXPECT_EQ(outbox->wakes[2], Millis(0));
  EXPECT_EQ(outbox->batch_sizes, (std::vector<std::size_t>{1, 1000}));

  channel.send(json::value("more"));
  outbox->run_later();
  EXPECT_EQ(outbox->wakes.size(), 4u);
  EXPECT_EQ(outbox->batch_sizes, (std::vector<std::size_t>{1, 1000, 1}));
}

// A window whose main loop does not come round until the test drains it; the
// transport holds `handed` bytes the page has not taken.
class StuckOutbox : public PageOutbox {
 public:
  StuckOutbox() : PageOutbox("main") {}
  std::size_t handed = 0;
  std::vector<json::value> delivered;
  void run_drain() { drain(); }

 private:
  void schedule(std::chrono::milliseconds) override {}
  bool page_present() const override { return true; }
  void deliver(std::string batch) override {
    json::value all = json::parse(batch);
    for (auto& m : all.as_array()) delivered.emplace_back(m);
  }
  std::size_t handed_unread() const override { return handed; }
};

TEST(PageOutbox, APageThatStopsTakingItsMessagesLosesItsChannelsNotItsAnswers) {
  testing::CapturedLog log;
  Timings t = timings();
  t.window_outbox_limit = 1000;
  set_timings(t);
  auto outbox = std::make_shared<StuckOutbox>();
  PageOutboxes outboxes;
  outboxes.add("main", outbox);
  ChannelPtr first = outboxes.channel("main", 1);
  EXPECT_TRUE(outbox->push(outbox->generation(), resolve_message(1, "early")));
  const std::string filler(80, 'x');
  int taken = 0;
  while (taken < 100 && first->send(json::string(filler))) ++taken;
  EXPECT_GE(taken, 5);
  EXPECT_LT(taken, 12);
  EXPECT_FALSE(first->send("later"));  // an ended channel stays ended
  EXPECT_TRUE(outbox->push(outbox->generation(), resolve_message(2, "still answered")));
  ChannelPtr second = outboxes.channel("main", 2);
  EXPECT_TRUE(second->send("fresh"));

  outbox->run_drain();
  std::vector<std::string> kinds;
  for (auto& m : outbox->delivered) kinds.emplace_back(m.at("kind").as_string());
  EXPECT_EQ(kinds, (std::vector<std::string>{"resolve", "channels-ended", "resolve", "channel"}));
  const json::object& ended = outbox->delivered.at(1).as_object();
  EXPECT_EQ(ended.at("upTo"), 1);
  EXPECT_NE(std::string(ended.at("message").as_string()).find("stopped taking its messages"), std::string::npos);
  EXPECT_EQ(outbox->delivered.at(3).at("channel"), 2);
  EXPECT_EQ(log.count("its channels were ended"), 1u);

  // What the transport still holds for the page counts as waiting too.
  outbox->handed = 1000;
  EXPECT_FALSE(second->send("one more"));
  EXPECT_EQ(log.count("its channels were ended"), 2u);
  set_timings(Timings{});
}

}  // namespace
}  // namespace tessaryn::webview
