#include "support/http_recorder.hpp"

#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <istream>

namespace tessaryn::testing {

namespace asio = boost::asio;
using asio::ip::tcp;

HttpRecorder::HttpRecorder() : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
  port_ = acceptor_.local_endpoint().port();
  accept();
  thread_ = std::thread([this] { io_.run(); });
}

HttpRecorder::~HttpRecorder() {
  io_.stop();
  thread_.join();
}

void HttpRecorder::answer(unsigned status, std::string body, std::string content_type) {
  std::lock_guard lk(m_);
  status_ = status;
  body_ = std::move(body);
  content_type_ = std::move(content_type);
}

std::vector<RecordedRequest> HttpRecorder::requests() const {
  std::lock_guard lk(m_);
  return requests_;
}

void HttpRecorder::accept() {
  acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket sock) {
    if (ec) return;
    auto s = std::make_shared<tcp::socket>(std::move(sock));
    auto buf = std::make_shared<asio::streambuf>();
    asio::async_read_until(*s, *buf, "\r\n\r\n", [this, s, buf](boost::system::error_code ec, std::size_t head_len) {
      if (ec) return;
      std::string data(asio::buffers_begin(buf->data()), asio::buffers_end(buf->data()));
      RecordedRequest req;
      std::string head = data.substr(0, head_len);
      std::istringstream in(head);
      std::string line;
      std::getline(in, line);
      std::istringstream first(line);
      first >> req.method >> req.target;
      while (std::getline(in, line) && line != "\r") {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        req.headers[name] = value;
      }
      size_t length = req.headers.count("content-length") ? std::stoul(req.headers["content-length"]) : 0;
      std::string body = data.substr(head_len);
      if (body.size() < length) {
        std::string rest(length - body.size(), '\0');
        boost::system::error_code rec;
        asio::read(*s, asio::buffer(rest), rec);
        body += rest;
      }
      req.body = body.substr(0, length);
      std::string reply;
      {
        std::lock_guard lk(m_);
        requests_.push_back(req);
        reply = "HTTP/1.1 " + std::to_string(status_) + " X\r\nContent-Type: " + content_type_ +
                "\r\nContent-Length: " + std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_;
      }
      boost::system::error_code wec;
      asio::write(*s, asio::buffer(reply), wec);
      s->close(wec);
    });
    accept();
  });
}

}  // namespace tessaryn::testing
