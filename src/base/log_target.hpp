#pragma once
// The targets the modules name in their records. A module whose code spans
// several files names one target, so that a filter on it finds them all.
#include <string_view>

namespace tessaryn::log_target {

inline constexpr std::string_view kClient = "tessaryn::k8s::client";
inline constexpr std::string_view kConfigLocation = "tessaryn::k8s::config_location";
inline constexpr std::string_view kContext = "tessaryn::k8s::context";
inline constexpr std::string_view kDeeplink = "tessaryn::deeplink";
inline constexpr std::string_view kHelm = "tessaryn::k8s::helm";
inline constexpr std::string_view kLogStream = "tessaryn::k8s::log_stream";
inline constexpr std::string_view kPortForward = "tessaryn::k8s::portforward";
inline constexpr std::string_view kPreferences = "tessaryn::preferences";
inline constexpr std::string_view kSignin = "tessaryn::k8s::signin";
inline constexpr std::string_view kState = "tessaryn::state";
inline constexpr std::string_view kStore = "tessaryn::store";
inline constexpr std::string_view kUpdater = "tessaryn::updater";
inline constexpr std::string_view kWatch = "tessaryn::k8s::watch";
inline constexpr std::string_view kWebview = "tessaryn::webview";
inline constexpr std::string_view kWindow = "tessaryn::window";

}  // namespace tessaryn::log_target
