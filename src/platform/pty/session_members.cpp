/*
 * Finds the processes sharing a leader's session by scanning /proc and holds each by a pidfd for
 * later signalling. The set is taken once, in of(); a process that joins the session afterwards is
 * not in it. The object owns the pidfds and closes them when destroyed.
 */
#include "platform/pty/session_members.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace tessaryn::pty {

namespace {
// The session id in /proc/PID/stat: the sixth field, counted after the
// command name's closing parenthesis (the name itself may hold spaces).
std::optional<pid_t> session_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return std::nullopt;
  auto close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  // For "42 (a b) S 1 40 40" the fields read are state S, parent 1, group 40 and session 40.
  std::istringstream fields(stat.substr(close + 1));
  char state = 0;
  pid_t ppid = 0, pgrp = 0, sid = 0;
  if (!(fields >> state >> ppid >> pgrp >> sid)) return std::nullopt;
  return sid;
}

// Signal 0 delivers nothing and only checks that the target exists, which also holds for an ended
// process not yet reaped.
bool unreaped(const Process& p) { return ::syscall(SYS_pidfd_send_signal, p.pidfd(), 0, nullptr, 0) == 0; }
}  // namespace

SessionMembers SessionMembers::of(const Process& leader) {
  SessionMembers out;
  // While the leader is unreaped its pid names its session alone.
  if (!unreaped(leader)) return out;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    pid_t pid = 0;
    std::string name = it->path().filename().string();
    auto [last, parse] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // Only names that are numbers to the last character count: "12x" parses as 12 but stops early
    // and is skipped.
    if (parse != std::errc() || last != name.data() + name.size() || pid == leader.pid()) continue;
    if (session_of(pid) != leader.pid()) continue;
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) continue;
    // The pid may have been reused between the first read and the open, so the session is read
    // again with the pidfd held.
    if (session_of(pid) == leader.pid()) out.pidfds_.push_back(pidfd);
    else ::close(pidfd);
  }
  return out;
}

SessionMembers::~SessionMembers() {
  for (int fd : pidfds_) ::close(fd);
}

void SessionMembers::signal(int sig) const {
  for (int fd : pidfds_) ::syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0);
}

}  // namespace tessaryn::pty
