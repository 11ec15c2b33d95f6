#pragma once
// Kubeconfig locations: the default source (TESSARYNCONFIG, else KUBECONFIG,
// else ~/.kube/config) and the files and directories the user added in the
// preferences, each read into its kubeconfig documents or the text of its
// first failure. The kubeconfig files themselves are never written.
#include <boost/asio/awaitable.hpp>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "command/invoke.hpp"
#include "platform/kube/kubeconfig.hpp"

namespace tessaryn {

struct LocationSource {
  enum class Kind { EnvironmentVariable, File, Dir };
  Kind kind = Kind::File;
  std::string variable;          // EnvironmentVariable: the variable's name
  std::filesystem::path path;    // File, Dir
};

struct ConfigLocation {
  LocationSource source;
  std::vector<std::filesystem::path> files;
  // The documents (one per file that could be read, or one merged document),
  // or the first failure when no file could be read.
  std::variant<std::vector<kube::Kubeconfig>, std::string> configs;
  // The failures of the files left out of the documents ("{path}: {error}"),
  // when others could be read.
  std::vector<std::string> file_errors;
  bool is_default = false;

  // nullptr when the location holds an error.
  const std::vector<kube::Kubeconfig>* documents() const {
    return std::get_if<std::vector<kube::Kubeconfig>>(&configs);
  }
};

// What the default source and the custom paths are taken from.
struct LocationInputs {
  std::optional<std::string> tessarynconfig;  // set and valid UTF-8
  std::optional<std::string> kubeconfig;      // set and valid UTF-8
  std::optional<std::filesystem::path> home;  // the user's home directory when known
  bool merge = false;
  std::vector<std::string> custom_paths;      // the preferences' kubeconfigs, in order
};

// The inputs from the environment and the preferences.
LocationInputs location_inputs(const AppHandle& app);

std::vector<ConfigLocation> load_config_locations(const LocationInputs& inputs);
std::vector<ConfigLocation> load_config_locations(const AppHandle& app);

ConfigLocation load_env_location(const std::string& variable, const std::string& value, bool merge);
ConfigLocation load_file_location(const std::filesystem::path& path, bool is_default);
ConfigLocation load_custom_location(const std::filesystem::path& path, bool merge);
ConfigLocation load_kubeconfig_source(LocationSource source, std::vector<std::filesystem::path> files,
                                      bool is_default, bool merge);

// The kubeconfig files among a directory's entries, in the order given.
std::vector<std::filesystem::path> kubeconfig_dir_files(const std::vector<std::filesystem::path>& entries);

// Thrown when a location holds a path that is not valid UTF-8.
class LocationJsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The JSON form shown to the UI; secret values of the documents are masked.
// The failures of files left out follow "configs" as "errors" when there are any.
json::value serialize_config_location(const ConfigLocation& location);

// A path as text, invalid bytes replaced.
std::string path_text(const std::filesystem::path& path);

boost::asio::awaitable<void> cmd_list_all_locations(Invoke inv);
boost::asio::awaitable<void> cmd_get_location(Invoke inv);
boost::asio::awaitable<void> cmd_save_locations(Invoke inv);

}  // namespace tessaryn
