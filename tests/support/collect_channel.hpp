#pragma once
// A channel that keeps every message it is sent, in order, for tests that
// drive senders directly.
#include <string>
#include <vector>

#include "base/json.hpp"
#include "command/invoke.hpp"

namespace tessaryn::testing {

class CollectChannel : public Channel {
 public:
  std::uint64_t id() const override { return 1; }
  bool send(json::value m) override {
    texts.push_back(write_json(m));
    messages.push_back(std::move(m));
    return true;
  }
  std::vector<json::value> messages;
  std::vector<std::string> texts;  // the same messages as compact JSON
};

}  // namespace tessaryn::testing
