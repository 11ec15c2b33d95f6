#pragma once
// Blocking loopback TCP for tests: a server that runs a handler per
// connection on its own thread, and client helpers with a receive limit.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tessaryn::testing {

class LoopbackServer {
 public:
  // The handler gets the connected descriptor and closes nothing: the server does.
  explicit LoopbackServer(std::function<void(int fd)> handler);
  ~LoopbackServer();
  std::uint16_t port() const { return port_; }
  int accepted() const { return accepted_.load(); }

 private:
  std::function<void(int)> handler_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::mutex mutex_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

// A connected descriptor, or -1 when 127.0.0.1:port refuses. Reads wait at most `limit`.
int connect_loopback(std::uint16_t port, std::chrono::milliseconds limit = std::chrono::seconds(10));
// Everything until the end of stream, a reset or the read limit.
std::string read_to_end(int fd);
bool write_all(int fd, const std::string& data);
// A deterministic pattern of n bytes.
std::string pattern(std::size_t n);

}  // namespace tessaryn::testing
