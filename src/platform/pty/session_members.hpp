#pragma once
// The other processes of a session that a spawned program leads: the jobs a
// shell started, which a hang-up of the shell alone does not reach.
#include <utility>
#include <vector>

#include "platform/pty/pty.hpp"

namespace tessaryn::pty {

class SessionMembers {
 public:
  // Every process of the leader's session now but the leader itself, each
  // held by a pidfd opened after its session was read and checked again, so
  // a recycled pid is never signalled. None once the leader has been reaped,
  // when its pid may name another session.
  static SessionMembers of(const Process& leader);

  SessionMembers() = default;
  SessionMembers(SessionMembers&& other) noexcept : pidfds_(std::move(other.pidfds_)) {}
  SessionMembers& operator=(SessionMembers&&) = delete;
  ~SessionMembers();

  // Signals those that have not ended.
  void signal(int sig) const;

 private:
  std::vector<int> pidfds_;
};

}  // namespace tessaryn::pty
