/*
 * Turns the environment, the home directory and the preferences into kubeconfig locations, and
 * serves the commands that list, probe and save them. location_inputs gathers the raw settings,
 * load_config_locations picks at most one default source and appends the custom paths, and the
 * loaders for each kind of source reduce it to a file list that load_kubeconfig_source reads. Read
 * and merge failures travel as text inside the ConfigLocation, so one broken source does not hide
 * the others. LocationJsonError arises only while JSON is built, and the listing commands turn it
 * into a rejection. No loaded location is kept here; every load goes back to the disk.
 */
#include "k8s/config_location.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "base/failure.hpp"
#include "base/log_target.hpp"
#include "base/logging.hpp"
#include "base/text.hpp"
#include "command/args.hpp"
#include "command/command_error.hpp"
#include "platform/host/dirs.hpp"
#include "platform/process/environment.hpp"
#include "preferences.hpp"
#include "state/reset.hpp"

namespace tessaryn {

namespace fs = std::filesystem;

namespace {

// A value that is not valid UTF-8 counts as unset, so the choice of the default source moves on to
// the next candidate.
std::optional<std::string> utf8_env(const char* name) {
  auto v = process::environment_variable(name);
  if (!v || !is_valid_utf8(*v)) return std::nullopt;
  return v;
}

// A line that looks like YAML: trimmed, not empty, not a comment, and holding
// a ':' or beginning with '-'.
bool yaml_like(std::string_view line) {
  // Trimming comes first so that an indented comment such as "  # a: b" is still seen as a comment
  // despite its ':'.
  auto t = trim_unicode(line);
  if (t.empty() || t.front() == '#') return false;
  return t.find(':') != std::string_view::npos || t.front() == '-';
}

// Reads the file line by line until a line looks like YAML. Lines that are not
// valid UTF-8 are passed over; any other read failure ends the check. The file
// is opened without blocking and must still be a regular file once open (it may
// have been replaced since the listing); no more than a kubeconfig's bound is read.
bool has_yaml_line(const fs::path& path) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path has become a FIFO, and
  // O_NOCTTY keeps a terminal device from becoming the controlling terminal.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  // The check is made on the open descriptor, not on the path, so replacing the file after this
  // point cannot change what is read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // Bytes that may still be read. At 0 the next read asks for 0 bytes and returns 0, so the loop
  // ends just as it does at the end of the file.
  std::size_t left = kube::kKubeconfigFileLimit;
  std::string line;
  char buf[8192];
  // Tests the collected line and empties it either way, so the next line starts from nothing. The
  // '\r' of a CRLF ending is not part of the line.
  auto check = [&]() {
    std::string_view l = line;
    if (l.ends_with('\r')) l.remove_suffix(1);
    bool yes = is_valid_utf8(l) && yaml_like(l);
    line.clear();
    return yes;
  };
  bool found = false;
  for (;;) {
    ssize_t n = ::read(fd, buf, std::min(sizeof buf, left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A last line without a newline is tested at the end of the file. After a read error the
      // partial line is dropped and the file does not qualify.
      if (n == 0 && !line.empty()) found = check();
      break;
    }
    left -= static_cast<std::size_t>(n);
    // The line outlives the buffer: one that begins in one 8192-byte read and ends in the next is
    // joined before it is tested.
    for (ssize_t i = 0; i < n && !found; ++i) {
      if (buf[i] == '\n') found = check();
      else line += buf[i];
    }
    if (found) break;
  }
  ::close(fd);
  return found;
}

// Accepts "config", "config." and "prod.yaml"; rejects hidden files, "prod.json" and
// "prod.yaml.bak", because only the part after the last dot counts. The comparison is
// case-sensitive, so "prod.YAML" is rejected too.
bool kubeconfig_name(const std::string& name) {
  if (name.empty() || name.front() == '.') return false;
  auto dot = name.rfind('.');
  if (dot == std::string::npos) return true;
  std::string_view ext = std::string_view(name).substr(dot + 1);
  return ext.empty() || ext == "yaml" || ext == "yml" || ext == "conf";
}

// Puts the error text in configs, so documents() gives nullptr. is_default stays false and
// file_errors stays empty.
ConfigLocation failed_location(LocationSource source, std::vector<fs::path> files, std::string error) {
  ConfigLocation loc;
  loc.source = std::move(source);
  loc.files = std::move(files);
  loc.configs = std::move(error);
  return loc;
}

LocationSource file_source(const fs::path& p) { return {LocationSource::Kind::File, {}, p}; }
LocationSource dir_source(const fs::path& p) { return {LocationSource::Kind::Dir, {}, p}; }

// Throws instead of replacing bad bytes as path_text does: a replaced path would no longer name
// the same file when it is sent back.
json::value path_json(const fs::path& p) {
  if (!is_valid_utf8(p.native())) throw LocationJsonError("path contains invalid UTF-8 characters");
  return json::value(p.native());
}

void reject_location_json(const Invoke& inv, const LocationJsonError& e) { inv.resolver.reject_text(e.what()); }

}  // namespace

std::string path_text(const fs::path& path) { return utf8_lossy(path.native()); }

LocationInputs location_inputs(const AppHandle& app) {
  auto prefs = read_preferences(app);
  LocationInputs in;
  in.tessarynconfig = utf8_env("TESSARYNCONFIG");
  in.kubeconfig = utf8_env("KUBECONFIG");
  in.home = host::known_home_dir();
  in.merge = prefs.merge_kubeconfigs;
  // Preferences without a list simply add no custom paths.
  if (prefs.kubeconfigs)
    for (const auto& k : *prefs.kubeconfigs) in.custom_paths.push_back(k.path);
  return in;
}

// The default is chosen by which setting is present, not by whether its files can be read: a
// TESSARYNCONFIG that names a missing file does not fall back to KUBECONFIG. It goes in ahead of
// the custom paths, and resolve_context takes the first match, so it wins when two locations hold
// a context of the same name.
std::vector<ConfigLocation> load_config_locations(const LocationInputs& in) {
  logging::info(log_target::kConfigLocation, "Loading kubeconfig locations (merge_kubeconfigs={})", in.merge);
  std::vector<ConfigLocation> out;
  if (in.tessarynconfig) {
    logging::info(log_target::kConfigLocation, "Using kubeconfig from TESSARYNCONFIG");
    out.push_back(load_env_location("TESSARYNCONFIG", *in.tessarynconfig, in.merge));
  } else if (in.kubeconfig) {
    logging::info(log_target::kConfigLocation, "Using kubeconfig from KUBECONFIG");
    out.push_back(load_env_location("KUBECONFIG", *in.kubeconfig, in.merge));
  } else if (in.home) {
    fs::path def = *in.home / ".kube" / "config";
    logging::info(log_target::kConfigLocation, "Using default kubeconfig path '{}'", path_text(def));
    out.push_back(load_file_location(def, true));
  }
  for (const auto& p : in.custom_paths) {
    logging::info(log_target::kConfigLocation, "Loading custom kubeconfig location '{}'", p);
    out.push_back(load_custom_location(p, in.merge));
  }
  logging::info(log_target::kConfigLocation, "Loaded {} kubeconfig location(s)", out.size());
  return out;
}

std::vector<ConfigLocation> load_config_locations(const AppHandle& app) {
  return load_config_locations(location_inputs(app));
}

// Splits at each ':' and skips empty parts: "/a::/b" gives "/a" and "/b". The last part ends at
// value.size(), which moves start one past it and ends the loop. Existence is not checked here; a
// missing file shows up later as a read error.
ConfigLocation load_env_location(const std::string& variable, const std::string& value, bool merge) {
  std::vector<fs::path> files;
  size_t start = 0;
  while (start <= value.size()) {
    size_t end = value.find(':', start);
    if (end == std::string::npos) end = value.size();
    if (end > start) files.emplace_back(value.substr(start, end - start));
    start = end + 1;
  }
  return load_kubeconfig_source({LocationSource::Kind::EnvironmentVariable, variable, {}}, std::move(files), true, merge);
}

// A missing file gives an empty file list, hence a location with no documents and no error. That
// is the normal result for a user without ~/.kube/config. With at most one file there is nothing
// to merge.
ConfigLocation load_file_location(const fs::path& path, bool is_default) {
  std::vector<fs::path> files;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) files.push_back(path);
  return load_kubeconfig_source(file_source(path), std::move(files), is_default, false);
}

ConfigLocation load_custom_location(const fs::path& path, bool merge) {
  struct stat st {};
  // stat follows links, so a link to a file or directory is handled as its target. Unlike the
  // default path, a custom path that is missing is an error, because the user named it.
  if (::stat(path.c_str(), &st) != 0) {
    logging::warn(log_target::kConfigLocation, "Configured custom kubeconfig path does not exist: '{}'", path_text(path));
    return failed_location(file_source(path), {path}, "not found");
  }
  if (S_ISREG(st.st_mode)) return load_file_location(path, false);
  if (!S_ISDIR(st.st_mode)) return failed_location(file_source(path), {path}, "invalid path, must be a dir or file");

  std::error_code ec;
  // The error_code overload reports an unreadable directory as a failed location instead of
  // throwing.
  fs::directory_iterator it(path, ec);
  if (ec) {
    std::string system = make_os_failure(ec.value())->message;
    logging::warn(log_target::kConfigLocation, "Failed to read kubeconfig directory '{}': {}", path_text(path), system);
    return failed_location(dir_source(path), {},
                           fmt::format("failed to read kubeconfig from {}: {}", kube::quoted_path(path), system));
  }
  std::vector<fs::path> entries;
  // A listing that fails partway keeps the entries gathered so far.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    entries.push_back(it->path());
  }
  auto files = kubeconfig_dir_files(entries);
  // Directory iteration has no defined order. Sorting fixes the order in which documents are read,
  // merged and searched.
  std::sort(files.begin(), files.end());
  logging::debug(log_target::kConfigLocation, "Resolved kubeconfig directory '{}' into {} sorted file(s): {}", path_text(path),
                 files.size(), kube::debug_list(files));
  return load_kubeconfig_source(dir_source(path), std::move(files), false, merge);
}

// The cheap tests run first; only a regular file with a fitting name is opened for the content
// check.
std::vector<fs::path> kubeconfig_dir_files(const std::vector<fs::path>& entries) {
  std::vector<fs::path> out;
  for (const auto& e : entries) {
    struct stat st {};
    if (::stat(e.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (!kubeconfig_name(e.filename().string())) continue;
    if (has_yaml_line(e)) out.push_back(e);
  }
  return out;
}

// Ends in one of three forms: documents (possibly none), documents plus file_errors for the files
// left out, or a single error text. Every file-based loader finishes here, so the rules for
// partial failure live in this one place.
ConfigLocation load_kubeconfig_source(LocationSource source, std::vector<fs::path> files, bool is_default,
                                      bool merge) {
  logging::debug(log_target::kConfigLocation, "Loading kubeconfig source (default: {}, merge: {}) with {} file(s)", is_default, merge,
                 files.size());
  ConfigLocation loc;
  loc.source = std::move(source);
  loc.is_default = is_default;
  loc.files = std::move(files);
  if (loc.files.empty()) {
    logging::debug(log_target::kConfigLocation, "Kubeconfig source has no files");
    // No files is a success with zero documents, not an error.
    loc.configs = std::vector<kube::Kubeconfig>{};
    return loc;
  }
  // A file that cannot be read (missing, a FIFO, a device, too large, not a
  // kubeconfig) is left out and reported; the other files still count.
  std::vector<kube::Kubeconfig> docs;
  for (const auto& f : loc.files) {
    auto read = kube::read_kubeconfig_file(f);
    if (auto* err = std::get_if<kube::KubeconfigError>(&read)) {
      logging::warn(log_target::kConfigLocation, "Failed to read kubeconfig file '{}': {}", path_text(f), err->message);
      loc.file_errors.push_back(fmt::format("{}: {}", path_text(f), err->message));
      continue;
    }
    docs.push_back(std::move(std::get<kube::Kubeconfig>(read)));
  }
  if (docs.empty()) {
    // files was not empty and no document was read, so each file has added an error and front()
    // exists. The first becomes the location's error, and the list is cleared because it is meant
    // for locations where other files could be read.
    loc.configs = std::move(loc.file_errors.front());
    loc.file_errors.clear();
    return loc;
  }
  logging::debug(log_target::kConfigLocation, "Successfully read {} kubeconfig document(s)", docs.size());
  if (!merge) {
    loc.configs = std::move(docs);
    return loc;
  }
  kube::Kubeconfig merged;
  for (auto& d : docs) {
    // Documents are merged in file order. One failed merge turns the whole location into an error,
    // even though each file was readable by itself.
    if (auto err = kube::merge_kubeconfig(merged, std::move(d))) {
      logging::warn(log_target::kConfigLocation, "Failed to merge kubeconfig documents: {}", err->message);
      loc.configs = err->message;
      return loc;
    }
  }
  logging::debug(log_target::kConfigLocation, "Merged kubeconfig documents into a single logical config");
  loc.configs = std::vector<kube::Kubeconfig>{std::move(merged)};
  return loc;
}

// configs takes the form {"Ok": [...]} or {"Err": "text"}. Throws LocationJsonError when the
// source path or one of the files is not valid UTF-8.
json::value serialize_config_location(const ConfigLocation& loc) {
  json::object o;
  switch (loc.source.kind) {
    case LocationSource::Kind::EnvironmentVariable: o["source"] = json::object{{"EnvironmentVariable", loc.source.variable}}; break;
    case LocationSource::Kind::File: o["source"] = json::object{{"File", path_json(loc.source.path)}}; break;
    case LocationSource::Kind::Dir: o["source"] = json::object{{"Dir", path_json(loc.source.path)}}; break;
  }
  json::array files;
  for (const auto& f : loc.files) files.push_back(path_json(f));
  o["files"] = std::move(files);
  if (const auto* docs = loc.documents()) {
    json::array list;
    for (const auto& d : *docs) list.push_back(kube::kubeconfig_to_json(d, kube::Secrets::Masked));
    o["configs"] = json::object{{"Ok", std::move(list)}};
  } else {
    o["configs"] = json::object{{"Err", std::get<std::string>(loc.configs)}};
  }
  if (!loc.file_errors.empty()) {
    json::array errors;
    for (const auto& e : loc.file_errors) errors.emplace_back(e);
    o["errors"] = std::move(errors);
  }
  o["is_default"] = loc.is_default;
  return o;
}

// Loads afresh and leaves the list held in the application state alone. The array is completed
// before it is resolved, so one path that cannot be expressed rejects the whole reply rather than
// shortening it.
boost::asio::awaitable<void> cmd_list_all_locations(Invoke inv) {
  auto locations = load_config_locations(*inv.app);
  try {
    json::array out;
    for (const auto& l : locations) out.push_back(serialize_config_location(l));
    inv.resolver.resolve(std::move(out));
  } catch (const LocationJsonError& e) {
    reject_location_json(inv, e);
  }
  co_return;
}

// Loads one path whether or not it is in the preferences, using the saved merge setting. A missing
// path still resolves, with the failure inside "configs".
boost::asio::awaitable<void> cmd_get_location(Invoke inv) {
  auto path = arg<std::string>(inv, "path");
  bool merge = read_preferences(*inv.app).merge_kubeconfigs;
  auto location = load_custom_location(path, merge);
  try {
    inv.resolver.resolve(serialize_config_location(location));
  } catch (const LocationJsonError& e) {
    reject_location_json(inv, e);
  }
  co_return;
}

boost::asio::awaitable<void> cmd_save_locations(Invoke inv) {
  auto paths = arg<std::vector<std::string>>(inv, "paths");
  auto& app = *inv.app;
  if (!app.state) {
    inv.resolver.reject_text("state not managed");
    co_return;
  }
  // The current preferences are read first so that replacing the list leaves the other settings as
  // they were.
  auto prefs = read_preferences(app);
  std::vector<KubeconfigSettings> list;
  for (auto& p : paths) list.push_back({std::move(p)});
  prefs.kubeconfigs = std::move(list);
  write_preferences(app, prefs);
  // The reset comes after the write, so a load that follows it sees the new list.
  co_await reset_app_state(*app.state);
  // The event is best effort: the paths are already saved, so a failure to emit must not turn the
  // reply into an error.
  try {
    app.emit_all("tessaryn:reset", nullptr);
  } catch (const std::exception&) {
  }
  inv.resolver.resolve(true);
}

}  // namespace tessaryn
