/*
 * Turns a kubeconfig, a home directory and arguments into spawn options for kubectl, then runs
 * them under a 60-second limit and returns the output.
 */
#include "support/kubectl.hpp"

#include <gtest/gtest.h>

namespace tessaryn::testing {

process::SpawnOptions kubectl_options(const std::string& kubeconfig, const std::filesystem::path& home,
                                      std::vector<std::string> args) {
  process::SpawnOptions opts;
  opts.argv = {kubectl_path};
  opts.argv.insert(opts.argv.end(), args.begin(), args.end());
  opts.env_set = {{"KUBECONFIG", kubeconfig}, {"HOME", home.string()}};
  opts.env_remove = {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"};
  return opts;
}

process::Output run_kubectl(const std::string& kubeconfig, const std::filesystem::path& home,
                            std::vector<std::string> args) {
  process::Output out;
  // A failed run marks the test as failed but does not end it: the caller still gets out.
  EXPECT_EQ(process::run(kubectl_options(kubeconfig, home, std::move(args)), std::chrono::seconds(60), out), nullptr);
  return out;
}

}  // namespace tessaryn::testing
