#pragma once
// Facts about the host that identify an installation.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tessaryn::host {

// The 16-byte machine UUID (/etc/machine-id, else /var/lib/dbus/machine-id).
std::optional<std::array<std::uint8_t, 16>> machine_uuid();
// The login name of the effective user; nothing when there is no record.
std::optional<std::string> effective_user_name();
// The host name; nothing when it cannot be read.
std::optional<std::string> host_name();

struct OsRelease {
  std::string name;     // "Debian"; "Linux" when the release file names none
  std::string version;  // "12"; empty when unknown
};
OsRelease os_release();
// Parses the text of an os-release file.
OsRelease parse_os_release(const std::string& text);

}  // namespace tessaryn::host
