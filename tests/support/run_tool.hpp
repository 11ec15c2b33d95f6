#pragma once
// Runs one of the project's binaries with extra environment and standard input.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "platform/process/process.hpp"

namespace tessaryn::testing {

struct ToolRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// A private HOME / XDG_CONFIG_HOME / XDG_DATA_HOME for one test, removed at the end.
struct TempHome {
  TempHome();
  ~TempHome();
  std::filesystem::path root;
  std::map<std::string, std::string> env() const;
};

ToolRun run_tool(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                 const std::string& stdin_text = "");

// The resolve and reject lines of tessaryn-invoke's output, in order.
std::vector<json::value> invoke_answers(const std::string& out);

}  // namespace tessaryn::testing
