#include "platform/webview/outbox.hpp"

#include <gtest/gtest.h>

#include "support/deep_json.hpp"

namespace tessaryn::webview {
namespace {

using testing::nested_json;
using testing::nested_value;

class HeldOutbox : public PageOutbox {
 public:
  std::vector<std::string> batches;
  void drain_now() { drain(); }

 protected:
  void schedule() override {}
  bool page_present() const override { return true; }
  void deliver(std::string batch) override { batches.push_back(std::move(batch)); }
};

TEST(PageOutbox, DeepAnswersAndChannelMessagesLeaveWithoutRecursion) {
  auto outbox = std::make_shared<HeldOutbox>();
  const std::size_t levels = 10'000;
  testing::on_small_stack([&] {
    OutboxResponder(outbox, 4, 0).resolve(nested_value(levels));
    PageChannel(outbox, 9, 0).send(nested_value(levels));
    // A message for a window that is gone is dropped the same way.
    OutboxResponder(std::weak_ptr<PageOutbox>(), 5, 0).resolve(nested_value(levels));
  });
  outbox->drain_now();
  ASSERT_EQ(outbox->batches.size(), 1u);
  EXPECT_EQ(outbox->batches[0], R"([{"kind":"resolve","call":4,"value":)" + nested_json(levels) +
                                    R"(},{"kind":"channel","channel":9,"message":)" + nested_json(levels) + "}]");
}

}  // namespace
}  // namespace tessaryn::webview
