/*
 * Derives the program's directories from the environment, with the account record and then "/" as
 * fallbacks for the home directory. Nothing is created here.
 */
#include "platform/host/dirs.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace tessaryn::host {

namespace fs = std::filesystem;

std::optional<fs::path> known_home_dir() {
  if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h);
  passwd pw{}, *res = nullptr;
  char buf[4096];
  // A missing record also returns 0 but leaves res null. The strings of pw lie in buf, so the path
  // is copied out before returning.
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &res) == 0 && res && pw.pw_dir && *pw.pw_dir) return fs::path(pw.pw_dir);
  return std::nullopt;
}

fs::path home_dir() { return known_home_dir().value_or("/"); }

namespace {
fs::path xdg(const char* var, const char* fallback) {
  // A relative value is ignored: "conf" in XDG_CONFIG_HOME still gives ~/.config.
  if (const char* v = std::getenv(var); v && *v == '/') return v;
  return home_dir() / fallback;
}
}  // namespace

fs::path config_dir(const std::string& identifier) { return xdg("XDG_CONFIG_HOME", ".config") / identifier; }
fs::path log_dir(const std::string& identifier) { return xdg("XDG_DATA_HOME", ".local/share") / identifier / "logs"; }

}  // namespace tessaryn::host
