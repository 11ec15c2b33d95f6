#pragma once
// HTTP/1.1 client: requests with headers and a body, responses whose body is
// read whole up to a bound, in chunks as they arrive, or line by line (a bound
// per line). Connections are kept alive and reused, a few per
// client; copies of a client share its connections.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/body_buffer.hpp"
#include "platform/net/stream.hpp"

namespace tessaryn::net {

struct Header {
  std::string name;
  std::string value;
};
using Headers = std::vector<Header>;

// The first header of that name (compared without regard to letter case).
std::optional<std::string_view> find_header(const Headers& headers, std::string_view name);

struct Request {
  // Not an aggregate: g++ 12 destroys an aggregate temporary twice when it is
  // built inside a co_await expression ("co_await client.send(Request{})").
  Request() {}
  std::string method = "GET";
  std::string target = "/";  // path and query, already percent-encoded
  Headers headers;           // Host and Content-Length are added
  std::string body;
};

struct Response {
  unsigned status = 0;
  std::string reason;
  Headers headers;
  std::string body;
  std::optional<std::string_view> header(std::string_view name) const { return find_header(headers, name); }
};

// A response whose head has arrived and whose body is read on demand. The
// connection goes back to its client's pool once the body has been read to
// its end; dropping the stream earlier closes the connection.
class ResponseStream {
 public:
  struct Impl;
  explicit ResponseStream(std::unique_ptr<Impl> impl);
  ResponseStream(ResponseStream&&) noexcept;
  ResponseStream& operator=(ResponseStream&&) noexcept;
  ~ResponseStream();

  unsigned status() const;
  const std::string& reason() const;
  const Headers& headers() const;
  std::optional<std::string_view> header(std::string_view name) const { return find_header(headers(), name); }

  // The next line without its '\n'; nullopt after the last. A last line
  // without '\n' is returned as well. Fails (kind Other) when a line grows
  // beyond max_line bytes.
  boost::asio::awaitable<std::optional<std::string>> read_line(std::size_t max_line);
  // The next bytes of the body as they arrive; nullopt at its end.
  boost::asio::awaitable<std::optional<std::string>> read_chunk();
  // The next bytes of the body into dst (at most cap of them) as they
  // arrive; 0 only at its end.
  boost::asio::awaitable<std::size_t> read_some(char* dst, std::size_t cap);
  // The rest of the body; fails (kind Other) beyond limit bytes.
  boost::asio::awaitable<BodyBuffer> read_rest(std::size_t limit = std::numeric_limits<std::size_t>::max());
  // The rest of the body up to limit bytes, in a buffer reserved from the
  // Content-Length (up to the limit); `cut` when more followed (it is left
  // unread, and the connection is not reused).
  struct Prefix {
    BodyBuffer bytes;
    bool cut = false;
  };
  boost::asio::awaitable<Prefix> read_prefix(std::size_t limit);
  bool finished() const;
  // The length the head announced, if any.
  std::optional<std::uint64_t> content_length() const;
  // The longest wait for the next bytes of the body (none: the connection's
  // read time-out). A wait past it fails as timed out and ends the stream.
  void set_idle_limit(std::optional<Millis> limit);

 private:
  std::unique_ptr<Impl> impl_;
};

struct ClientSettings {
  ConnectSettings connect;
  std::size_t max_idle = 4;    // idle connections kept for reuse
  Millis idle_limit{90'000};   // an idle connection older than this is not reused
};

class HttpClient {
 public:
  struct State;
  HttpClient(boost::asio::any_io_executor ex, ClientSettings settings);

  // Sends the request and reads the response head. Throws NetError. A request
  // that fails on a reused connection before any answer arrived is sent once
  // more on a new connection, unless its method is POST or PATCH.
  boost::asio::awaitable<ResponseStream> open(Request request);
  // open() and the whole body.
  boost::asio::awaitable<Response> send(Request request,
                                        std::size_t body_limit = std::numeric_limits<std::size_t>::max());

  const ClientSettings& settings() const;
  std::size_t idle_connections() const;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tessaryn::net
