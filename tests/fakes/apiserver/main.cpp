// fake-apiserver --kubeconfig-out FILE [--port N] [--context-prefix NAME] [--seed FILE]:
// serves until SIGTERM. README.md beside this file describes the control
// endpoint.
#include <csignal>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "base/json_read.hpp"
#include "fakes/apiserver/api.hpp"
#include "fakes/apiserver/server.hpp"

namespace {
constexpr const char* kUsage =
    "usage: fake-apiserver --kubeconfig-out FILE [--port N] [--context-prefix NAME] [--seed FILE]\n"
    "  --kubeconfig-out FILE   write a kubeconfig for the server to FILE\n"
    "  --port N                listen on 127.0.0.1:N (default: any free port)\n"
    "  --context-prefix NAME   name the cluster NAME and the contexts and users NAME-token,\n"
    "                          NAME-cert and NAME-basic (default: fake)\n"
    "  --seed FILE             load the cluster FILE describes (objects, Helm releases, logs)\n"
    "                          before serving\n"
    "Prints \"ready URL\" once it serves. The control endpoint under /_fake/ answers the\n"
    "token user only: objects, faults (optionally for one user), journal, watch, generate,\n"
    "churn, logs, metrics, portforward, access-review (see README.md beside the source).\n";

// Letters, digits, '.', '_' and '-', starting with a letter or digit: the
// prefix is written unquoted into the kubeconfig and used in user names.
bool plain_name(const std::string& s) {
  // The emptiness test must come before s[0] is judged. The casts matter because isalnum is
  // undefined for negative values, which a plain char above 127 may have. "a.b-1" passes and "-a"
  // does not.
  if (s.empty() || !std::isalnum(static_cast<unsigned char>(s[0]))) return false;
  for (unsigned char c : s)
    if (!std::isalnum(c) && c != '.' && c != '_' && c != '-') return false;
  return true;
}
bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // An empty file gives an empty text and true; only a failed open or a read error gives false.
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}
}  // namespace

int main(int argc, char** argv) {
  std::string kubeconfig_out;
  std::string seed;
  tessaryn::fakes::FakeOptions options;
  // An option that lacks its value fails the test of its own branch and falls through to the usage
  // error with exit code 2, as does a prefix that plain_name refuses. A repeated option keeps its
  // last value.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--kubeconfig-out" && i + 1 < argc) {
      kubeconfig_out = argv[++i];
    } else if (a == "--port" && i + 1 < argc) {
      options.port = static_cast<std::uint16_t>(std::stoi(argv[++i]));
    } else if (a == "--context-prefix" && i + 1 < argc && plain_name(argv[i + 1])) {
      options.context_prefix = argv[++i];
    } else if (a == "--seed" && i + 1 < argc) {
      seed = argv[++i];
    } else if (a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (kubeconfig_out.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // The signals are blocked before the server exists. One that arrives during start-up stays
  // pending until sigwait takes it, where its default action would end the process without
  // server.stop().
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);  // the server's thread inherits the mask

  tessaryn::fakes::FakeApiServer server(options);
  try {
    // The seed is loaded before the server starts, so the first request already finds its objects.
    // An unreadable file or an exception from parsing or loading ends the program with 1.
    if (!seed.empty()) {
      std::string text;
      if (!read_file(seed, text)) throw std::runtime_error("cannot read the seed " + seed);
      server.api().seed(tessaryn::read_json(text));
    }
    server.start();
    server.write_kubeconfig(kubeconfig_out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fake-apiserver: %s\n", e.what());
    return 1;
  }
  // This line comes after the kubeconfig is written, so a script that waits for it can use the
  // file at once.
  std::printf("ready %s\n", server.url().c_str());
  // Standard output is buffered in full when it is a pipe. Without the flush the line would stay
  // in the buffer while main blocks in sigwait, and the waiting script would hang.
  std::fflush(stdout);
  int sig = 0;
  sigwait(&set, &sig);
  server.stop();
  return 0;
}
