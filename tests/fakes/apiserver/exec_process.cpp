/*
 * Runs a command as a local child on a pseudo-terminal or three pipes and reports its exit through
 * an asio executor. start prepares the program path, arguments and environment before it forks,
 * gives the parent's descriptor ends to the object and spawns watch, which holds a shared pointer
 * to the object. watch reaps the child, sets exit_code_, wakes the coroutines in wait_exit and
 * then runs the exit callback. The signalling methods test exit_code_ first, because once the
 * child is reaped its pid may belong to another process.
 */
#include "fakes/apiserver/exec_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace tessaryn::fakes {

namespace asio = boost::asio;

namespace {
std::runtime_error sys_error(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

// The program's path as the child's execve needs it, found before the fork.
std::string find_program(const std::string& name) {
  // A name with a slash is taken as it is, without a check. If it cannot be executed, the child
  // exits with 127 and start does not throw.
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // For "/usr/bin:/bin" the first pass takes "/usr/bin" and sets start to 9; the second finds no
  // colon, takes "/bin" and stops. Empty entries are skipped and do not mean the current
  // directory.
  while (start <= dirs.size()) {
    size_t colon = dirs.find(':', start);
    std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!dir.empty()) {
      std::string candidate = dir + "/" + name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  throw std::runtime_error("executable file not found in $PATH: " + name);
}

struct Fds {
  int stdin_fd, stdout_fd, stderr_fd;
};
}  // namespace

LocalProcess::LocalProcess(const asio::any_io_executor& ex, bool tty)
    : tty_(tty), output_(ex), pidfd_(ex), exited_(ex, std::chrono::steady_clock::time_point::max()) {}

std::shared_ptr<LocalProcess> LocalProcess::start(const asio::any_io_executor& ex, std::vector<std::string> argv,
                                                  bool tty) {
  if (argv.empty()) throw std::runtime_error("no command given");
  std::string program = find_program(argv[0]);
  // These pointers refer into the strings of argv, so argv must stay unchanged until the fork.
  // execve needs the closing null pointer.
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  // All strings are stored before any pointer is taken: a growing vector moves its strings and
  // would leave earlier pointers dangling. The server's own TERM is dropped, so a child without a
  // tty has none.
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e)
    if (!std::string_view(*e).starts_with("TERM=")) env_text.emplace_back(*e);
  if (tty) env_text.emplace_back("TERM=xterm");
  std::vector<char*> env;
  for (auto& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);

  std::shared_ptr<LocalProcess> p(new LocalProcess(ex, tty));
  Fds child{-1, -1, -1};
  int parent_in = -1, parent_out = -1, parent_err = -1;
  auto close_all = [&] {
    for (int fd : {child.stdin_fd, child.stdout_fd, child.stderr_fd, parent_in, parent_out, parent_err})
      if (fd >= 0) ::close(fd);
  };
  if (tty) {
    // O_NOCTTY keeps the terminal from becoming the server's own controlling terminal; the child
    // claims it after setsid.
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) throw sys_error("posix_openpt");
    char name[128];
    if (::ptsname_r(master, name, sizeof name) != 0) throw sys_error("ptsname");
    int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) throw sys_error("open pty");
    winsize ws{24, 80, 0, 0};
    ::ioctl(master, TIOCSWINSZ, &ws);
    // One descriptor serves all three streams, so on a tty standard error arrives mixed into
    // output() and errors() stays null.
    child = {slave, slave, slave};
    parent_out = master;
  } else {
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0) throw sys_error("pipe");
    if (::pipe2(out, O_CLOEXEC) != 0) throw sys_error("pipe");
    if (::pipe2(err, O_CLOEXEC) != 0) throw sys_error("pipe");
    // Index 0 of a pipe is its read end and index 1 its write end.
    child = {in[0], out[1], err[1]};
    parent_in = in[1];
    parent_out = out[0];
    parent_err = err[0];
  }
  pid_t pid = ::fork();
  if (pid < 0) {
    close_all();
    throw sys_error("fork");
  }
  // The child makes only system calls here, since another thread may have held the allocator's
  // lock at the fork. setsid makes its pid the process group id too, which the later signals to
  // -pid_ rely on, and lets it claim the terminal.
  if (pid == 0) {
    ::setsid();
    if (tty) ::ioctl(child.stdin_fd, TIOCSCTTY, 0);
    ::dup2(child.stdin_fd, 0);
    ::dup2(child.stdout_fd, 1);
    ::dup2(child.stderr_fd, 2);
    ::close_range(3, ~0U, 0);
    ::signal(SIGPIPE, SIG_DFL);
    ::execve(program.c_str(), args.data(), env.data());
    ::_exit(127);
  }
  if (tty) {
    ::close(child.stdin_fd);
  } else {
    // While the parent held a write end of the output pipes, its reads would never see end of file
    // after the child exits.
    for (int fd : {child.stdin_fd, child.stdout_fd, child.stderr_fd}) ::close(fd);
  }
  p->pid_ = pid;
  p->master_ = tty ? parent_out : -1;
  p->output_.assign(parent_out);
  if (parent_err >= 0) p->errors_.emplace(ex, parent_err);
  if (parent_in >= 0) p->input_.emplace(ex, parent_in);
  // A pidfd becomes readable when its process exits. The pid cannot be reused before then, because
  // only waitpid frees it.
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) throw sys_error("pidfd_open");
  p->pidfd_.assign(pidfd);
  // The watch keeps the process object while the process runs: a main
  // process nobody is attached to still ends its container.
  asio::co_spawn(ex, p->watch(p), asio::detached);
  return p;
}

LocalProcess::~LocalProcess() {
  // An unset exit_code_ means that watch ended or was dropped before it reaped the child. The
  // whole group is killed, and waitpid then removes the zombie.
  if (pid_ > 0 && !exit_code_) {
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

asio::awaitable<void> LocalProcess::watch(std::shared_ptr<LocalProcess> self) {
  auto [ec] = co_await pidfd_.async_wait(asio::posix::descriptor_base::wait_read, asio::as_tuple(asio::use_awaitable));
  if (ec) co_return;
  int status = 0;
  if (::waitpid(pid_, &status, 0) != pid_) status = 0;
  // An exit with 3 gives 3; a death by SIGKILL, signal 9, gives 137. A failed waitpid has set
  // status to 0, which gives 0.
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  // The code is set before the cancel, because a waiter that wakes tests it and would otherwise
  // wait again.
  exit_code_ = code;
  exited_.cancel();
  if (on_exit_) on_exit_(code);
}

// The timer's expiry is the largest time point, so it serves as a condition that watch signals by
// cancelling it. The loop waits again after a wake-up that brought no exit code.
asio::awaitable<void> LocalProcess::wait_exit() {
  while (!exit_code_) co_await exited_.async_wait(asio::as_tuple(asio::use_awaitable));
}

void LocalProcess::close_input() {
  if (input_) {
    boost::system::error_code ignored;
    input_->close(ignored);
    input_.reset();
  } else if (master_ >= 0 && !exit_code_) {
    termios t{};
    // The terminal's own setting is asked first, as a program may have changed the character; 4 is
    // Ctrl-D, the usual one.
    char eof = 4;
    if (::tcgetattr(master_, &t) == 0) eof = static_cast<char>(t.c_cc[VEOF]);
    [[maybe_unused]] auto n = ::write(master_, &eof, 1);
  }
}

void LocalProcess::resize(unsigned short width, unsigned short height) {
  if (master_ < 0) return;
  // winsize takes rows before columns, the reverse of this method's parameters.
  winsize ws{height, width, 0, 0};
  ::ioctl(master_, TIOCSWINSZ, &ws);
}

void LocalProcess::hang_up() {
  if (pid_ > 0 && !exit_code_) ::kill(-pid_, SIGHUP);
}

void LocalProcess::kill() {
  if (pid_ > 0 && !exit_code_) ::kill(-pid_, SIGKILL);
}

}  // namespace tessaryn::fakes
