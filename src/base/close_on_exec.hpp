#pragma once
// Every descriptor of ours is close-on-exec. Most are opened so (O_CLOEXEC,
// SOCK_CLOEXEC, pipe2); Asio opens its sockets and accepts its connections
// without the flag, and these get it here, once they exist. The spawns also
// close everything above 2 in the child, which covers the moment between.
#include <fcntl.h>

namespace tessaryn {

inline void set_close_on_exec(int fd) {
  if (fd < 0) return;
  int flags = ::fcntl(fd, F_GETFD);
  if (flags >= 0 && !(flags & FD_CLOEXEC)) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

}  // namespace tessaryn
