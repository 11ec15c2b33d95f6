/*
 * Runs a shell command on its own pseudo-terminal and gathers what it prints in one growing
 * buffer. Both waits pull output through read_some, which also records when the terminal has
 * ended. Nothing is read between waits, so output() shows only what the waits so far have taken
 * in.
 */
#include "support/pty_driver.hpp"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace tessaryn::testing {

PtyDriver::PtyDriver(const std::string& line, const std::map<std::string, std::string>& env, unsigned short cols,
                     unsigned short rows) {
  winsize ws{rows, cols, 0, 0};
  std::vector<std::string> vars;
  for (const auto& [k, v] : env) vars.push_back(k + "=" + v);
  pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ == 0) {
    // putenv keeps the pointer instead of copying, so the strings live in vars, which lasts until
    // exec.
    for (auto& v : vars) ::putenv(v.data());
    ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
}

PtyDriver::~PtyDriver() {
  // After wait_exit has reaped the shell, pid_ is -1, so no signal goes to a process that has
  // since got the same number.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
}

bool PtyDriver::read_some(std::chrono::steady_clock::time_point deadline) {
  if (ended_) return false;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  pollfd p{master_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
  char buf[4096];
  ssize_t n = ::read(master_, buf, sizeof buf);
  if (n <= 0) {
    ended_ = true;  // EIO: every holder of the terminal has gone
    return false;
  }
  output_.append(buf, static_cast<std::size_t>(n));
  return true;
}

bool PtyDriver::wait_for(const std::string& text, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  // The whole output is searched each time, so text that arrived before this call or was split
  // between two reads is found too.
  while (output_.find(text) == std::string::npos)
    if (!read_some(deadline)) return output_.find(text) != std::string::npos;
  return true;
}

void PtyDriver::type(const std::string& text) { [[maybe_unused]] auto n = ::write(master_, text.data(), text.size()); }

int PtyDriver::wait_exit(std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ended_ && read_some(deadline)) {
  }
  if (!ended_) return -1;
  int status = 0;
  if (::waitpid(pid_, &status, 0) != pid_) return -1;
  pid_ = -1;
  // Death by a signal is reported as a shell does it: SIGKILL, 9, gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace tessaryn::testing
