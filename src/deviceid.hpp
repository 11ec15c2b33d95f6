#pragma once
// The three texts that identify this installation to the maker's web service.
// Each is computed on first use and then kept for the life of the process.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaryn {

const std::string& device_id();
const std::string& device_name();
// The first call fixes the text; webview_version is the web-view engine's version.
const std::string& user_agent(std::string_view webview_version);

// The host UUID as text: upper-case hex digits in groups 8-4-4-4-12.
std::string host_uuid_text(const std::array<std::uint8_t, 16>& uuid);
// SHA-256 over the trimmed, lower-cased UUID text followed by the trimmed,
// lower-cased user name; 64 lower-case hex digits.
std::string compute_device_id(std::string_view uuid_text, std::string_view user_name);
std::string format_user_agent(std::string_view os_name, std::string_view os_version, std::string_view webview_version);

}  // namespace tessaryn
