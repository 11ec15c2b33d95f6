#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace tessaryn::host {

// HOME when set and not empty, else the home directory of the user's account record.
std::optional<std::filesystem::path> known_home_dir();
// known_home_dir(), or "/" when there is none.
std::filesystem::path home_dir();
// $XDG_CONFIG_HOME/{identifier} (default ~/.config/{identifier})
std::filesystem::path config_dir(const std::string& identifier);
// $XDG_DATA_HOME/{identifier}/logs (default ~/.local/share/{identifier}/logs)
std::filesystem::path log_dir(const std::string& identifier);

}  // namespace tessaryn::host
