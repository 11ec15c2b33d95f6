// fake-webservice [--port N]: serves until SIGTERM.
#include <csignal>
#include <cstdio>
#include <string>

#include "fakes/webservice/service.hpp"

int main(int argc, char** argv) {
  std::uint16_t port = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--port" && i + 1 < argc) {
      port = static_cast<std::uint16_t>(std::stoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: fake-webservice [--port N]\n");
      return 2;
    }
  }
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);  // the server's thread inherits the mask
  try {
    tessaryn::fakes::FakeWebService service(port);
    std::printf("ready %s\n", service.url().c_str());
    std::fflush(stdout);
    int sig = 0;
    sigwait(&set, &sig);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fake-webservice: %s\n", e.what());
    return 1;
  }
  return 0;
}
