#pragma once
// Which facility commands ("plugin:{facility}|{command}") a page may call: one
// capability bound to the window labels "main" and "main-*" on the
// application's own pages, and the scopes of the URL opener and shell open.
// The program's own commands are not facility commands and pass untouched.
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace tessaryn::webview {

struct FacilityGrant {
  std::string_view facility;
  std::span<const std::string_view> commands;
};

// The granted commands, facility by facility.
std::span<const FacilityGrant> facility_grants();
std::span<const std::string_view> granted_window_patterns();

// "*" matches any run of characters, everything else itself.
bool glob_match(std::string_view pattern, std::string_view text);

bool is_granted(std::string_view command);

// Empty when the call may run; else the refusal, which names the command.
std::string check_facility_call(std::string_view command, std::string_view window_label, bool own_page);

// The URL opener's scope: mailto:, tel:, http:// and https:// URLs.
bool opener_admits(std::string_view url);
// Shell open's scope: the whole target must match the pattern of the
// application configuration. Targets longer than kMaxShellOpenTarget are
// refused before matching; a pattern that does not compile admits nothing.
inline constexpr std::size_t kMaxShellOpenTarget = 64 * 1024;

class ShellOpenScope {
 public:
  explicit ShellOpenScope(const std::string& pattern);
  bool admits(std::string_view target) const;

 private:
  std::shared_ptr<const re2::RE2> re_;
};

}  // namespace tessaryn::webview
