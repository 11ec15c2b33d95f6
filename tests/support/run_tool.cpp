/*
 * Runs a program to its end with its input, output and errors all piped, gives tests a private
 * home, and picks the answers out of line-by-line JSON output.
 */
#include "support/run_tool.hpp"

#include <unistd.h>

#include <atomic>
#include <thread>

namespace tessaryn::testing {

namespace fs = std::filesystem;

TempHome::TempHome() {
  static std::atomic<int> n{0};
  // The process id keeps parallel test processes apart, and the counter keeps homes within one
  // process apart.
  root = fs::temp_directory_path() / ("tessaryn-home-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
  fs::remove_all(root);
  fs::create_directories(root / "config");
  fs::create_directories(root / "data");
}

TempHome::~TempHome() {
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(root, ec);
}

std::map<std::string, std::string> TempHome::env() const {
  return {{"HOME", root.string()},
          {"XDG_CONFIG_HOME", (root / "config").string()},
          {"XDG_DATA_HOME", (root / "data").string()}};
}

ToolRun run_tool(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                 const std::string& stdin_text) {
  process::SpawnOptions opts;
  opts.argv = argv;
  opts.env_set = env;
  opts.pipe_stdin = true;
  process::Child child;
  ToolRun result;
  // A failed spawn shows as the default exit code, -1, with both texts empty.
  if (process::spawn(opts, child)) return result;
  int in = child.take_stdin();
  // Input, output and errors are each served by a thread of their own, this one doing the output;
  // otherwise a full pipe could block the child while we wait on another.
  std::thread writer([in, stdin_text] {
    size_t off = 0;
    while (off < stdin_text.size()) {
      ssize_t n = ::write(in, stdin_text.data() + off, stdin_text.size() - off);
      if (n <= 0) break;
      off += static_cast<size_t>(n);
    }
    ::close(in);
  });
  int out = child.take_stdout(), err = child.take_stderr();
  auto drain = [](int fd, std::string& s) {
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
    ::close(fd);
  };
  std::thread e([&] { drain(err, result.err); });
  drain(out, result.out);
  e.join();
  writer.join();
  auto status = child.wait();
  // A child ended by signal 15 gives 143.
  result.exit_code = status.signaled ? 128 + status.signal : status.code;
  return result;
}

std::vector<json::value> invoke_answers(const std::string& out) {
  std::vector<json::value> v;
  std::size_t i = 0;
  while (i < out.size()) {
    std::size_t j = out.find('\n', i);
    // A last line without a newline still counts. Empty lines are skipped, but every other line
    // must be JSON with a "kind".
    if (j == std::string::npos) j = out.size();
    if (j > i) {
      auto line = json::parse(out.substr(i, j - i));
      if (line.at("kind") == "resolve" || line.at("kind") == "reject") v.push_back(line);
    }
    i = j + 1;
  }
  return v;
}

}  // namespace tessaryn::testing
