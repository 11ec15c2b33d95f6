#pragma once
// The user's preferences: the record, its strict JSON reader and its two
// layouts, the file "preferences.json" in the configuration directory, and the
// three commands around it. The preferences are never cached: every reader
// reads the file again.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "command/invoke.hpp"

namespace tessaryn {

struct ProxySetting {
  enum class Kind { System, Manual, Disabled };
  Kind kind = Kind::System;
  std::string url;  // Manual only
  bool operator==(const ProxySetting&) const = default;
};

struct TerminalProgram {
  enum class Kind { Automatic, External, InApp };
  Kind kind = Kind::Automatic;
  std::string name;  // External only
  bool operator==(const TerminalProgram&) const = default;
};

enum class InitialView { WorkloadOverview, Deployments, Pods };
enum class StartupBehaviour { PreviousContext, ContextSelector };

struct ImageSettings {
  std::string image;
  bool operator==(const ImageSettings&) const = default;
};

struct TerminalSettings {
  ImageSettings linux;
  TerminalProgram program;
  bool operator==(const TerminalSettings&) const = default;
};

struct KubeconfigSettings {
  std::string path;
  bool operator==(const KubeconfigSettings&) const = default;
};

struct UpdateSettings {
  std::uint32_t snoozeDuration = 3;
  bool operator==(const UpdateSettings&) const = default;
};

struct LogViewerSettings {
  std::uint32_t fontSize = 12;
  std::string fontFamily = "JetBrains Mono";
  bool operator==(const LogViewerSettings&) const = default;
};

struct ExperimentalSettings {
  std::string fieldManager;
  bool operator==(const ExperimentalSettings&) const = default;
};

struct PreferencesContent {
  ProxySetting proxy;
  TerminalSettings terminal;
  bool merge_kubeconfigs = false;
  std::optional<std::vector<KubeconfigSettings>> kubeconfigs;
  json::object custom_columns;
  std::string theme;  // "auto" when a readable record lacks the key
  InitialView initialView = InitialView::WorkloadOverview;
  StartupBehaviour startupBehaviour = StartupBehaviour::PreviousContext;
  UpdateSettings update;
  LogViewerSettings logViewer;
  ExperimentalSettings experimental;
  bool operator==(const PreferencesContent&) const = default;
};

// A record or the reason it could not be read.
using PreferencesRead = std::variant<PreferencesContent, std::string>;

// Reads one JSON text (a single object followed by nothing but JSON white space).
PreferencesRead preferences_from_text(std::string_view text);
// Reads an already parsed value under the same rules.
PreferencesRead preferences_from_value(const json::value& value);

// The record in its declared member order.
json::value preferences_to_json(const PreferencesContent& content);
std::string write_preferences_pretty(const PreferencesContent& content);
std::string write_preferences_compact(const PreferencesContent& content);

// The record that stands in for an unreadable file.
PreferencesContent default_preferences();

std::filesystem::path preferences_path(const AppHandle& app);
PreferencesContent read_preferences(const AppHandle& app);
// Replaces the file whole and emits "tessaryn:preferences"; throws CommandFailure.
// Members of the file that the record does not know are written again.
bool write_preferences(AppHandle& app, const PreferencesContent& content);
// At start: a file that is there but cannot be read is moved aside at once,
// and get_preferences_file_info tells every window why and where it went
// ("unreadable": {"reason", "kept"}).
void check_preferences_at_start(const AppHandle& app);

std::string field_manager(const AppHandle& app);
ProxySetting proxy_setting(const AppHandle& app);

void cmd_get_preferences(Invoke& inv);
void cmd_update_preferences(Invoke& inv);
void cmd_get_preferences_file_info(Invoke& inv);

}  // namespace tessaryn
