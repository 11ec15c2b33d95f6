#pragma once
// Inside the network layer (and the test fakes that serve over it): TLS over
// a TCP socket that moves records in large pieces, for connections that carry
// long byte streams. The session runs on memory: one socket read takes all
// that has arrived, up to the read-ahead buffer, and every whole record in it
// is decrypted without another system call; one write encrypts up to a large
// piece and sends all its records in one call. One read and one write may be
// in flight at the same time.
#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream_base.hpp>
#include <openssl/ssl.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/detail/buffer_list.hpp"

namespace tessaryn::net::detail {

class TlsRecords {
 public:
  using HandshakeHandler = asio::any_completion_handler<void(error_code)>;
  // The most a read takes from the socket at once, and the most plain bytes
  // a write encrypts before it sends: a 256 KiB payload with the headers of
  // its frames goes in one piece.
  static constexpr std::size_t kReadAhead = 256 * 1024;
  static constexpr std::size_t kWritePiece = 257 * 1024;
  // The most the session may owe the peer (answers to its key updates, an
  // alert) while a write waits on the socket: past it no more records are
  // taken in until the write has gone.
  static constexpr std::size_t kOwedOutput = 16 * 1024;

  // Takes ssl, which has no BIO yet.
  TlsRecords(tcp::socket socket, SSL* ssl);
  ~TlsRecords();
  TlsRecords(const TlsRecords&) = delete;
  TlsRecords& operator=(const TlsRecords&) = delete;

  tcp::socket& socket() { return socket_; }
  const tcp::socket& socket() const { return socket_; }
  SSL* native_handle() { return ssl_; }
  // The bytes of records the session wrote that are not yet handed to the socket.
  std::size_t queued_output() const { return out_.size(); }

  template <class Token>
  auto async_handshake(asio::ssl::stream_base::handshake_type type, Token&& token) {
    return asio::async_initiate<Token, void(error_code)>(
        [this](auto handler, asio::ssl::stream_base::handshake_type type) {
          start_handshake(type, HandshakeHandler(std::move(handler)));
        },
        token, type);
  }

  // The calls behind AnyStream's reads and writes. A read ends with eof at
  // the peer's close_notify and with stream_truncated at a close without it.
  void start_read(const BufferList<asio::mutable_buffer>& b, IoHandler handler);
  void start_write(const BufferList<asio::const_buffer>& b, IoHandler handler);

  struct Bio;  // the memory the session reads its records from and writes them to

 private:
  enum class Sender { None, Handshake, Reader, Writer };

  // An operation's cancellation, held for all of it: an emission that comes
  // between two socket calls ends it at the next step, and one during a
  // socket call reaches that call.
  struct Cancel {
    asio::cancellation_signal inner;
    asio::cancellation_slot outer;
    bool requested = false;
    template <class Handler>
    void attach(Handler& handler) {
      requested = false;
      outer = asio::get_associated_cancellation_slot(handler);
      if (outer.is_connected())
        outer.assign([this](asio::cancellation_type type) {
          requested = true;
          inner.emit(type);
        });
    }
    void detach() {
      if (outer.is_connected()) outer.clear();
      outer = {};
    }
  };

  void start_handshake(asio::ssl::stream_base::handshake_type type, HandshakeHandler handler);
  void step_handshake(bool continued);
  void on_handshake_input(error_code ec);
  void end_handshake(bool continued, error_code ec);

  void step_read(bool continued);
  void on_read_input(error_code ec);
  void end_read(bool continued, error_code ec);
  // Whether the session owes the peer so much, behind a write that waits on
  // the socket, that it takes no more records in.
  bool holding_input() const { return sender_ == Sender::Writer && out_.size() >= kOwedOutput; }
  // Holds the read until the write's send has gone, then goes on with it
  // (or ends it with the send's error).
  void wait_for_send();
  void resume_read(error_code ec);
  void end_write(bool continued, error_code ec);

  // Hands what the session wrote to the socket, on behalf of one operation.
  void send(Sender owner);
  void on_sent(error_code ec);
  // A read of the socket into the read-ahead buffer, for the operation of
  // handler, which goes on with next.
  template <class Handler>
  void read_input(std::optional<Handler>& handler, Cancel& cancel, void (TlsRecords::*next)(error_code));
  // The error of the last session call, as Asio's TLS stream reports it.
  error_code session_error(int result);

  tcp::socket socket_;
  SSL* ssl_;
  // Records that came in, [in_begin_, in_end_) not yet taken by the session.
  std::unique_ptr<char[]> in_;
  std::size_t in_begin_ = 0, in_end_ = 0;
  bool eof_ = false;
  error_code read_failed_;  // the session failed: every later read does
  // Records the session wrote, and those on their way to the socket.
  std::string out_, sending_;
  Sender sender_ = Sender::None;
  error_code send_error_;

  // The handlers are held in optionals: they are moved in by construction,
  // never by assignment.
  struct {
    std::optional<HandshakeHandler> handler;
    error_code failed;  // what ends it once its answer went out
    Cancel cancel;
  } handshake_;
  struct {
    BufferList<asio::mutable_buffer> buffers;
    std::optional<IoHandler> handler;
    std::size_t got = 0;
    error_code failed;
    bool waiting = false;  // held until the write's send has gone
    Cancel cancel;
  } read_;
  struct {
    std::optional<IoHandler> handler;
    std::size_t taken = 0;
    bool waiting = false;  // its records go out with a send another operation started
    Cancel cancel;
  } write_;

  friend struct Bio;
};

}  // namespace tessaryn::net::detail
