#pragma once
// NetError: how every operation of the network layer reports a failure. The
// failure inside is already classified (base/failure.hpp):
//   - time-outs of connect, read and write: Io / TimedOut;
//   - failures while connecting (name look-up, TCP, proxy tunnel, TLS): Other,
//     with the endpoint in the message and the system's error as the cause;
//   - failures of an established connection: Transport, with the kind the
//     failure fits (Connection, IncompleteMessage, BodyRead, Parse..., Canceled)
//     and the operating-system error as the cause.
#include <exception>

#include "base/failure.hpp"

namespace tessaryn::net {

class NetError : public std::exception {
 public:
  explicit NetError(FailurePtr f) : failure(std::move(f)) {}
  const char* what() const noexcept override { return failure ? failure->message.c_str() : "network failure"; }
  FailurePtr failure;
};

[[noreturn]] inline void fail(FailurePtr f) { throw NetError(std::move(f)); }

}  // namespace tessaryn::net
