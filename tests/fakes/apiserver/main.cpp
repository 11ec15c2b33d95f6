// fake-apiserver --kubeconfig-out FILE [--port N]: serves until SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "fakes/apiserver/server.hpp"

int main(int argc, char** argv) {
  std::string kubeconfig_out;
  tessaryn::fakes::FakeOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--kubeconfig-out" && i + 1 < argc) {
      kubeconfig_out = argv[++i];
    } else if (a == "--port" && i + 1 < argc) {
      options.port = static_cast<std::uint16_t>(std::stoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: fake-apiserver --kubeconfig-out FILE [--port N]\n");
      return 2;
    }
  }
  if (kubeconfig_out.empty()) {
    std::fprintf(stderr, "usage: fake-apiserver --kubeconfig-out FILE [--port N]\n");
    return 2;
  }
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);  // the server's thread inherits the mask

  tessaryn::fakes::FakeApiServer server(options);
  try {
    server.start();
    server.write_kubeconfig(kubeconfig_out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fake-apiserver: %s\n", e.what());
    return 1;
  }
  std::printf("ready %s\n", server.url().c_str());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&set, &sig);
  server.stop();
  return 0;
}
