#pragma once
// What a child inherits from the process that starts it: a stand-in program
// that writes down the descriptors open in it, and descriptors left open
// without close-on-exec in the test process, as a library (or another thread
// between its open and its fcntl) may leave them.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"

namespace tessaryn::testing {

// Writes an executable script at `path` that lists its open descriptors into
// `list` ("N -> what", as ls shows them) and then runs `then`.
inline std::filesystem::path descriptor_lister(const std::filesystem::path& path, const std::filesystem::path& list,
                                               const std::string& then = "") {
  std::filesystem::create_directories(path.parent_path());
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // ls runs as a child of the script and sees what the script was given.
    out << "#!/bin/sh\nls -l /proc/self/fd > '" << list.string() << ".part' && mv '" << list.string() << ".part' '"
        << list.string() << "'\n"
        << then << "\n";
  }
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

// Whether the file exists within the limit: for what a child started without
// being waited for writes.
inline bool wait_for_file(const std::filesystem::path& path, std::chrono::seconds limit = std::chrono::seconds(20)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The descriptors a lister wrote down, by number, with what each names; the
// lister's own directory of /proc is left out. Waits for the list to appear
// (the lister may run on after its starter returned); empty when it does not.
inline std::map<int, std::string> listed_descriptors(const std::filesystem::path& list) {
  std::map<int, std::string> out;
  if (!wait_for_file(list)) return out;
  std::istringstream lines(read_text(list));
  for (std::string line; std::getline(lines, line);) {
    auto arrow = line.find(" -> ");
    if (arrow == std::string::npos) continue;
    auto space = line.rfind(' ', arrow - 1);
    int fd = std::stoi(line.substr(space + 1, arrow - space - 1));
    std::string what = line.substr(arrow + 4);
    if (what.starts_with("/proc/") && what.ends_with("/fd")) continue;
    out[fd] = what;
  }
  return out;
}

// The descriptor numbers of a list.
inline std::vector<int> numbers(const std::map<int, std::string>& listed) {
  std::vector<int> out;
  for (const auto& [fd, what] : listed) out.push_back(fd);
  return out;
}

// A listening socket, a connected socket and a pipe, all open without
// close-on-exec for as long as the object lives.
class LeakyDescriptors {
 public:
  LeakyDescriptors() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("listening socket failed");
    client_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (client_ < 0 || ::connect(client_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
      throw std::runtime_error("connected socket failed");
    if (::pipe(pipe_) != 0) throw std::runtime_error("pipe failed");
  }
  LeakyDescriptors(const LeakyDescriptors&) = delete;
  LeakyDescriptors& operator=(const LeakyDescriptors&) = delete;
  ~LeakyDescriptors() {
    for (int fd : {listener_, client_, pipe_[0], pipe_[1]})
      if (fd >= 0) ::close(fd);
  }

 private:
  int listener_ = -1, client_ = -1;
  int pipe_[2] = {-1, -1};
};

}  // namespace tessaryn::testing
