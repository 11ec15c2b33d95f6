/*
 * Turns the preferences file into a typed record and back. Reading goes from strict JSON to a
 * value and then to the record, where the first broken rule throws and ends as a text, so a record
 * is taken whole or not at all. Writing goes the other way, but first moves aside a file that
 * cannot be read and then merges in members the record does not know, all under one lock. A second
 * lock guards the findings of the start check, which the file-info command reports.
 */
#include "preferences.hpp"

#include <fmt/format.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <mutex>

#include "base/failure.hpp"
#include "base/log_target.hpp"
#include "base/logging.hpp"
#include "base/panic.hpp"
#include "base/strict_json.hpp"
#include "base/text.hpp"
#include "command/args.hpp"
#include "command/command_error.hpp"
#include "platform/host/files.hpp"

namespace tessaryn {

namespace {

// A rule of the record broken somewhere; the whole read fails with its text.
struct ReadError {
  // Thrown by the readers below and turned into a returned text by preferences_from_value, so
  // record_of has to be called through that function.
  std::string message;
};

// Being noreturn, it lets count_or and choice_of end with a call to it instead of a return value.
[[noreturn]] void wrong_type(const json::value& v, std::string_view expected) {
  throw ReadError{fmt::format("invalid type: {}, expected {}", args_detail::describe(v), expected)};
}

const json::object& object_of(const json::value& v, std::string_view record) {
  if (!v.is_object()) wrong_type(v, fmt::format("struct {}", record));
  return v.get_object();
}

const json::value& required(const json::object& o, std::string_view key) {
  const json::value* v = o.if_contains(key);
  if (!v) throw ReadError{fmt::format("missing field `{}`", key)};
  return *v;
}

std::string text_of(const json::value& v) {
  if (!v.is_string()) wrong_type(v, "a string");
  std::string_view s = v.get_string();
  // A JSON string value can hold arbitrary bytes, so its type alone does not prove valid UTF-8.
  if (!is_valid_utf8(s)) throw ReadError{"invalid unicode code point"};
  return std::string(s);
}

// The fallback stands in for a missing key only; a key that is present with null or a number fails
// the read.
std::string text_or(const json::object& o, std::string_view key, std::string fallback) {
  const json::value* v = o.if_contains(key);
  return v ? text_of(*v) : std::move(fallback);
}

std::uint32_t count_or(const json::object& o, std::string_view key, std::uint32_t fallback) {
  const json::value* v = o.if_contains(key);
  if (!v) return fallback;
  constexpr auto max = std::numeric_limits<std::uint32_t>::max();
  // Both integer kinds are handled because the JSON library holds numbers as signed or unsigned. A
  // double is refused even when it is whole, so 12.0 is a wrong type while 12 is accepted.
  if (v->is_int64()) {
    auto x = v->get_int64();
    if (x < 0 || x > static_cast<std::int64_t>(max))
      throw ReadError{fmt::format("invalid value: integer `{}`, expected u32", x)};
    return static_cast<std::uint32_t>(x);
  }
  if (v->is_uint64()) {
    if (v->get_uint64() > max) throw ReadError{fmt::format("invalid value: integer `{}`, expected u32", v->get_uint64())};
    return static_cast<std::uint32_t>(v->get_uint64());
  }
  wrong_type(*v, "u32");
}

// A choice: a string naming a variant without text, or an object whose single
// key names a variant with text. Returns the variant's index and its text.
std::pair<size_t, std::string> choice_of(const json::value& v, std::string_view type,
                                         std::initializer_list<std::string_view> variants, size_t with_text) {
  // Looks the name up by position and throws with the full list of choices when it is not there.
  // It runs before the form is checked, so a misspelt name is reported as unknown whether it came
  // as a string or as a key.
  auto known = [&](std::string_view name) -> size_t {
    size_t i = 0;
    for (auto n : variants) {
      if (n == name) return i;
      ++i;
    }
    std::string list;
    for (auto n : variants) list += (list.empty() ? "`" : ", `") + std::string(n) + "`";
    throw ReadError{fmt::format("unknown variant `{}`, expected one of {}", name, list)};
  };
  if (v.is_string()) {
    size_t i = known(v.get_string());
    // With the proxy's variants and with_text 1, the string "System" gives index 0 and no text,
    // while the bare string "Manual" fails because its URL is missing.
    if (i == with_text) throw ReadError{"invalid type: unit variant, expected newtype variant"};
    return {i, {}};
  }
  if (v.is_object()) {
    const auto& o = v.get_object();
    if (o.size() != 1) throw ReadError{"invalid type: map, expected a map with a single key"};
    const auto& kv = *o.begin();
    size_t i = known(kv.key());
    // The reverse case: {"Manual": "..."} gives index 1 with the text, and {"System": "..."} fails
    // because that variant carries none.
    if (i != with_text) throw ReadError{"invalid type: newtype variant, expected unit variant"};
    return {i, text_of(kv.value())};
  }
  wrong_type(v, fmt::format("enum {}", type));
}

// No list reaches this index, so with it choice_of accepts every known name as a string and
// refuses every object form.
constexpr size_t kNoText = static_cast<size_t>(-1);

ProxySetting proxy_of(const json::value& v) {
  auto [i, text] = choice_of(v, "ProxySetting", {"System", "Manual", "Disabled"}, 1);
  // The index is cast straight to the enum, so the names passed to choice_of must stand in the
  // order of the Kind enumerators, and 1 must remain the position of Manual.
  return {static_cast<ProxySetting::Kind>(i), std::move(text)};
}

TerminalSettings terminal_of(const json::value& v) {
  const auto& o = object_of(v, "TerminalSettings");
  TerminalSettings t;
  // Once "terminal" is present, "linux" and "program" must be too, though "image" may be left out:
  // {"terminal": {}} fails with a missing field `linux`.
  t.linux.image = text_or(object_of(required(o, "linux"), "ImageSettings"), "image", "");
  auto [i, text] = choice_of(required(o, "program"), "TerminalProgram", {"Automatic", "External", "InApp"}, 1);
  t.program = {static_cast<TerminalProgram::Kind>(i), std::move(text)};
  return t;
}

std::optional<std::vector<KubeconfigSettings>> kubeconfigs_of(const json::value& v) {
  // Null and an empty list stay different: null gives no value, [] gives an empty vector, and
  // preferences_to_json writes each back as it was.
  if (v.is_null()) return std::nullopt;
  if (!v.is_array()) wrong_type(v, "a sequence");
  std::vector<KubeconfigSettings> out;
  for (const auto& e : v.get_array()) out.push_back({text_of(required(object_of(e, "KubeconfigSettings"), "path"))});
  return out;
}

// Members are read in a fixed order and the first broken one ends the read, so only one reason is
// ever reported. A missing member keeps its default, and keys not looked up here are ignored,
// which is why write_preferences has to fetch them from the file's JSON value.
PreferencesContent record_of(const json::value& v) {
  const auto& o = object_of(v, "PreferencesContent");
  PreferencesContent p;
  if (auto* x = o.if_contains("proxy")) p.proxy = proxy_of(*x);
  if (auto* x = o.if_contains("terminal")) p.terminal = terminal_of(*x);
  if (auto* x = o.if_contains("merge_kubeconfigs")) {
    if (!x->is_bool()) wrong_type(*x, "a boolean");
    p.merge_kubeconfigs = x->get_bool();
  }
  if (auto* x = o.if_contains("kubeconfigs")) p.kubeconfigs = kubeconfigs_of(*x);
  if (auto* x = o.if_contains("custom_columns")) {
    if (!x->is_object()) wrong_type(*x, "a map");
    // The columns are kept as raw JSON; only the outer value has to be an object, and nothing
    // inside it is checked.
    p.custom_columns = x->get_object();
  }
  // Set even when the key is missing, because the record itself declares no default for the theme.
  p.theme = text_or(o, "theme", "auto");
  // As with the kinds above, the names follow the enum's order, because their index becomes the
  // enumerator.
  if (auto* x = o.if_contains("initialView"))
    p.initialView = static_cast<InitialView>(
        choice_of(*x, "InitialView", {"WorkloadOverview", "Deployments", "Pods"}, kNoText).first);
  if (auto* x = o.if_contains("startupBehaviour"))
    p.startupBehaviour = static_cast<StartupBehaviour>(
        choice_of(*x, "StartupBehaviour", {"PreviousContext", "ContextSelector"}, kNoText).first);
  if (auto* x = o.if_contains("update")) p.update.snoozeDuration = count_or(object_of(*x, "UpdateSettings"), "snoozeDuration", 3);
  if (auto* x = o.if_contains("logViewer")) {
    const auto& lv = object_of(*x, "LogViewerSettings");
    p.logViewer.fontSize = count_or(lv, "fontSize", 12);
    p.logViewer.fontFamily = text_or(lv, "fontFamily", "JetBrains Mono");
  }
  if (auto* x = o.if_contains("experimental"))
    p.experimental.fieldManager = text_or(object_of(*x, "ExperimentalSettings"), "fieldManager", "");
  return p;
}

// A copy whose objects hold their members in ascending byte order of the keys.
json::value sorted_copy(const json::value& v) {
  if (v.is_array()) {
    // Elements keep their places, as order has meaning in an array; only objects within them are
    // sorted.
    json::array a;
    for (const auto& e : v.get_array()) a.push_back(sorted_copy(e));
    return a;
  }
  if (!v.is_object()) return v;
  // Pointers into the source are sorted, so no member is copied until its place is known. {"b": 1,
  // "a": 2} comes out as {"a": 2, "b": 1}, and the same content gives the same text however it was
  // put together.
  std::vector<const json::key_value_pair*> members;
  for (const auto& kv : v.get_object()) members.push_back(&kv);
  std::sort(members.begin(), members.end(),
            [](auto* a, auto* b) { return std::string_view(a->key()) < std::string_view(b->key()); });
  json::object o;
  for (const auto* kv : members) o.emplace(kv->key(), sorted_copy(kv->value()));
  return o;
}

// The counterpart of choice_of: a null pointer gives the bare name, and a text gives an object
// with the name as its single key. The pointer decides the form, so an empty text still gives an
// object.
json::value choice_json(std::string_view name, const std::string* text) {
  if (!text) return json::string(name);
  return json::object{{name, *text}};
}

// The JSON library adds the quotes and escapes, for keys and string values alike.
void write_string(std::string_view s, std::string& out) { out += json::serialize(json::string_view(s.data(), s.size())); }

// Appends to `out` and calls itself for nested values. In the pretty layout a member of the
// outermost object is indented by 2 spaces, an element of an array in it by 4, and that array's
// closing bracket by 2 again.
void write_value(const json::value& v, bool pretty, size_t depth, std::string& out) {
  auto newline = [&](size_t level) {
    // In the compact layout this adds nothing, so both layouts share the same code below and
    // differ only here and in the space after a colon.
    if (!pretty) return;
    out += '\n';
    out.append(level * 2, ' ');
  };
  switch (v.kind()) {
    case json::kind::object: {
      const auto& o = v.get_object();
      // Empty containers return early, as otherwise the pretty layout would put a line break
      // between their brackets.
      if (o.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      bool first = true;
      for (const auto& kv : o) {
        if (!first) out += ',';
        first = false;
        newline(depth + 1);
        write_string(kv.key(), out);
        out += pretty ? ": " : ":";
        write_value(kv.value(), pretty, depth + 1, out);
      }
      newline(depth);
      out += '}';
      return;
    }
    case json::kind::array: {
      const auto& a = v.get_array();
      if (a.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      bool first = true;
      for (const auto& e : a) {
        if (!first) out += ',';
        first = false;
        newline(depth + 1);
        write_value(e, pretty, depth + 1, out);
      }
      newline(depth);
      out += ']';
      return;
    }
    case json::kind::string: write_string(v.get_string(), out); return;
    case json::kind::double_: {
      std::string d = fmt::format("{}", v.get_double());
      // A whole number such as 3.0 may format as "3", which would read back as an integer; ".0"
      // keeps it a double. A text with a point, an exponent or an "n" is left as it is.
      if (d.find_first_of(".eEn") == std::string::npos) d += ".0";
      out += d;
      return;
    }
    // Null, booleans and both integer kinds have no layout of their own, so the library's text is
    // used.
    default: out += json::serialize(v);
  }
}

std::string write_layout(const PreferencesContent& content, bool pretty) {
  std::string out;
  write_value(preferences_to_json(content), pretty, 0, out);
  return out;
}

CommandError io_error(int err) { return command_error_from_io_error(*make_os_failure(err)); }

}  // namespace

PreferencesRead preferences_from_value(const json::value& value) {
  try {
    return record_of(value);
  } catch (const ReadError& e) {
    return e.message;
  }
}

PreferencesRead preferences_from_text(std::string_view text) {
  auto parsed = parse_strict_json(text);
  if (auto* err = std::get_if<StrictJsonError>(&parsed)) return err->message;
  return preferences_from_value(std::get<json::value>(parsed));
}

json::value preferences_to_json(const PreferencesContent& p) {
  // These tables are indexed by the enum values and spelled like the lists in the readers. A new
  // enumerator needs its name in both places, or the index runs past the table or the written text
  // cannot be read back.
  static constexpr std::string_view kViews[] = {"WorkloadOverview", "Deployments", "Pods"};
  static constexpr std::string_view kStartup[] = {"PreviousContext", "ContextSelector"};
  static constexpr std::string_view kProxy[] = {"System", "Manual", "Disabled"};
  static constexpr std::string_view kProgram[] = {"Automatic", "External", "InApp"};

  json::object o;
  // The URL is handed over for Manual only; for the other kinds the reader would refuse an object.
  o["proxy"] = choice_json(kProxy[static_cast<int>(p.proxy.kind)],
                           p.proxy.kind == ProxySetting::Kind::Manual ? &p.proxy.url : nullptr);
  json::object terminal;
  terminal["linux"] = json::object{{"image", p.terminal.linux.image}};
  terminal["program"] =
      choice_json(kProgram[static_cast<int>(p.terminal.program.kind)],
                  p.terminal.program.kind == TerminalProgram::Kind::External ? &p.terminal.program.name : nullptr);
  o["terminal"] = std::move(terminal);
  o["merge_kubeconfigs"] = p.merge_kubeconfigs;
  if (p.kubeconfigs) {
    json::array list;
    for (const auto& k : *p.kubeconfigs) list.push_back(json::object{{"path", k.path}});
    o["kubeconfigs"] = std::move(list);
  } else {
    o["kubeconfigs"] = nullptr;
  }
  json::object columns;
  // The columns' own keys keep their order, and only what lies beneath each key is sorted.
  for (const auto& kv : p.custom_columns) columns.emplace(kv.key(), sorted_copy(kv.value()));
  o["custom_columns"] = std::move(columns);
  o["theme"] = p.theme;
  o["initialView"] = kViews[static_cast<int>(p.initialView)];
  o["startupBehaviour"] = kStartup[static_cast<int>(p.startupBehaviour)];
  o["update"] = json::object{{"snoozeDuration", p.update.snoozeDuration}};
  json::object log_viewer;
  log_viewer["fontSize"] = p.logViewer.fontSize;
  log_viewer["fontFamily"] = p.logViewer.fontFamily;
  o["logViewer"] = std::move(log_viewer);
  o["experimental"] = json::object{{"fieldManager", p.experimental.fieldManager}};
  return o;
}

std::string write_preferences_pretty(const PreferencesContent& content) { return write_layout(content, true); }
std::string write_preferences_compact(const PreferencesContent& content) { return write_layout(content, false); }

// Not the same record as one read from {}: that one gets the theme "auto", while here the theme is
// left unset.
PreferencesContent default_preferences() { return {}; }

std::filesystem::path preferences_path(const AppHandle& app) {
  // Without this stop, an empty directory would give a relative path and the file would land in
  // the working directory.
  if (app.paths.config_dir.empty()) panic("failed to get app dir");
  return app.paths.config_dir / "preferences.json";
}

namespace {

// No real preferences file comes near this; a larger one is read as unreadable.
constexpr std::size_t kPreferencesLimit = 16 * 1024 * 1024;

// The file as read: its record and its JSON value, or why it could not be
// read (missing stays apart from unreadable).
struct FileRead {
  // Set only when the text parsed and every rule of the record held.
  std::optional<PreferencesContent> content;
  // Also filled when the JSON parsed but the record was refused; it still has the members that the
  // record drops.
  json::value value;
  bool missing = false;
  std::string reason;
};

FileRead read_file(const std::filesystem::path& path) {
  FileRead out;
  // Opened without blocking: a FIFO or device in its place must not stall the caller.
  auto file = host::read_regular_file(path, kPreferencesLimit);
  if (!file.ok()) {
    // Only a file that does not exist counts as missing; one that may not be opened or is too
    // large is unreadable and has its reason.
    out.missing = file.error == ENOENT;
    out.reason = host::read_failure_text(file.error, kPreferencesLimit);
    return out;
  }
  auto parsed = parse_strict_json(file.data);
  if (auto* err = std::get_if<StrictJsonError>(&parsed)) {
    out.reason = err->message;
    return out;
  }
  out.value = std::move(std::get<json::value>(parsed));
  auto read = preferences_from_value(out.value);
  if (auto* reason = std::get_if<std::string>(&read)) out.reason = std::move(*reason);
  else out.content = std::move(std::get<PreferencesContent>(read));
  return out;
}

std::optional<PreferencesContent> read_preferences_file(const std::filesystem::path& path) {
  return read_file(path).content;
}

// The name carries the UTC time to the second. When it is taken, -1, -2 and so on are tried, so
// two bad files within one second do not overwrite each other.
std::filesystem::path unreadable_copy_path(const std::filesystem::path& path) {
  const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  auto base = path.string() + ".unreadable-" + stamp;
  std::filesystem::path candidate = base;
  std::error_code ec;
  // The link itself is looked at, not its target, so a dangling link also counts as a taken name.
  for (int n = 1; std::filesystem::symlink_status(candidate, ec).type() != std::filesystem::file_type::not_found; ++n)
    candidate = base + "-" + std::to_string(n);
  return candidate;
}

// A file the readers could not read holds the user's settings in a form we do
// not understand (a byte-order mark, a hand edit gone wrong): it is moved aside
// before a write replaces it, so nothing the user wrote is lost. Returns where
// it went; none when there was no such file. A failed move throws.
std::optional<std::filesystem::path> keep_unreadable_file(const std::filesystem::path& path) {
  struct stat st {};
  // A symbolic link, directory or device is left in place, and so is the case of no file at all;
  // only a regular file is ever moved.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // A file that reads well stays, which lets write_preferences call this before each write.
  if (read_preferences_file(path)) return std::nullopt;
  const auto kept = unreadable_copy_path(path);
  if (::rename(path.c_str(), kept.c_str()) != 0) {
    // errno is saved first, because the logging below may change it before the exception is built.
    const int err = errno;
    logging::error(log_target::kPreferences, "could not keep the unreadable preferences file {} as {}: {}", path.string(),
                   kept.string(), std::strerror(err));
    throw CommandFailure(io_error(err));
  }
  logging::warn(log_target::kPreferences, "preferences file {} could not be read; kept it as {}", path.string(), kept.string());
  return kept;
}

// The members of `file` that `out` lacks are added after its own, in the
// file's order, here and in the nested records, so that settings this version
// does not know (a newer version's) survive its writes.
void keep_unknown_members(json::object& out, const json::object& file) {
  // Only these records are merged member by member. "custom_columns" is left out on purpose of the
  // result: a column the user removed would otherwise come back from the file at the next write.
  static constexpr std::string_view kRecords[] = {"terminal", "linux", "update", "logViewer", "experimental"};
  for (const auto& kv : file) {
    auto* mine = out.if_contains(kv.key());
    if (!mine) {
      // With "theme" on both sides the new value stays; a key found only in the file, say "extra",
      // is copied with all it holds.
      out.emplace(kv.key(), kv.value());
    } else if (mine->is_object() && kv.value().is_object() &&
               std::find(std::begin(kRecords), std::end(kRecords), std::string_view(kv.key())) != std::end(kRecords)) {
      keep_unknown_members(mine->get_object(), kv.value().get_object());
    } else if (kv.key() == "kubeconfigs" && mine->is_array() && kv.value().is_array()) {
      // A location keeps the unknown members of the file's entry with its path.
      for (auto& entry : mine->get_array()) {
        for (const auto& old : kv.value().get_array()) {
          // Entries are matched by path and not by position, so reordering the list keeps each
          // one's extras. An entry no longer in the new list is not brought back.
          if (old.is_object() && entry.is_object() && old.get_object().if_contains("path") &&
              *old.get_object().if_contains("path") == entry.get_object().at("path")) {
            keep_unknown_members(entry.get_object(), old.get_object());
            break;
          }
        }
      }
    }
  }
}

// What an unreadable file at start came to, per preferences path.
struct UnreadableAtStart {
  std::string reason;
  // Where the file lies now: its new name, or the original path when it was not moved.
  std::filesystem::path kept;
};
// Guards at_start, which the start check fills and cmd_get_preferences_file_info reads.
std::mutex at_start_lock;
std::map<std::filesystem::path, UnreadableAtStart> at_start;

}  // namespace

PreferencesContent read_preferences(const AppHandle& app) {
  // Missing and unreadable files are treated alike here, and neither is moved or created.
  if (auto p = read_preferences_file(preferences_path(app))) return std::move(*p);
  logging::debug(log_target::kPreferences, "failed to read preferences.json, using default preferences");
  return default_preferences();
}

void check_preferences_at_start(const AppHandle& app) {
  const auto path = preferences_path(app);
  auto read = read_file(path);
  std::lock_guard lk(at_start_lock);
  // An earlier finding for this path is dropped first, so a repeated check that finds the file
  // well leaves no outdated notice.
  at_start.erase(path);
  if (read.content || read.missing) return;
  // The original path is the starting value, so it stands whenever the move fails or does not
  // apply.
  UnreadableAtStart found{read.reason, path};
  try {
    if (auto kept = keep_unreadable_file(path)) found.kept = *kept;
  } catch (const CommandFailure&) {
    // Logged; the file stays where it is, and the notice names it there.
  }
  logging::warn(log_target::kPreferences, "preferences could not be read: {}; defaults are in use", found.reason);
  at_start.emplace(path, std::move(found));
}

bool write_preferences(AppHandle& app, const PreferencesContent& content) {
  // Writers take turns, so that the last write is the one left on disk.
  static std::mutex writers;
  const auto path = preferences_path(app);
  {
    std::lock_guard lk(writers);
    // This comes before the new text is made: if the move fails, the exception leaves here and the
    // unreadable file is not replaced.
    keep_unreadable_file(path);
    json::value out = preferences_to_json(content);
    // Read within the lock, so the merge sees the last writer's result. After a move there is no
    // file, `content` is empty and nothing is merged.
    auto current = read_file(path);
    if (current.content && current.value.is_object()) keep_unknown_members(out.get_object(), current.value.get_object());
    std::string text;
    // The merged value is written directly, since write_preferences_pretty takes a record and
    // would lose the added members.
    write_value(out, true, 0, text);
    if (int err = host::write_file_atomically(path, text, 0600)) throw CommandFailure(io_error(err));
  }
  // The lock is released by now and the file is in place, so a failed event is only logged and the
  // write still counts as done.
  try {
    app.emit_all("tessaryn:preferences", nullptr);
  } catch (const std::exception& e) {
    logging::debug(log_target::kPreferences, "could not emit tessaryn:preferences: {}", e.what());
  }
  return true;
}

std::string field_manager(const AppHandle& app) {
  auto prefs = read_preferences(app);
  // Trimming comes before the test, so a name of blanks alone also falls back to the fixed one; a
  // longer name is cut to 40 characters.
  auto name = trim_unicode(prefs.experimental.fieldManager);
  if (name.empty()) return "tessaryn";
  return std::string(utf8_first_chars(name, 40));
}

ProxySetting proxy_setting(const AppHandle& app) {
  auto proxy = read_preferences(app).proxy;
  // Manual without a URL names no proxy to use, so the default-built setting, System, is returned
  // instead.
  if (proxy.kind == ProxySetting::Kind::Manual && proxy.url.empty()) return {};
  return proxy;
}

void cmd_get_preferences(Invoke& inv) { inv.resolver.resolve(preferences_to_json(read_preferences(*inv.app))); }

void cmd_update_preferences(Invoke& inv) {
  auto value = arg<json::value>(inv, "content");
  auto read = preferences_from_value(value);
  // The content is checked before the write, so a refused record leaves the file as it was and the
  // reason is tied to the argument.
  if (auto* reason = std::get_if<std::string>(&read)) args_detail::fail(inv, "content", *reason);
  write_preferences(*inv.app, std::get<PreferencesContent>(read));
  inv.resolver.resolve(true);
}

void cmd_get_preferences_file_info(Invoke& inv) {
  const auto path = preferences_path(*inv.app);
  std::string content;
  auto file = host::read_regular_file(path, kPreferencesLimit);
  // The raw text is shown rather than the record, so even a file that does not parse can be
  // displayed. Invalid bytes are replaced, as the answer has to be valid text.
  if (file.ok()) content = utf8_lossy(file.data);
  else if (file.error == ENOENT) content = write_preferences_pretty(default_preferences());
  else throw CommandFailure(io_error(file.error));
  json::object info;
  info["path"] = utf8_lossy(path.string());
  info["content"] = std::move(content);
  // Held until the answer is given, because the iterator points into the shared map.
  std::lock_guard lk(at_start_lock);
  if (auto it = at_start.find(path); it != at_start.end())
    info["unreadable"] = json::object{{"reason", it->second.reason}, {"kept", utf8_lossy(it->second.kept.string())}};
  inv.resolver.resolve(std::move(info));
}

}  // namespace tessaryn
