// The terminal dock's cat and echo figures in the GTK window: starts the
// application's shell as the window tests do (in the virtual display that
// tests/window/with-display gives it), opens the explorer of the kubeconfig's
// first context and runs the page script there; prints its answer on a line
// of its own after "figures ".
//
//   tessaryn_terminal_dock_window PAGE_SCRIPT EMULATOR_LIB ARGS_JSON
//
// Run by terminal_dock_bench.mjs --window, with KUBECONFIG and SHELL set.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "base/json.hpp"
#include "window/support.hpp"

using namespace std::chrono_literals;
using namespace tessaryn;

namespace {
std::string read_all(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The page script without its leading comment: one expression.
std::string expression(std::string script) {
  while (script.rfind("//", 0) == 0) script.erase(0, script.find('\n') + 1);
  return script;
}

int fail(const std::string& why) {
  std::cerr << why << "\n";
  return 1;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return fail("usage: tessaryn_terminal_dock_window PAGE_SCRIPT EMULATOR_LIB ARGS_JSON");
  auto home = window_testing::fresh_home("dock-bench");
  std::filesystem::create_directories(home / "config" / "dev.tessaryn.desktop");
  std::ofstream(home / "config" / "dev.tessaryn.desktop" / "preferences.json")
      << R"({"theme":"dark","terminal":{"program":"InApp","linux":{"image":""}}})";
  auto app = window_testing::start_app();
  auto& shell = *app->shell;
  if (window_testing::wait_for_root_text(shell, "main", "Select one or more contexts").empty())
    return fail("the window never showed its start page");
  shell.evaluate("main", "location.assign('/explore/fake-token?path=/v1/Pod'); return true;", 5s);
  shell.pump_until([&] { return false; }, 500ms);
  shell.pump_until([&] { return shell.is_loaded("main"); }, 20s);
  auto dock = shell.evaluate("main", R"(
    return await new Promise((done) => { const look = () => {
      if (document.querySelector('[data-testid=terminal-dock] [title="Open terminal"]')) done(true);
      else requestAnimationFrame(look); }; look(); });)", 30s);
  if (!dock) return fail("the explorer never showed its terminal dock");
  // The emulator's library as a script of the page: window.Terminal.
  if (!shell.evaluate("main", read_all(argv[2]) + "\nreturn typeof window.Terminal;", 30s))
    return fail("the emulator's library did not load in the page");
  auto answer = shell.evaluate("main", "return await (" + expression(read_all(argv[1])) + ")(" + argv[3] + ");", 30min);
  if (!answer) return fail("the page script gave no answer");
  std::cout << "figures " << *answer << std::endl;
  std::filesystem::remove_all(home);
  return 0;
}
