/*
 * Reads the text of an AWS configuration into maps of profiles and SSO sessions, then finds the
 * SSO settings that a profile leads to. Parsing never fails: lines it can't use are dropped, and
 * the lookup reports what is missing by returning nothing. The name check is separate and is not
 * applied by either step, so callers run it themselves.
 */
#include "k8s/signin/aws_config.hpp"

#include <set>

#include "base/text.hpp"

namespace tessaryn {

AwsConfig parse_aws_config(std::string_view text) {
  AwsConfig cfg;
  // Points at the map of the current section, and stays valid while others are added because
  // std::map doesn't move its nodes. It is null before the first header and in other section
  // types, whose keys are dropped. A repeated header continues the same map, later values winning.
  std::map<std::string, std::string>* section = nullptr;
  bool sub_block = false;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find('\n', i);
    if (j == std::string_view::npos) j = text.size();
    std::string_view raw = text.substr(i, j - i);
    i = j + 1;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    auto line = trim_ascii(raw);
    if (line.empty()) continue;
    if (line.front() == '[') {
      auto close = line.rfind(']');
      if (close != std::string_view::npos && close > 0) {
        auto name = trim_ascii(line.substr(1, close - 1));
        sub_block = false;
        section = nullptr;
        if (name == "default") section = &cfg.profiles["default"];
        else if (name.starts_with("profile ")) section = &cfg.profiles[std::string(trim_ascii(name.substr(8)))];
        else if (name.starts_with("sso-session ")) section = &cfg.sso_sessions[std::string(trim_ascii(name.substr(12)))];
        continue;
      }
    }
    if (line.front() == '#' || line.front() == ';') continue;
    // Nested settings must not land in the profile: after "s3 =" an indented "region = x" is
    // skipped. The test needs raw, since line has lost its indentation.
    if (sub_block && (raw.front() == ' ' || raw.front() == '\t')) continue;
    auto eq = line.find('=');
    if (eq == std::string_view::npos) {
      sub_block = false;
      continue;
    }
    auto key = trim_ascii(line.substr(0, eq));
    auto value = trim_ascii(line.substr(eq + 1));
    if (value.empty()) {
      sub_block = true;
      continue;
    }
    sub_block = false;
    if (section) (*section)[std::string(key)] = std::string(value);
  }
  return cfg;
}

std::optional<AwsSsoSettings> aws_sso_settings(const AwsConfig& config, const std::string& start) {
  std::set<std::string> visited;
  std::string name = start;
  for (;;) {
    // A name seen before means a cycle, such as a to b to a, and ends the walk.
    if (!visited.insert(name).second) return std::nullopt;
    auto it = config.profiles.find(name);
    if (it == config.profiles.end() || it->second.empty()) return std::nullopt;
    const auto& p = it->second;
    // A named session outranks a start URL in the same profile, and if that session or its URL is
    // missing the search stops without trying source_profile.
    if (auto s = p.find("sso_session"); s != p.end()) {
      auto sess = config.sso_sessions.find(s->second);
      if (sess == config.sso_sessions.end()) return std::nullopt;
      auto url = sess->second.find("sso_start_url");
      if (url == sess->second.end()) return std::nullopt;
      return AwsSsoSettings{name, url->second, s->second};
    }
    if (auto url = p.find("sso_start_url"); url != p.end()) return AwsSsoSettings{name, url->second, std::nullopt};
    auto src = p.find("source_profile");
    if (src == p.end()) return std::nullopt;
    name = src->second;
  }
}

bool is_valid_aws_name(std::string_view name) {
  // The name becomes a command-line argument after --profile, so a leading dash is refused.
  if (name.empty() || name.size() > 128 || name.front() == '-') return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              std::string_view("+-./:@_").find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

}  // namespace tessaryn
