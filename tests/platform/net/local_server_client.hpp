#pragma once
// A blocking HTTP and WebSocket client for tests of the loopback server and
// what runs on it (its code lives with the server's tests).
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessaryn::testing {

struct LocalReply {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// One request to 127.0.0.1:port; Host is "127.0.0.1:port" unless headers name one.
LocalReply local_http(std::uint16_t port, std::string method, std::string target,
                      std::vector<std::pair<std::string, std::string>> headers = {}, std::string body = {});

// A plain TCP connection to 127.0.0.1:port (-1 when it fails), whose reads
// give up after 10 s.
int local_raw_connection(std::uint16_t port);

class LocalWsClient {
 public:
  // Connects and asks to upgrade; status() is the answer (101 when open).
  LocalWsClient(std::uint16_t port, std::string target, std::string origin, std::string host = {});
  ~LocalWsClient();
  int status() const;
  void send(const std::string& text);
  // The next text message; none once the server closed.
  std::optional<std::string> read();
  // Whether the message read last was a binary one.
  bool last_binary() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tessaryn::testing
