#pragma once
// Channels that also take a message already written as JSON text, so that a
// long one (a list of thousands of objects) need not be built as a value
// first.
#include <string>

#include "command/invoke.hpp"

namespace tessaryn {

class TextChannel {
 public:
  virtual ~TextChannel() = default;
  // The message as JSON text; false once the page side is gone.
  virtual bool send_text(std::string json_text) = 0;
};

// The message as text where the channel takes text, else as the value the
// text reads as.
bool send_json_text(Channel& channel, std::string json_text);

}  // namespace tessaryn
