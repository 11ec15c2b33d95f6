/*
 * Answers path commands with text worked out from the arguments, the environment and the data
 * directory, without opening or creating a file. resolve_directory, join, resolve and normalize
 * end in normal(), which folds dots textually and follows no links. The others take the path apart
 * once its trailing slashes are cut.
 */
#include "facilities/paths.hpp"

#include <fmt/format.h>

#include "facilities/args.hpp"

#include <cstdlib>
#include <stdexcept>

#include "platform/host/dirs.hpp"

namespace tessaryn::facilities {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> texts_arg(const json::object& args, std::string_view key) {
  const json::value* v = args.if_contains(key);
  if (!v || !v->is_array()) throw std::runtime_error(fmt::format("missing list argument {}", key));
  std::vector<std::string> out;
  for (const auto& e : v->get_array()) {
    if (!e.is_string()) throw std::runtime_error(fmt::format("argument {} holds a non-text entry", key));
    out.emplace_back(e.get_string());
  }
  return out;
}

// "/a/b/../c/" becomes "/a/c". The size test keeps "/" whole, and an empty path becomes ".".
std::string normal(const fs::path& p) {
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.ends_with('/')) s.pop_back();
  return s.empty() ? "." : s;
}

// A value that is empty or does not start with "/" is ignored in favour of the fallback.
fs::path env_dir(const char* var, const fs::path& fallback) {
  const char* v = std::getenv(var);
  return v && *v == '/' ? fs::path(v) : fallback;
}

std::string directory(std::string_view name, const fs::path& data_dir) {
  fs::path home = host::home_dir();
  if (name == "appData" || name == "appLocalData") return data_dir.string();
  if (name == "appConfig") return data_dir.string();
  if (name == "appLog") return (data_dir / "logs").string();
  // With XDG_CACHE_HOME=/c and a data directory /d/app this gives /c/app.
  if (name == "appCache") return (env_dir("XDG_CACHE_HOME", home / ".cache") / data_dir.filename()).string();
  if (name == "home") return home.string();
  if (name == "temp") return env_dir("TMPDIR", "/tmp").string();
  if (name == "download") return (home / "Downloads").string();
  if (name == "document") return (home / "Documents").string();
  if (name == "desktop") return (home / "Desktop").string();
  throw std::runtime_error(fmt::format("unknown directory {}", name));
}
}  // namespace

json::value run_path(std::string_view command, const json::object& args, const fs::path& data_dir) {
  if (command == "resolve_directory") {
    fs::path dir = directory(text_arg(args, "directory"), data_dir);
    const json::value* sub = args.if_contains("path");
    if (sub && sub->is_string()) dir /= std::string(sub->get_string());
    return json::string(normal(dir));
  }
  if (command == "join" || command == "resolve") {
    fs::path out = command == "resolve" ? fs::current_path() : fs::path();
    // An absolute part replaces what came before it: resolve in /w over "a", "/b", "c" gives
    // "/b/c".
    for (auto& part : texts_arg(args, "paths")) out /= part;
    return json::string(normal(out));
  }
  if (command == "normalize") return json::string(normal(text_arg(args, "path")));
  // std::filesystem sees an empty file name at the end of "/a/b/", so without the trimming dirname
  // would give "/a/b" and basename nothing.
  std::string path = text_arg(args, "path");
  while (path.size() > 1 && path.ends_with('/')) path.pop_back();
  fs::path p(path);
  if (command == "is_absolute") return p.is_absolute();
  if (command == "dirname") {
    std::string parent = p.parent_path().string();
    return json::string(parent.empty() ? "." : parent);
  }
  if (command == "basename") {
    std::string base = p.filename().string();
    const json::value* ext = args.if_contains("ext");
    // With ext ".txt", "a.txt" becomes "a", but ".txt" stays whole because the result may not be
    // empty.
    if (ext && ext->is_string() && base.ends_with(std::string_view(ext->get_string())) &&
        base.size() > ext->get_string().size())
      base.resize(base.size() - ext->get_string().size());
    return json::string(base);
  }
  if (command == "extname") {
    std::string ext = p.extension().string();
    // ".bashrc" has no extension by the rules of std::filesystem and is refused; "a.tar.gz" gives
    // "gz".
    if (ext.empty()) throw std::runtime_error(fmt::format("{} has no extension", path));
    return json::string(ext.substr(1));
  }
  return nullptr;
}

}  // namespace tessaryn::facilities
