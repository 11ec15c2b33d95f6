/*
 * Gives the window tests their common steps: an emptied home, a running shell, a wait for visible
 * text and a picture of the display. fresh_home must come before start_app, because the shell
 * takes its directories from the environment. start_app puts a recorder in front of the
 * application's dispatcher, and the tests read its list.
 */
#include "window/support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/logging.hpp"
#include "k8s/cmd.hpp"
#include "platform/process/process.hpp"
#include "platform/webview/embedded_ui.hpp"

namespace tessaryn::window_testing {

std::filesystem::path fresh_home(const std::string& name) {
  // The process id keeps runs side by side apart; the same name used again in one process starts
  // from an emptied directory.
  auto dir = std::filesystem::temp_directory_path() / ("tessaryn-window-" + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "config");
  std::filesystem::create_directories(dir / "data");
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  return dir;
}

std::unique_ptr<RunningApp> start_app() {
  logging::Config cfg;
  cfg.level = logging::Level::Debug;
  cfg.console = stderr;
  logging::init(cfg);
  auto run = std::make_unique<RunningApp>();
  AppContext ctx = app_context(&generated::ui_assets());
  webview::ShellOptions opt = shell_options(ctx, command_handler_for(logging::Level::Debug));
  // The application's handler is copied before opt.invoke is replaced, so the recorder can pass
  // commands on to it.
  auto dispatch = opt.invoke;
  // The object lives on the heap, so this address stays valid when the unique_ptr is returned. It
  // must outlive the shell's last command.
  RunningApp* raw = run.get();
  opt.invoke = [raw, dispatch](Invoke inv) {
    // The name is stored first, because inv is moved away on the next line.
    raw->invoked.push_back(inv.command);
    dispatch(std::move(inv));
  };
  run->shell = GtkShell::create(std::move(opt));
  std::string error = run->shell->start();
  // A fatal assertion cannot be used in a function that returns a value, so the test goes on after
  // a failed start.
  EXPECT_EQ(error, "");
  return run;
}

std::string wait_for_root_text(GtkShell& shell, const std::string& label, const std::string& needle,
                               std::chrono::milliseconds limit) {
  // The page waits for the text itself; a call made before the page loaded is
  // lost with the old document and simply made again.
  std::string body = "return await new Promise((done) => { const look = () => { "
                     "const t = document.getElementById('root')?.innerText ?? ''; "
                     "if (t.includes(" + write_json(json::string(needle)) + ")) done(t); "
                     "else requestAnimationFrame(look); }; look(); });";
  auto deadline = std::chrono::steady_clock::now() + limit;
  shell.pump_until([&] { return shell.is_loaded(label); }, limit);
  while (std::chrono::steady_clock::now() < deadline) {
    // Each try gets 3 seconds within the overall limit, so a call lost to a page change costs one
    // try and not the whole wait.
    auto text = shell.evaluate(label, body, 3s);
    if (!text) continue;
    // Two frames later the page has been painted, and the window shows it after two more.
    shell.evaluate(label, "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));", 3s);
    shell.wait_for_frames(label, 2, 3s);
    return std::string(json::parse(*text).as_string());
  }
  // Empty means that the time ran out, which is why callers assert that the result is not empty.
  return {};
}

std::filesystem::path screenshot(const std::string& name) {
  std::filesystem::path dir = TESSARYN_SCREENSHOT_DIR;
  std::filesystem::create_directories(dir);
  auto file = dir / (name + ".png");
  process::SpawnOptions so;
  so.argv = {find_in_path("import").value_or("/usr/bin/import"), "-window", "root", file.string()};
  process::Output out;
  auto failure = process::run(so, std::chrono::milliseconds(30000), out);
  // The run itself and the program's exit status are checked apart; the second check prints what
  // the program wrote to its error stream.
  EXPECT_FALSE(failure);
  EXPECT_TRUE(out.status.success()) << out.err;
  return file;
}

}  // namespace tessaryn::window_testing
