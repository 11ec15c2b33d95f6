#pragma once
#include <filesystem>
#include <string>

namespace tessaryn::host {

std::filesystem::path home_dir();
// $XDG_CONFIG_HOME/{identifier} (default ~/.config/{identifier})
std::filesystem::path config_dir(const std::string& identifier);
// $XDG_DATA_HOME/{identifier}/logs (default ~/.local/share/{identifier}/logs)
std::filesystem::path log_dir(const std::string& identifier);

}  // namespace tessaryn::host
