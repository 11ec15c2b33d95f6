#pragma once
// The key-value store facility: JSON object files in the application data
// directory, loaded by name and written back after every change.
#include <cstdint>
#include <filesystem>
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

class StoreRegistry {
 public:
  explicit StoreRegistry(std::filesystem::path dir) : dir_(std::move(dir)) {}

  // Runs one store command; throws std::runtime_error with the refusal.
  json::value run(std::string_view command, const json::object& args);

 private:
  struct Store {
    std::filesystem::path file;
    json::object values;
  };
  Store& by_rid(const json::object& args);
  static void read(Store& s);
  static void write(const Store& s);

  std::filesystem::path dir_;
  std::mutex m_;
  std::uint64_t next_rid_ = 1;
  std::map<std::uint64_t, Store> stores_;
};

}  // namespace tessaryn::facilities
