#pragma once
// The application configuration built into the executable.
#include <string>

namespace tessaryn {

struct AppContext {
  std::string product_name = "Tessaryn";
  std::string version = "1.21.6";
  std::string identifier = "dev.tessaryn.desktop";
  std::string package_name = "tessaryn";
};

AppContext app_context();

}  // namespace tessaryn
