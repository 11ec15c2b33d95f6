#pragma once
// The path facility: text operations on POSIX paths and the application's
// well-known directories.
#include <filesystem>
#include <string_view>

#include "base/json.hpp"

namespace tessaryn::facilities {

// The answer of one path command; null when the command is not one of them.
// Throws std::runtime_error with the refusal for bad arguments.
json::value run_path(std::string_view command, const json::object& args, const std::filesystem::path& data_dir);

}  // namespace tessaryn::facilities
