#pragma once
// Channels that also take a message already written as JSON text, so that a
// long one (a list of thousands of objects) need not be built as a value
// first.
#include <cstddef>
#include <optional>
#include <string>

#include "command/invoke.hpp"

namespace tessaryn {

// What a channel writes before and after a message in the text it hands on,
// and how much room it needs after that.
struct TextFrame {
  std::string head, tail;
  std::size_t spare = 0;
};

class TextChannel {
 public:
  virtual ~TextChannel() = default;
  // The message as JSON text; false once the page side is gone.
  virtual bool send_text(std::string json_text) = 0;
  // For a message of `size` bytes, the frame the channel would copy it into;
  // none when it would not hand the message on by itself anyway. A sender of
  // a long message writes it inside the frame at once and hands that over
  // with send_framed, which moves it on without copying it.
  virtual std::optional<TextFrame> frame(std::size_t /*size*/) const { return std::nullopt; }
  // head + message + tail of the frame frame() gave, with its spare room.
  virtual bool send_framed(std::string /*framed*/) { return false; }
};

// The message as text where the channel takes text, else as the value the
// text reads as.
bool send_json_text(Channel& channel, std::string json_text);

}  // namespace tessaryn
