#pragma once
// A plain HTTP server on 127.0.0.1 that records each request and answers with
// a fixed status and body, on its own thread. It stands in for the maker's web service.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tessaryn::testing {

struct RecordedRequest {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

class HttpRecorder {
 public:
  HttpRecorder();
  ~HttpRecorder();
  std::uint16_t port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void answer(unsigned status, std::string body, std::string content_type = "application/json");
  std::vector<RecordedRequest> requests() const;

 private:
  void accept();
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::uint16_t port_ = 0;
  mutable std::mutex m_;
  unsigned status_ = 200;
  std::string body_ = "{}";
  std::string content_type_ = "application/json";
  std::vector<RecordedRequest> requests_;
  std::thread thread_;
};

}  // namespace tessaryn::testing
