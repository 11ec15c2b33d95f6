#pragma once
// FakeWebService: the maker's web service and release site for tests, plain
// HTTP on 127.0.0.1, run on its own thread. It journals every request (headers
// in the order they came, bodies), answers each path as scripted, and serves
// artefacts in timed pieces, with or without a length, cut short or tampered.
// Tests use it in-process; the fake-webservice binary runs one until SIGTERM
// and takes the same scripts through its control paths under /_fake/.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"

namespace tessaryn::fakes {

struct WebRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // as sent, in order
  std::string body;
  json::object to_json() const;
};

// The answer of one path (exact, without the query).
struct WebScript {
  enum class Mode { Body, None, NotJson, Drop };
  Mode mode = Mode::Body;
  unsigned status = 200;
  std::string body = "{}";  // Body: sent as it is
  std::string content_type = "application/json";
};

// Bytes served at /artefacts/NAME.
struct Artefact {
  std::string bytes;
  bool with_length = true;
  std::vector<std::size_t> pieces;  // sizes written one after another; the rest in one piece
  std::chrono::milliseconds piece_delay{0};  // before each piece
  std::optional<std::size_t> cut_after;  // bytes written before the connection is dropped
  bool tampered = false;                 // one byte in the middle changed on the wire
};

class FakeWebService {
 public:
  explicit FakeWebService(std::uint16_t port = 0);
  ~FakeWebService();

  std::uint16_t port() const;
  std::string url() const;  // http://127.0.0.1:PORT

  // A path without a script answers 200 {} (the update feed: 204, the versions list: []).
  void script(std::string path, WebScript script);
  void artefact(std::string name, Artefact artefact);
  void reset();  // scripts, artefacts and the journal

  std::vector<WebRequest> journal() const;
  void clear_journal();

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace tessaryn::fakes
