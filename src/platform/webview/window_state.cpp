/*
 * Keeps window geometry in a JSON object with one member per window label. Reading starts from an
 * empty map and adds only entries with a usable size, so a bad file costs remembered places and
 * not a failure. Writing builds the object from the map alone, so what the reader skipped is gone
 * after the next write, and pruning has to come before the write to reach the disk.
 */
#include "platform/webview/window_state.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "base/json.hpp"
#include "base/json_read.hpp"
#include "base/log_target.hpp"
#include "base/logging.hpp"
#include "base/timings.hpp"

namespace tessaryn::webview {

namespace {

std::optional<int> int_member(const json::object& o, std::string_view key) {
  const json::value* v = o.if_contains(key);
  if (!v) return std::nullopt;
  // The range is checked before the cast: 3000000000 or 800.5 counts as absent instead of becoming
  // a wrong size.
  if (v->is_int64() && v->get_int64() >= INT32_MIN && v->get_int64() <= INT32_MAX) return static_cast<int>(v->get_int64());
  if (v->is_uint64() && v->get_uint64() <= INT32_MAX) return static_cast<int>(v->get_uint64());
  return std::nullopt;
}

bool bool_member(const json::object& o, std::string_view key) {
  const json::value* v = o.if_contains(key);
  return v && v->is_bool() && v->get_bool();
}
}  // namespace

WindowStates read_window_states(const std::filesystem::path& file) {
  WindowStates out;
  std::ifstream in(file, std::ios::binary);
  if (!in) return out;
  std::ostringstream s;
  s << in.rdbuf();
  boost::system::error_code ec;
  json::value v = read_json(s.str(), ec);
  if (ec || !v.is_object()) return out;
  for (const auto& [label, entry] : v.get_object()) {
    const json::object* o = entry.if_object();
    if (!o) continue;
    auto w = int_member(*o, "width"), h = int_member(*o, "height");
    if (!w || !h || *w <= 0 || *h <= 0) continue;
    WindowState st;
    st.width = *w;
    st.height = *h;
    st.x = int_member(*o, "x");
    st.y = int_member(*o, "y");
    // A position is kept as a pair or not at all; x without y drops both.
    if (!st.x || !st.y) st.x = st.y = std::nullopt;
    st.maximized = bool_member(*o, "maximized");
    st.fullscreen = bool_member(*o, "fullscreen");
    if (const json::value* seen = o->if_contains("seen"); seen && seen->is_int64() && seen->get_int64() > 0)
      st.seen = seen->get_int64();
    out.emplace(std::string(label), st);
  }
  return out;
}

std::int64_t seen_stamp(std::chrono::system_clock::time_point now) {
  return std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
}

void forget_unseen_windows(WindowStates& states, std::chrono::system_clock::time_point now) {
  std::int64_t stamp = seen_stamp(now);
  std::int64_t oldest = stamp - std::chrono::duration_cast<std::chrono::seconds>(timings().window_state_keep).count();
  for (auto it = states.begin(); it != states.end();) {
    WindowState& st = it->second;
    // Stamping comes before the age test, since 0 would look older than any limit. With a span of
    // 100 and now at 1000 the limit is 900: 900 stays, 899 goes, 0 becomes 1000 and stays.
    if (st.seen <= 0) st.seen = stamp;
    if (it->first.starts_with("main-") && st.seen < oldest) it = states.erase(it);
    else ++it;
  }
}

bool write_window_states(const std::filesystem::path& file, const WindowStates& states) {
  json::object root;
  for (const auto& [label, st] : states) {
    json::object o{{"width", st.width}, {"height", st.height}};
    if (st.x && st.y) {
      o["x"] = *st.x;
      o["y"] = *st.y;
    }
    o["maximized"] = st.maximized;
    o["fullscreen"] = st.fullscreen;
    if (st.seen > 0) o["seen"] = st.seen;
    root[label] = std::move(o);
  }
  std::string text = write_json(root);
  std::error_code ec;
  if (file.has_parent_path()) {
    std::filesystem::create_directories(file.parent_path(), ec);
    // The directory is narrowed to its owner on each write, even when it existed before.
    if (!ec) ::chmod(file.parent_path().c_str(), 0700);
  }
  std::filesystem::path tmp = file;
  tmp += ".tmp";
  // The temporary file lies beside the target, so the rename stays within one file system.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  bool ok = fd >= 0;
  // The data is synced before the rename, so that a crash does not leave the final name on
  // incomplete contents.
  if (ok) ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  if (ok) ok = ::rename(tmp.c_str(), file.c_str()) == 0;
  if (!ok) {
    ::unlink(tmp.c_str());
    logging::warn(log_target::kWebview, "could not save the window state to {}", file.string());
  }
  return ok;
}

}  // namespace tessaryn::webview
