#pragma once
// Pseudo-terminals and the programs that lead a session on one. Every
// descriptor is close-on-exec, and a started program inherits none of ours
// beyond its terminal on 0, 1 and 2.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.hpp"

namespace tessaryn::pty {

struct WindowSize {
  std::uint16_t rows = 24;
  std::uint16_t cols = 80;
};

// A pseudo-terminal: the master, and the slave until a program holds it.
class Pty {
 public:
  Pty() = default;
  Pty(Pty&& o) noexcept;
  Pty& operator=(Pty&& o) noexcept;
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  ~Pty();

  // Opens a pair of the given size (pixel sizes 0).
  static FailurePtr open(WindowSize size, Pty& out);

  int master() const { return master_; }
  int slave() const { return slave_; }
  // Hands the master over (the caller closes it); the Pty keeps nothing.
  int release_master();
  void close_slave();

 private:
  int master_ = -1;
  int slave_ = -1;
};

FailurePtr resize(int master, WindowSize size);
// The terminal's foreground process group; nullopt when there is none.
std::optional<pid_t> foreground_group(int master);

// A program started on a terminal, held by its pidfd; destroying the handle
// neither kills nor reaps it.
class Process {
 public:
  Process(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();

  pid_t pid() const { return pid_; }
  int pidfd() const { return pidfd_; }
  // Signals the process through its pidfd (never a recycled pid).
  void signal(int sig) const;
  // Collects the exit of a process that has ended (the pidfd is readable);
  // false when it has not ended yet.
  bool reap();
  bool reaped() const { return reaped_; }

 private:
  pid_t pid_;
  int pidfd_;
  bool reaped_ = false;
};

struct Program {
  std::string path;               // what is executed (absolute, or relative to our directory)
  std::vector<std::string> argv;  // argv[0] included
  std::vector<std::string> env;   // "NAME=value"
  std::string cwd;                // empty: stay in ours; a directory that cannot be entered is skipped
};

// Starts the program as the leader of a new session whose controlling terminal
// is the pty's slave, also as its standard input, output and error, with
// default signal dispositions and an empty signal mask. The slave is closed
// here afterwards: the program holds it. The failure of the exec itself is
// reported.
FailurePtr spawn(Pty& pty, const Program& program, std::shared_ptr<Process>& out);

}  // namespace tessaryn::pty
