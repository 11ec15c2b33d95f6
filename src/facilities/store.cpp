#include "facilities/store.hpp"

#include <fmt/format.h>

#include "base/json_read.hpp"
#include "facilities/args.hpp"
#include "platform/host/files.hpp"

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tessaryn::facilities {

namespace fs = std::filesystem;

std::optional<fs::path> store_file(const fs::path& dir, std::string_view name) {
  fs::path rel = fs::path(std::string(name)).lexically_normal();
  if (name.empty() || rel.is_absolute() || rel.has_root_name() || rel.empty()) return std::nullopt;
  auto first = rel.begin();
  if (first == rel.end() || *first == ".." || rel == ".") return std::nullopt;
  if (rel.filename().empty()) return std::nullopt;  // names a directory
  return dir / rel;
}

namespace {

const json::value& value_arg(const json::object& args, std::string_view key) {
  static const json::value null;
  const json::value* v = args.if_contains(key);
  return v ? *v : null;
}
}  // namespace

void StoreRegistry::read(Store& s) {
  s.values.clear();
  std::ifstream in(s.file, std::ios::binary);
  if (!in) return;
  std::stringstream buf;
  buf << in.rdbuf();
  boost::system::error_code ec;
  json::value v = read_json(buf.str(), ec);
  if (ec || !v.is_object()) throw std::runtime_error(fmt::format("the store {} is not a JSON object", s.file.string()));
  s.values = std::move(v.get_object());
}

void StoreRegistry::write(const Store& s) {
  // As the preferences: a fresh file synced and renamed over the old one, 0600
  // (the cache holds the user's contexts and views), in a private directory.
  if (int err = host::write_file_atomically(s.file, write_json(s.values), 0600))
    throw std::runtime_error(fmt::format("cannot write the store {}: {}", s.file.string(), std::strerror(err)));
}

StoreRegistry::Store& StoreRegistry::by_rid(const json::object& args) {
  const json::value* rid = args.if_contains("rid");
  std::uint64_t id = 0;
  if (rid && rid->is_uint64()) id = rid->get_uint64();
  else if (rid && rid->is_int64() && rid->get_int64() > 0) id = static_cast<std::uint64_t>(rid->get_int64());
  else if (rid && rid->is_double() && rid->get_double() >= 1) id = static_cast<std::uint64_t>(rid->get_double());
  auto it = stores_.find(id);
  if (it == stores_.end()) throw std::runtime_error("no store with this id is loaded");
  return it->second;
}

json::value StoreRegistry::run(std::string_view command, const json::object& args) {
  std::lock_guard lk(m_);
  if (command == "load" || command == "get_store") {
    std::string name = text_arg(args, "path");
    auto file = store_file(dir_, name);
    if (!file) throw std::runtime_error(fmt::format("store path {} is outside the application data directory", name));
    for (auto& [id, s] : stores_)
      if (s.file == *file) return id;
    if (command == "get_store") return nullptr;
    Store s{*file, {}};
    read(s);
    std::uint64_t id = next_rid_++;
    stores_.emplace(id, std::move(s));
    return id;
  }
  Store& s = by_rid(args);
  if (command == "get") {
    const json::value* v = s.values.if_contains(text_arg(args, "key"));
    return json::array{v ? *v : json::value(), v != nullptr};
  }
  if (command == "has") return s.values.contains(text_arg(args, "key"));
  if (command == "keys" || command == "values" || command == "entries") {
    json::array out;
    for (auto& kv : s.values) {
      if (command == "keys") out.emplace_back(kv.key());
      else if (command == "values") out.push_back(kv.value());
      else out.push_back(json::array{kv.key(), kv.value()});
    }
    return out;
  }
  if (command == "length") return s.values.size();
  if (command == "reload") {
    read(s);
    return nullptr;
  }
  if (command == "save") {
    write(s);
    return nullptr;
  }
  bool existed = true;
  if (command == "set") s.values[text_arg(args, "key")] = value_arg(args, "value");
  else if (command == "delete") existed = s.values.erase(text_arg(args, "key")) > 0;
  else if (command == "clear" || command == "reset") s.values.clear();
  else throw std::runtime_error(fmt::format("unknown store command {}", command));
  write(s);
  if (command == "delete") return existed;
  return nullptr;
}

}  // namespace tessaryn::facilities
