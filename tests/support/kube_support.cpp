#include "support/kube_support.hpp"

#include <fmt/format.h>

#include <fstream>

#include "base/codec.hpp"
#include "k8s/config_location.hpp"

namespace tessaryn::testing {

namespace fs = std::filesystem;

std::string kubeconfig_yaml(const std::vector<KubeEntry>& clusters, const std::vector<KubeEntry>& users,
                            const std::vector<KubeContext>& contexts) {
  std::string y = "apiVersion: v1\nkind: Config\nclusters:\n";
  for (const auto& c : clusters) y += fmt::format("- name: {}\n  cluster:\n{}", c.name, c.body);
  y += "users:\n";
  for (const auto& u : users) y += fmt::format("- name: {}\n  user:\n{}", u.name, u.body.empty() ? "    {}\n" : u.body);
  y += "contexts:\n";
  for (const auto& c : contexts)
    y += fmt::format("- name: {}\n  context:\n    cluster: {}\n    user: {}\n", c.name, c.cluster, c.user);
  return y;
}

std::string fake_cluster_body(const std::string& url, const std::string& ca_pem) {
  return fmt::format("    server: {}\n    certificate-authority-data: {}\n", url, base64_encode(ca_pem));
}

std::string fake_cluster_body(const fakes::FakeApiServer& fake) { return fake_cluster_body(fake.url(), fake.ca().cert_pem()); }

fs::path write_script(const TempDir& dir, const std::string& name, const std::string& body) {
  auto p = dir.write(name, "#!/bin/sh\n" + body);
  fs::permissions(p, fs::perms::owner_all);
  return p;
}

fs::path recording_plugin(const TempDir& dir, const std::string& name, const fs::path& runs, const std::string& token,
                          const std::string& expiry, const std::string& api_version) {
  std::string status = fmt::format(R"("token":"{}")", token);
  if (!expiry.empty()) status += fmt::format(R"(,"expirationTimestamp":"{}")", expiry);
  return write_script(dir, name,
                      fmt::format("echo run >> '{0}'\n"
                                  "printf '%s' \"$KUBERNETES_EXEC_INFO\" > '{0}.info'\n"
                                  "env > '{0}.env'\n"
                                  "printf '%s' '{{\"kind\":\"ExecCredential\",\"apiVersion\":\"{1}\",\"status\":{{{2}}}}}'\n",
                                  runs.string(), api_version, status));
}

std::shared_ptr<TessarynState> state_with_kubeconfig(const fs::path& file) {
  auto state = make_state("", "", "tessaryn-test");
  state->config_locations.lock("could not lock config_locations")->push_back(load_file_location(file, true));
  return state;
}

std::size_t line_count(const fs::path& file) {
  std::ifstream in(file);
  std::size_t n = 0;
  std::string line;
  while (std::getline(in, line)) ++n;
  return n;
}

}  // namespace tessaryn::testing
