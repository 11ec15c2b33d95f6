/*
 * Starts child processes with posix_spawn and owns their pid, pidfd and pipe ends in a Child.
 * spawn() builds the environment and argument arrays, opens the requested pipes and hands the
 * parent's ends to the Child. run() builds on it: it drains both outputs with poll until they end
 * or the limit passes, then reaps the child. A status is stored once it is collected, and
 * running() depends on it, so signals stop after the reaping.
 */
#include "platform/process/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <thread>

namespace tessaryn::process {

namespace {
int pidfd_open(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// Resetting to -1 makes a second close of the same variable harmless, which the overlapping
// cleanup paths in spawn() and run() rely on.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

struct Pipe {
  int r = -1, w = -1;
  bool open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    r = fds[0];
    w = fds[1];
    return true;
  }
  void close() {
    close_fd(r);
    close_fd(w);
  }
};
}  // namespace

// An exit with code 3 gives code 3; a death by SIGKILL sets signaled and gives signal 9.
ExitStatus exit_status_from_wait(int wstatus) {
  ExitStatus s;
  if (WIFEXITED(wstatus)) {
    s.code = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    s.signaled = true;
    s.signal = WTERMSIG(wstatus);
    s.core_dumped = WCOREDUMP(wstatus);
  }
  return s;
}

Child::Child(Child&& o) noexcept { *this = std::move(o); }

Child& Child::operator=(Child&& o) noexcept {
  if (this != &o) {
    // The child held so far is ended and reaped first, because overwriting its pid would leave
    // nobody to collect it. The source ends up with pid -1, so its destructor has nothing to kill.
    if (running()) {
      kill(SIGKILL);
      wait();
    }
    close_all();
    pid_ = std::exchange(o.pid_, -1);
    pidfd_ = std::exchange(o.pidfd_, -1);
    in_ = std::exchange(o.in_, -1);
    out_ = std::exchange(o.out_, -1);
    err_ = std::exchange(o.err_, -1);
    status_ = std::exchange(o.status_, std::nullopt);
  }
  return *this;
}

Child::~Child() {
  if (running()) {
    kill(SIGKILL);
    wait();
  }
  close_all();
}

void Child::close_all() {
  close_fd(in_);
  close_fd(out_);
  close_fd(err_);
  close_fd(pidfd_);
}

void Child::detach() {
  if (running()) {
    // The thread gets its own copy of the pid, since this Child may be gone before the process
    // ends.
    pid_t pid = pid_;
    std::thread([pid] {
      int ws = 0;
      while (::waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  // With pid -1 running() is false, so the destructor neither kills nor waits.
  pid_ = -1;
  close_all();
}

void Child::kill(int sig) const {
  if (!running()) return;
  // The plain kill serves when pidfd_open gave no descriptor.
  if (pidfd_ >= 0) ::syscall(SYS_pidfd_send_signal, pidfd_, sig, nullptr, 0);
  else ::kill(pid_, sig);
}

void Child::kill_group(int sig) const {
  // A negative pid addresses the process group with that id, which is the child's own group when
  // it was spawned with new_process_group.
  if (running()) ::kill(-pid_, sig);
}

ExitStatus Child::wait() {
  // A reaped child cannot be waited for again, so later calls answer from the stored status.
  if (status_) return *status_;
  int ws = 0;
  while (::waitpid(pid_, &ws, 0) < 0 && errno == EINTR) {
  }
  status_ = exit_status_from_wait(ws);
  return *status_;
}

std::optional<ExitStatus> Child::try_wait() {
  if (status_) return status_;
  int ws = 0;
  pid_t r = ::waitpid(pid_, &ws, WNOHANG);
  // With WNOHANG waitpid returns 0 while the child still runs; the status then stays empty.
  if (r == pid_) status_ = exit_status_from_wait(ws);
  return status_;
}

FailurePtr spawn(const SpawnOptions& opts, Child& out) {
  if (opts.argv.empty()) return make_os_failure(EINVAL);

  std::vector<std::string> env_store;
  std::set<std::string> drop(opts.env_remove.begin(), opts.env_remove.end());
  // Names to be set are dropped from the base as well, so each appears once: base PATH=/bin with
  // env_set PATH=/x yields only PATH=/x. A name in both env_remove and env_set ends up set.
  for (const auto& [k, v] : opts.env_set) drop.insert(k);
  EnvironmentSnapshot base = opts.env ? opts.env : environment_snapshot();
  for (const auto& [k, v] : *base)
    if (!drop.count(k)) env_store.push_back(k + "=" + v);
  for (const auto& [k, v] : opts.env_set) env_store.push_back(k + "=" + v);
  std::vector<char*> envp;
  // Pointers are taken only after env_store is complete; a push_back that moved the strings would
  // leave them dangling.
  for (auto& s : env_store) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_store(opts.argv);
  std::vector<char*> argv;
  for (auto& s : argv_store) argv.push_back(s.data());
  argv.push_back(nullptr);

  Pipe in, o, e;
  if ((opts.pipe_stdin && !in.open()) || (opts.pipe_stdout && !o.open()) || (opts.pipe_stderr && !e.open())) {
    // errno is saved first because the closes may overwrite it.
    int err = errno;
    in.close();
    o.close();
    e.close();
    return make_os_failure(err);
  }

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The pipe ends are close-on-exec, but the copies that dup2 makes on 0, 1 and 2 are not, so
  // those survive the exec.
  if (opts.pipe_stdin) posix_spawn_file_actions_adddup2(&fa, in.r, 0);
  else posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  if (opts.pipe_stdout) posix_spawn_file_actions_adddup2(&fa, o.w, 1);
  else posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  if (opts.pipe_stderr) posix_spawn_file_actions_adddup2(&fa, e.w, 2);
  else if (opts.stderr_to_stdout && opts.pipe_stdout) posix_spawn_file_actions_adddup2(&fa, o.w, 2);
  else posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  if (opts.cwd) posix_spawn_file_actions_addchdir_np(&fa, opts.cwd->c_str());
  // The child gets its three streams and nothing else of ours: descriptors
  // opened elsewhere in the process without close-on-exec (by a library, or
  // by another thread between its open and its fcntl) must not live on in it.
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A blocked mask and ignored signals would otherwise pass through the exec into the child.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  if (opts.new_process_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    // Group 0 means a new group whose id is the child's own pid, the id kill_group() uses.
    posix_spawnattr_setpgroup(&attr, 0);
  }
  posix_spawnattr_setflags(&attr, flags);

  pid_t pid = -1;
  // posix_spawn returns the error number instead of setting errno, and takes argv[0] as a path
  // without searching PATH.
  int rc = ::posix_spawn(&pid, argv[0], &fa, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  // The child's ends must be closed here: while this process held a write end, reading the output
  // would never reach its end.
  close_fd(in.r);
  close_fd(o.w);
  close_fd(e.w);
  if (rc != 0) {
    in.close();
    o.close();
    e.close();
    return make_os_failure(rc);
  }
  Child c;
  c.pid_ = pid;
  c.pidfd_ = pidfd_open(pid);
  if (c.pidfd_ >= 0) ::fcntl(c.pidfd_, F_SETFD, FD_CLOEXEC);
  c.in_ = in.w;
  c.out_ = o.r;
  c.err_ = e.r;
  out = std::move(c);
  return nullptr;
}

FailurePtr run(const SpawnOptions& opts, std::optional<std::chrono::milliseconds> limit, Output& result) {
  Child child;
  if (auto f = spawn(opts, child)) return f;
  int fds[2] = {child.take_stdout(), child.take_stderr()};
  std::string* sinks[2] = {&result.out, &result.err};
  auto deadline = limit ? std::chrono::steady_clock::now() + *limit : std::chrono::steady_clock::time_point::max();
  char buf[65536];
  while (fds[0] >= 0 || fds[1] >= 0) {
    pollfd p[2];
    int n = 0, map[2];
    for (int i = 0; i < 2; ++i)
      if (fds[i] >= 0) {
        p[n] = {fds[i], POLLIN, 0};
        // The poll array holds only open pipes, so map leads back to the stream: with only stderr
        // left, p[0] is fds[1] and map[0] is 1.
        map[n++] = i;
      }
    int timeout = -1;
    if (limit) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // Clamped at 0 because a negative timeout would make poll wait forever.
      timeout = static_cast<int>(std::max<long long>(0, left.count()));
    }
    int r = ::poll(p, static_cast<nfds_t>(n), timeout);
    // The next round computes the timeout from the fixed deadline again, so interruptions do not
    // extend the limit.
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) {
      result.timed_out = true;
      if (opts.new_process_group) child.kill_group(SIGKILL);
      child.kill(SIGKILL);
      break;
    }
    for (int k = 0; k < n; ++k) {
      // A hang-up is read too: data may still be in the pipe, and the read that returns 0 is what
      // closes the descriptor.
      if (!(p[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      int i = map[k];
      ssize_t got = ::read(fds[i], buf, sizeof buf);
      if (got > 0) sinks[i]->append(buf, static_cast<size_t>(got));
      else if (got == 0 || (errno != EINTR && errno != EAGAIN)) close_fd(fds[i]);
    }
  }
  close_fd(fds[0]);
  close_fd(fds[1]);
  // The group must be signalled before wait(), after which running() is false and kill_group()
  // does nothing.
  if (result.timed_out && opts.new_process_group) child.kill_group(SIGKILL);
  result.status = child.wait();
  return nullptr;
}

std::optional<std::string> search_path(std::string_view name, std::string_view p,
                                       bool (*accept)(const std::string& candidate)) {
  size_t i = 0;
  for (;;) {
    size_t j = p.find(':', i);
    auto dir = p.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
    // For name "git", "/usr/bin::bin:/opt/" tries "/usr/bin/git", skips the empty entry and "bin",
    // then tries "/opt/git".
    if (!dir.empty() && dir[0] == '/') {
      std::string candidate(dir);
      if (candidate.back() != '/') candidate += '/';
      candidate += name;
      if (accept(candidate)) return candidate;
    }
    if (j == std::string_view::npos) break;
    i = j + 1;
  }
  return std::nullopt;
}

}  // namespace tessaryn::process
