#pragma once
// FakeApiServer: an API server for tests, over HTTPS with its own test CA (or
// plain HTTP), run on its own thread. Tests use it in-process; the
// fake-apiserver binary runs one until SIGTERM.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fakes/apiserver/test_ca.hpp"

namespace tessaryn::fakes {

// What answers the requests (fakes/apiserver/api.hpp): tests that set up
// objects or faults include it; the rest do not rebuild when it changes.
class ApiHandler;

struct FakeOptions {
  std::uint16_t port = 0;  // 0: any free port
  bool tls = true;
  bool expired_server_cert = false;  // for tests of certificate checks
  // Names the kubeconfig's cluster and the users and contexts PREFIX-token,
  // PREFIX-cert and PREFIX-basic (also the users' names on the server), so
  // that the kubeconfigs of two fakes merge into two clusters.
  std::string context_prefix = "fake";
};

class FakeApiServer {
 public:
  explicit FakeApiServer(FakeOptions options = {});
  ~FakeApiServer();

  // Listens on 127.0.0.1; throws when the port cannot be bound.
  void start();
  void stop();

  std::uint16_t port() const;
  std::string url() const;  // https://127.0.0.1:PORT
  const TestCa& ca() const;
  const std::string& token() const;  // the control token, user PREFIX-token
  const Issued& client_cert() const;  // CN PREFIX-cert
  const std::string& basic_user() const;
  const std::string& basic_password() const;

  // A kubeconfig with the contexts PREFIX-token (current), PREFIX-cert and
  // PREFIX-basic, PREFIX being the options' context prefix ("fake" by default).
  std::string kubeconfig() const;
  void write_kubeconfig(const std::filesystem::path& path) const;

  ApiHandler& api();
  // Connections accepted so far.
  std::uint64_t connections() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tessaryn::fakes
