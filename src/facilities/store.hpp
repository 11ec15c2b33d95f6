#pragma once
// The key-value store facility: JSON object files in the application data
// directory, loaded by name. A store loaded with an automatic-save delay is
// written once that long after its last change (changes in between make one
// write); one loaded without is written after every change. Whatever is not
// written yet is written by flush and when the registry goes.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace tessaryn::facilities {

// The file a store name stands for, kept inside dir: an absolute name or one
// that climbs out with ".." is refused (empty result).
std::optional<std::filesystem::path> store_file(const std::filesystem::path& dir, std::string_view name);

// Runs fn once after delay, on any thread.
using StoreTimer = std::function<void(std::chrono::milliseconds delay, std::function<void()> fn)>;
// A timer of the shared asynchronous runtime.
StoreTimer runtime_store_timer();

class StoreRegistry {
 public:
  explicit StoreRegistry(std::filesystem::path dir, StoreTimer timer = runtime_store_timer());
  ~StoreRegistry();
  StoreRegistry(const StoreRegistry&) = delete;
  StoreRegistry& operator=(const StoreRegistry&) = delete;

  // Runs one store command; throws std::runtime_error with the refusal.
  json::value run(std::string_view command, const json::object& args);
  // Writes every store that has changes not written yet (at quit).
  void flush();

 private:
  struct Store {
    std::filesystem::path file;
    json::object values;
    std::optional<std::chrono::milliseconds> auto_save;
    std::uint64_t changes = 0;  // counts changes, so that only the last one's timer writes
    bool pending = false;
  };
  struct Shared {
    std::mutex m;
    std::uint64_t next_rid = 1;
    std::map<std::uint64_t, Store> stores;
  };
  std::uint64_t rid_of(const json::object& args) const;  // of a loaded store
  void changed(std::uint64_t rid, Store& s);
  static void read(Store& s);
  static void write(Store& s);
  static void write_if_quiet(const std::weak_ptr<Shared>& shared, std::uint64_t rid, std::uint64_t change);

  std::filesystem::path dir_;
  StoreTimer timer_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace tessaryn::facilities
