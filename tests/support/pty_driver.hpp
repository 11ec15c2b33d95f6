#pragma once
// Runs a shell command line on a pseudo-terminal of its own, as a person at a
// terminal would: wait for a text to appear, type, wait for the end.
#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>

namespace tessaryn::testing {

class PtyDriver {
 public:
  // /bin/sh -c line, on a terminal of the given size, with these variables added.
  PtyDriver(const std::string& line, const std::map<std::string, std::string>& env, unsigned short cols = 100,
            unsigned short rows = 30);
  ~PtyDriver();  // kills what still runs

  // True once the output so far holds the text; false when the deadline
  // passes or the output ends first.
  bool wait_for(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(30));
  void type(const std::string& text);
  // The exit status once the output has ended and the shell exited; -1 past the deadline.
  int wait_exit(std::chrono::seconds limit = std::chrono::seconds(30));
  const std::string& output() const { return output_; }

 private:
  bool read_some(std::chrono::steady_clock::time_point deadline);
  pid_t pid_ = -1;
  int master_ = -1;
  bool ended_ = false;
  std::string output_;
};

}  // namespace tessaryn::testing
