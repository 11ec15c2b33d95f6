#pragma once
// A response body written as it is produced (followed logs): the server asks
// for the next piece until the source ends the body or drops the connection.
#include <string>

namespace tessaryn::fakes {

class BodySource {
 public:
  struct Piece {
    enum class State { Data, Wait, End, Drop } state = State::Wait;
    std::string data;  // written before the state takes effect
  };
  virtual ~BodySource() = default;
  // Called on the server's thread; must not block. Wait asks to be asked again shortly.
  virtual Piece next() = 0;
};

}  // namespace tessaryn::fakes
