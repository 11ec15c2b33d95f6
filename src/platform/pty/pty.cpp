/*
 * Opens pseudo-terminal pairs and starts programs as session leaders on them with fork and exec.
 * The child prepares its session, signals and descriptors, then execs; a close-on-exec pipe tells
 * the parent how that went, either by an errno value or by ending without data. On success the
 * program is held through a pidfd, which later signals and the reaping use. spawn() needs a Pty
 * whose slave is still open and closes it on success, so one opened pair serves one successful
 * start.
 */
#include "platform/pty/pty.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#ifndef P_PIDFD
#define P_PIDFD 3
#endif
#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace tessaryn::pty {

namespace {
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

FailurePtr os_failure() { return make_os_failure(errno); }

// From here to the exec only async-signal-safe calls: the parent has other
// threads, whose locks the child's copy may hold.
[[noreturn]] void run_child(int slave, int report, const char* path, char* const* argv, char* const* envp,
                            const char* cwd) {
  sigset_t none;
  sigemptyset(&none);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  // Ignored signals would stay ignored across the exec. SIGKILL and SIGSTOP are left out because
  // their dispositions cannot be changed.
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &dfl, nullptr);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  int err = 0;
  // setsid comes first: only a session leader without a controlling terminal can acquire one with
  // TIOCSCTTY.
  if (::setsid() < 0 || ::ioctl(slave, TIOCSCTTY, 0) < 0) err = errno;
  for (int fd = 0; fd < 3 && err == 0; ++fd)
    if (::dup2(slave, fd) < 0) err = errno;
  if (err == 0) {
    // Nothing of ours goes past the exec; the report pipe stays open until then.
    if (slave > 2) ::close(slave);
    ::syscall(SYS_close_range, 3U, UINT_MAX, CLOSE_RANGE_CLOEXEC);
    if (cwd[0] != '\0') (void)::chdir(cwd);
    ::execve(path, argv, envp);
    // execve returns only when it fails, so reaching this line means there is an error to report.
    err = errno;
  }
  while (::write(report, &err, sizeof err) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}
}  // namespace

Pty::Pty(Pty&& o) noexcept { *this = std::move(o); }

Pty& Pty::operator=(Pty&& o) noexcept {
  if (this != &o) {
    close_fd(master_);
    close_fd(slave_);
    master_ = std::exchange(o.master_, -1);
    slave_ = std::exchange(o.slave_, -1);
  }
  return *this;
}

Pty::~Pty() {
  close_fd(master_);
  close_fd(slave_);
}

// Afterwards master_ is -1, so the destructor leaves the descriptor alone.
int Pty::release_master() { return std::exchange(master_, -1); }

void Pty::close_slave() { close_fd(slave_); }

FailurePtr Pty::open(WindowSize size, Pty& out) {
  // Built in a local object, so an early return closes whatever was opened and leaves out
  // untouched.
  Pty p;
  p.master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (p.master_ < 0) return os_failure();
  if (::grantpt(p.master_) != 0 || ::unlockpt(p.master_) != 0) return os_failure();
  // The slave by the master's own reference to it: no name to look up or race on.
  p.slave_ = ::ioctl(p.master_, TIOCGPTPEER, O_RDWR | O_NOCTTY | O_CLOEXEC);
  // When the ioctl yields no descriptor, the slave is opened by its name instead.
  if (p.slave_ < 0) {
    char name[128];
    if (::ptsname_r(p.master_, name, sizeof name) != 0) return os_failure();
    p.slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (p.slave_ < 0) return os_failure();
  }
  if (auto f = resize(p.master_, size)) return f;
  out = std::move(p);
  return nullptr;
}

FailurePtr resize(int master, WindowSize size) {
  struct winsize ws {};
  ws.ws_row = size.rows;
  ws.ws_col = size.cols;
  if (::ioctl(master, TIOCSWINSZ, &ws) != 0) return os_failure();
  return nullptr;
}

std::optional<pid_t> foreground_group(int master) {
  pid_t g = ::tcgetpgrp(master);
  // tcgetpgrp gives -1 on failure; that and 0 both count as no group.
  if (g <= 0) return std::nullopt;
  return g;
}

Process::~Process() {
  if (pidfd_ >= 0) ::close(pidfd_);
}

void Process::signal(int sig) const { ::syscall(SYS_pidfd_send_signal, pidfd_, sig, nullptr, 0); }

bool Process::reap() {
  if (reaped_) return true;
  // Zeroed because waitid with WNOHANG also returns 0 when nothing has ended; si_pid is then still
  // 0, which is how the last test tells the two cases apart.
  siginfo_t info{};
  for (;;) {
    int r = ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_), &info, WEXITED | WNOHANG);
    if (r == 0) break;
    if (errno == EINTR) continue;
    // ECHILD: someone else collected it; it has ended all the same.
    reaped_ = errno == ECHILD;
    return reaped_;
  }
  reaped_ = info.si_pid != 0;
  return reaped_;
}

FailurePtr spawn(Pty& pty, const Program& program, std::shared_ptr<Process>& out) {
  if (program.argv.empty() || pty.slave() < 0) return make_os_failure(EINVAL);
  // The strings and pointer arrays are built before the fork, since the child must not allocate
  // memory.
  std::vector<std::string> argv_store(program.argv), env_store(program.env);
  std::vector<char*> argv, envp;
  for (auto& s : argv_store) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (auto& s : env_store) envp.push_back(s.data());
  envp.push_back(nullptr);

  int report[2];
  // A successful exec closes the child's write end through this flag, so the parent's read returns
  // 0; a failed one delivers the errno value.
  if (::pipe2(report, O_CLOEXEC) != 0) return os_failure();
  pid_t pid = ::fork();
  if (pid < 0) {
    int err = errno;
    ::close(report[0]);
    ::close(report[1]);
    return make_os_failure(err);
  }
  if (pid == 0) run_child(pty.slave(), report[1], program.path.c_str(), argv.data(), envp.data(), program.cwd.c_str());

  ::close(report[1]);
  int child_error = 0;
  ssize_t got;
  // This blocks until the child has exec'd or failed. The parent's own write end has to be closed
  // by now, or the read would never see the end of the pipe.
  while ((got = ::read(report[0], &child_error, sizeof child_error)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (got > 0) {
    // The child that reported an error is exiting, and no Process will be made for it, so it is
    // reaped here.
    int ws = 0;
    while (::waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
    }
    return make_os_failure(child_error);
  }
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) {
    // Without a pidfd the process cannot be held safely: end it.
    int err = errno;
    ::kill(pid, SIGKILL);
    int ws = 0;
    while (::waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
    }
    return make_os_failure(err);
  }
  // pidfd_open gives close-on-exec descriptors.
  pty.close_slave();
  out = std::make_shared<Process>(pid, pidfd);
  return nullptr;
}

}  // namespace tessaryn::pty
