#pragma once
// kubectl, a real client, run against a fake with the fake's kubeconfig.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process/process.hpp"

namespace tessaryn::testing {

inline constexpr const char* kubectl_path = "/usr/bin/kubectl";

// The options of one kubectl run: the kubeconfig, a private HOME (for its
// caches) and no proxies.
process::SpawnOptions kubectl_options(const std::string& kubeconfig, const std::filesystem::path& home,
                                      std::vector<std::string> args);
// Runs kubectl to its end, within a minute.
process::Output run_kubectl(const std::string& kubeconfig, const std::filesystem::path& home,
                            std::vector<std::string> args);

}  // namespace tessaryn::testing
