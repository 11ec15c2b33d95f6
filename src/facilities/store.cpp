/*
 * Keeps JSON objects in memory, each tied to a file under the data directory and reached by a
 * numeric id. load reads the file and hands out the id, which the commands other than load and
 * get_store need. set, delete, clear and reset alter the object and then call changed(), which
 * writes at once or arms a timer; flush writes what is still pending. The stores and their mutex
 * sit in a shared block that timers hold weakly, and run holds the mutex through the whole
 * command, file access included.
 */
#include "facilities/store.hpp"

#include <fmt/format.h>

#include <boost/asio/steady_timer.hpp>

#include "base/json_read.hpp"
#include "base/log_target.hpp"
#include "base/logging.hpp"
#include "base/runtime.hpp"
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
  // After normalising, a relative path can keep ".." only at its front, so testing the first
  // element is enough: "a/../b.json" becomes "b.json" and passes, "a/../../x" becomes "../x" and
  // is refused.
  if (first == rel.end() || *first == ".." || rel == ".") return std::nullopt;
  if (rel.filename().empty()) return std::nullopt;  // names a directory
  return dir / rel;
}

namespace {

// Returns a reference, so the null for a missing key has to be static. A set without a value
// therefore stores null.
const json::value& value_arg(const json::object& args, std::string_view key) {
  static const json::value null;
  const json::value* v = args.if_contains(key);
  return v ? *v : null;
}

// The automatic-save delay of a load's options: a number of milliseconds.
std::optional<std::chrono::milliseconds> auto_save_of(const json::object& args) {
  const json::value* options = args.if_contains("options");
  const json::value* v = options && options->is_object() ? options->get_object().if_contains("autoSave") : nullptr;
  if (!v) return std::nullopt;
  double ms = v->is_int64() ? static_cast<double>(v->get_int64())
              : v->is_uint64() ? static_cast<double>(v->get_uint64())
              : v->is_double() ? v->get_double()
                               : -1;
  // Written as a negation so that NaN fails too. Without a delay, changed() writes at once.
  if (!(ms >= 0)) return std::nullopt;
  // The cap of 86,400,000 ms is one day and is applied before the cast, so a huge number cannot
  // overflow the integer.
  return std::chrono::milliseconds(static_cast<std::int64_t>(std::min(ms, 86'400'000.0)));
}
}  // namespace

StoreTimer runtime_store_timer() {
  return [](std::chrono::milliseconds delay, std::function<void()> fn) {
    auto timer = std::make_shared<boost::asio::steady_timer>(runtime_executor(), delay);
    // The handler holds the timer's own pointer. Without it the timer would be destroyed on return
    // and the wait cancelled.
    timer->async_wait([timer, fn = std::move(fn)](const boost::system::error_code& ec) {
      if (!ec) fn();
    });
  };
}

StoreRegistry::StoreRegistry(fs::path dir, StoreTimer timer) : dir_(std::move(dir)), timer_(std::move(timer)) {}

StoreRegistry::~StoreRegistry() { flush(); }

void StoreRegistry::flush() {
  std::lock_guard lk(shared_->m);
  for (auto& [rid, s] : shared_->stores) {
    if (!s.pending) continue;
    // Caught per store, so one failed write does not keep the others from being written, nor does
    // it escape from the destructor.
    try {
      write(s);
    } catch (const std::exception& e) {
      logging::warn(log_target::kStore, "{}", e.what());
    }
  }
}

// Under the lock. Without a delay the change is written at once (a failure
// is the caller's); with one, only the timer of the last change writes.
void StoreRegistry::changed(std::uint64_t rid, Store& s) {
  ++s.changes;
  // Set before the write, so a change whose write throws stays pending for a later flush.
  s.pending = true;
  if (!s.auto_save || !timer_) return write(s);
  // The timer remembers the number of its change. If change 5 comes before the timer of change 4
  // fires, that timer finds 5 and does nothing, and the timer of change 5 writes both.
  timer_(*s.auto_save, [weak = std::weak_ptr(shared_), rid, change = s.changes] { write_if_quiet(weak, rid, change); });
}

void StoreRegistry::write_if_quiet(const std::weak_ptr<Shared>& weak, std::uint64_t rid, std::uint64_t change) {
  auto shared = weak.lock();
  // The registry is gone; its destructor has already flushed.
  if (!shared) return;
  std::lock_guard lk(shared->m);
  auto it = shared->stores.find(rid);
  // pending is false when a save, flush or reload came first, so the file is not written again for
  // nothing.
  if (it == shared->stores.end() || it->second.changes != change || !it->second.pending) return;
  try {
    write(it->second);
  } catch (const std::exception& e) {
    logging::warn(log_target::kStore, "{}", e.what());
  }
}

void StoreRegistry::read(Store& s) {
  s.values.clear();
  s.pending = false;
  std::ifstream in(s.file, std::ios::binary);
  // A file that cannot be opened, such as one not created yet, reads as an empty store.
  if (!in) return;
  std::stringstream buf;
  buf << in.rdbuf();
  boost::system::error_code ec;
  json::value v = read_json(buf.str(), ec);
  if (ec || !v.is_object()) throw std::runtime_error(fmt::format("the store {} is not a JSON object", s.file.string()));
  s.values = std::move(v.get_object());
}

void StoreRegistry::write(Store& s) {
  // As the preferences: a fresh file synced and renamed over the old one, 0600
  // (the cache holds the user's contexts and views), in a private directory.
  if (int err = host::write_file_atomically(s.file, write_json(s.values), 0600))
    throw std::runtime_error(fmt::format("cannot write the store {}: {}", s.file.string(), std::strerror(err)));
  // Reached only after a successful write; a throw above leaves the mark set.
  s.pending = false;
}

// The JSON number may arrive as any of three kinds, so 3 and 3.0 both find store 3.
std::uint64_t StoreRegistry::rid_of(const json::object& args) const {
  const json::value* rid = args.if_contains("rid");
  std::uint64_t id = 0;
  if (rid && rid->is_uint64()) id = rid->get_uint64();
  else if (rid && rid->is_int64() && rid->get_int64() > 0) id = static_cast<std::uint64_t>(rid->get_int64());
  else if (rid && rid->is_double() && rid->get_double() >= 1) id = static_cast<std::uint64_t>(rid->get_double());
  auto it = shared_->stores.find(id);
  if (it == shared_->stores.end()) throw std::runtime_error("no store with this id is loaded");
  return id;
}

json::value StoreRegistry::run(std::string_view command, const json::object& args) {
  std::lock_guard lk(shared_->m);
  if (command == "load" || command == "get_store") {
    std::string name = text_arg(args, "path");
    auto file = store_file(dir_, name);
    if (!file) throw std::runtime_error(fmt::format("store path {} is outside the application data directory", name));
    // One file has one store: a second load gets the same id, and its options are not looked at.
    for (auto& [id, s] : shared_->stores)
      if (s.file == *file) return id;
    if (command == "get_store") return nullptr;
    Store s{*file, {}, auto_save_of(args)};
    read(s);
    // The id is taken after read, so a file that is not a JSON object throws without leaving a
    // store behind.
    std::uint64_t id = shared_->next_rid++;
    shared_->stores.emplace(id, std::move(s));
    return id;
  }
  const std::uint64_t rid = rid_of(args);
  Store& s = shared_->stores.at(rid);
  if (command == "get") {
    const json::value* v = s.values.if_contains(text_arg(args, "key"));
    // The second element tells a stored null from a missing key: [null, true] against [null,
    // false].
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
    // Drops changes not written yet; a timer still armed for them then finds nothing pending.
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
  // The object is already altered here. When the write happens at once and fails, the call is
  // refused but the change stays in memory.
  changed(rid, s);
  if (command == "delete") return existed;
  return nullptr;
}

}  // namespace tessaryn::facilities
