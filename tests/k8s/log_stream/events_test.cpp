#include "k8s/log_stream/events.hpp"

#include <gtest/gtest.h>

#include <mutex>

namespace tessaryn::log_stream {
namespace {

using namespace std::chrono;

class RecordingChannel : public Channel {
 public:
  explicit RecordingChannel(bool accepts = true) : accepts_(accepts) {}
  std::uint64_t id() const override { return 7; }
  // The text is stored before the answer is given, so a channel that refuses still shows what was
  // attempted.
  bool send(json::value message) override {
    texts.push_back(write_json(message));
    return accepts_;
  }
  std::vector<std::string> texts;

 private:
  bool accepts_;
};

LogLine sample_line() {
  // The body holds a real ESC byte, which JSON must escape, while the plain body has none.
  return LogLine{"web-1", "app", "2024-05-01T10:00:00Z", "x", LogLevel::Unrecognized, "\x1b[90m[---]", "[---] x"};
}

TEST(LogStreamEvents, JsonTextsInDeclaredOrder) {
  RecordingChannel ch;
  send_log_event(ch, {LogStreamEvent::Initial{}});
  send_log_event(ch, {LogStreamEvent::Error{sample_line()}});
  send_log_event(ch, {LogStreamEvent::Retrying{LogRetry{"", "", 1, 1999, "boom"}}});
  send_log_event(ch, {LogStreamEvent::Ended{LogEnd{"p", "c", "t", "done"}}});
  ASSERT_EQ(ch.texts.size(), 4u);
  // Whole texts are compared, so a change in key order fails here just as a changed value does.
  EXPECT_EQ(ch.texts[0], R"({"event":"initial","data":[]})");
  EXPECT_EQ(ch.texts[1],
            R"({"event":"error","data":{"pod":"web-1","container":"app","timestamp":"2024-05-01T10:00:00Z",)"
            R"("raw":"x","level":"UNRECOGNIZED","body":"\u001b[90m[---]","bodyPlain":"[---] x"}})");
  EXPECT_EQ(ch.texts[2],
            R"({"event":"retrying","data":{"pod":"","container":"","attempt":1,"delayMs":1999,"message":"boom"}})");
  EXPECT_EQ(ch.texts[3], R"({"event":"ended","data":{"pod":"p","container":"c","timestamp":"t","message":"done"}})");
}

TEST(LogStreamEvents, BatchesAreSentOnceAndNeverEmpty) {
  auto ch = std::make_shared<RecordingChannel>(false);  // a page that is gone changes nothing
  LogStreamTarget stream{"web-1", "app", ch};
  std::vector<LogLine> batch;
  flush_log_batch(stream, batch);
  EXPECT_TRUE(ch->texts.empty());

  batch = {sample_line(), sample_line()};
  // Only the second line gets another level, so finding FATAL at index 1 below shows that the
  // batch order is kept.
  batch[1].level = LogLevel::Fatal;
  flush_log_batch(stream, batch);
  // The batch is emptied even though the channel answered false; the second flush then finds
  // nothing, and the count stays at one message.
  EXPECT_TRUE(batch.empty());
  flush_log_batch(stream, batch);
  ASSERT_EQ(ch->texts.size(), 1u);
  auto sent = json::parse(ch->texts[0]).as_object();
  EXPECT_EQ(sent.at("event"), "logs");
  ASSERT_EQ(sent.at("data").as_array().size(), 2u);
  EXPECT_EQ(sent.at("data").as_array()[1].as_object().at("level"), "FATAL");
}

TEST(LogStreamEvents, RetryDelayInWholeMilliseconds) {
  // 1,999,900,000 ns is 1999.9 ms and gives 1999: the fraction is cut, not rounded. By the same
  // rule 999,999 ns gives 0.
  EXPECT_EQ(delay_millis(nanoseconds(1'999'900'000)), 1999u);
  EXPECT_EQ(delay_millis(seconds(30)), 30000u);
  EXPECT_EQ(delay_millis(nanoseconds(999'999)), 0u);

  auto ch = std::make_shared<RecordingChannel>();
  send_log_retrying({"p", "c", ch}, 3, milliseconds(2500), "Connection refused");
  ASSERT_EQ(ch->texts.size(), 1u);
  EXPECT_EQ(ch->texts[0],
            R"({"event":"retrying","data":{"pod":"p","container":"c","attempt":3,"delayMs":2500,"message":"Connection refused"}})");
}

TEST(LogStreamEvents, EndTimestamps) {
  SysNanos whole = sys_days(year(2024) / 5 / 1) + hours(10) + minutes(20) + seconds(30);
  // With a fourth argument, its fraction is replaced by .999, so 30 s and 30.25 s give the same
  // stamp. Without one, the fifth argument is written with all nine digits.
  EXPECT_EQ(build_log_end("p", "c", "m", whole).timestamp, "2024-05-01T10:20:30.999000000Z");
  EXPECT_EQ(build_log_end("p", "c", "m", whole + milliseconds(250)).timestamp, "2024-05-01T10:20:30.999000000Z");
  EXPECT_EQ(build_log_end("p", "c", "m", std::nullopt, whole).timestamp, "2024-05-01T10:20:30.000000000Z");
  EXPECT_EQ(build_log_end("p", "c", "m", std::nullopt, whole + nanoseconds(5)).timestamp,
            "2024-05-01T10:20:30.000000005Z");
  // With neither time given the value is not fixed, so only its width is compared.
  auto end = build_log_end("", "", "gone", std::nullopt);
  EXPECT_EQ(end.timestamp.size(), std::string("2024-05-01T10:20:30.000000000Z").size());
  EXPECT_EQ(end.pod, "");
  EXPECT_EQ(end.message, "gone");
}

}  // namespace
}  // namespace tessaryn::log_stream
