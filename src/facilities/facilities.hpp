#pragma once
// The facilities pages call that need no display: application identity,
// events, paths, OS information, the key-value store, the URL opener and
// shell open. The shell has checked the permissions before any of these runs.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "command/invoke.hpp"
#include "facilities/file_access.hpp"
#include "facilities/store.hpp"
#include "platform/webview/permissions.hpp"

namespace tessaryn::facilities {

// Starts an external program by argv and lets it run on; a failure text or empty.
using Launcher = std::function<std::string(const std::vector<std::string>& argv)>;
std::string launch_detached(const std::vector<std::string>& argv);

struct Settings {
  std::string product_name, version, identifier;
  std::filesystem::path data_dir;  // the application data directory (stores live here)
  std::string shell_open_pattern;  // AppContext::shell_open_pattern
  Launcher launch = launch_detached;
};

class Facilities {
 public:
  explicit Facilities(Settings settings);
  // Answers the call and returns true when it is one of these facilities.
  bool run(Invoke& inv);
  // At quit: the stores' changes not written yet are written.
  void quit() { stores_.flush(); }

 private:
  json::value app(std::string_view name, Invoke& inv);
  json::value open_external(std::string_view facility, std::string_view name, const json::object& args);
  void dialog(std::string_view name, Invoke& inv, const json::object& args);
  Settings settings_;
  webview::ShellOpenScope shell_open_;
  StoreRegistry stores_;
  std::shared_ptr<FileAccess> files_ = std::make_shared<FileAccess>();
};

// The handler the shell calls with each facility command; quit, when given,
// receives what the program calls at quit (Facilities::quit).
std::function<bool(Invoke&)> facility_handler(Settings settings, std::function<void()>* quit = nullptr);

}  // namespace tessaryn::facilities
