/*
 * Reads identifying facts from system files and the C library. Each lookup reports failure as an
 * empty optional, except the OS release, which falls back to the name "Linux" and an empty
 * version.
 */
#include "platform/host/facts.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <vector>

namespace tessaryn::host {

namespace {
std::optional<std::string> read_text(const char* path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives -1 for a character that is no hex digit. The cast to unsigned char is needed because
// tolower is undefined for negative values other than EOF.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

std::optional<std::array<std::uint8_t, 16>> machine_uuid() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    auto text = read_text(path);
    if (!text) continue;
    std::array<std::uint8_t, 16> out{};
    size_t n = 0;
    bool ok = true;
    for (char c : *text) {
      if (c == '\n' || c == ' ' || c == '-') continue;
      int v = hex_value(c);
      // A foreign character or a 33rd digit rejects this file, and the loop goes on to the next
      // path.
      if (v < 0 || n >= 32) {
        ok = false;
        break;
      }
      // The high half comes first: for "3f" the byte becomes 0x03, then 0x03 << 4 | 0x0f, which is
      // 0x3f.
      out[n / 2] = static_cast<std::uint8_t>(out[n / 2] << 4 | v);
      ++n;
    }
    if (ok && n == 32) return out;
  }
  return std::nullopt;
}

std::optional<std::string> effective_user_name() {
  // sysconf gives -1 when the system states no limit, hence the fixed size.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !pw.pw_name) return std::nullopt;
  return std::string(pw.pw_name);
}

std::optional<std::string> host_name() {
  char buf[256];
  if (gethostname(buf, sizeof buf) != 0) return std::nullopt;
  // A truncated name may come back without its terminator.
  buf[sizeof buf - 1] = '\0';
  return std::string(buf);
}

OsRelease parse_os_release(const std::string& text) {
  OsRelease r;
  std::istringstream in(text);
  std::string line;
  auto unquote = [](std::string v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
    return v;
  };
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    std::string value = unquote(line.substr(eq + 1));
    // Keeps the first word: "Debian GNU/Linux" becomes "Debian". Without a space, find gives npos
    // and the whole value stays.
    if (key == "NAME") r.name = value.substr(0, value.find(' '));
    else if (key == "VERSION_ID") r.version = value;
  }
  if (r.name.empty()) r.name = "Linux";
  return r;
}

OsRelease os_release() {
  // The first readable file decides, even when it lacks a key.
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"})
    if (auto text = read_text(path)) return parse_os_release(*text);
  return parse_os_release("");
}

}  // namespace tessaryn::host
