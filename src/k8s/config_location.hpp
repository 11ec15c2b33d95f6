#pragma once
// Kubeconfig locations: where the application reads kubeconfig files from.
#include <string>
#include <vector>

namespace tessaryn {

struct ConfigLocation {
  std::string source;
  std::vector<std::string> files;
  bool is_default = false;
};

}  // namespace tessaryn
