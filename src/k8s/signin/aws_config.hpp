#pragma once
// The AWS CLI configuration file, as far as single sign-on needs it.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tessaryn {

struct AwsConfig {
  std::map<std::string, std::map<std::string, std::string>> profiles;
  std::map<std::string, std::map<std::string, std::string>> sso_sessions;
};

struct AwsSsoSettings {
  std::string profile;  // the profile that holds the settings
  std::string start_url;
  std::optional<std::string> session;
  bool operator==(const AwsSsoSettings&) const = default;
};

AwsConfig parse_aws_config(std::string_view text);
// Follows source_profile until a profile with SSO settings; none on a cycle or a dead end.
std::optional<AwsSsoSettings> aws_sso_settings(const AwsConfig& config, const std::string& profile);
bool is_valid_aws_name(std::string_view name);

}  // namespace tessaryn
