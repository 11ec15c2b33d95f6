#include "platform/net/detail/tls_records.hpp"

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/write.hpp>
#include <openssl/bio.h>
#include <openssl/err.h>

#include <algorithm>
#include <cassert>
#include <cstring>

#include "platform/net/detail/renegotiation.hpp"

namespace tessaryn::net::detail {

// The session's one BIO: reads take the records that came in, writes append
// to those that go out. Neither ever blocks: a read with nothing left, or
// while the session owes the peer too much, asks the session to retry later.
struct TlsRecords::Bio {
  static TlsRecords& of(BIO* bio) { return *static_cast<TlsRecords*>(BIO_get_data(bio)); }

  static int read(BIO* bio, char* data, std::size_t size, std::size_t* done) {
    auto& r = of(bio);
    BIO_clear_retry_flags(bio);
    std::size_t n = r.holding_input() ? 0 : std::min(size, r.in_end_ - r.in_begin_);
    if (n == 0) {
      BIO_set_retry_read(bio);
      *done = 0;
      return 0;
    }
    std::memcpy(data, r.in_.get() + r.in_begin_, n);
    r.in_begin_ += n;
    *done = n;
    return 1;
  }

  static int write(BIO* bio, const char* data, std::size_t size, std::size_t* done) {
    BIO_clear_retry_flags(bio);
    of(bio).out_.append(data, size);
    *done = size;
    return 1;
  }

  static long ctrl(BIO* bio, int command, long, void*) {
    switch (command) {
      case BIO_CTRL_FLUSH:
        return 1;
      case BIO_CTRL_PENDING:
        return static_cast<long>(of(bio).in_end_ - of(bio).in_begin_);
      case BIO_CTRL_WPENDING:
        return static_cast<long>(of(bio).out_.size());
      default:
        return 0;
    }
  }

  static int create(BIO* bio) {
    BIO_set_init(bio, 1);
    return 1;
  }

  // The method table, made once and never changed.
  static const BIO_METHOD* method() {
    static BIO_METHOD* const table = [] {
      BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "tls records");
      BIO_meth_set_read_ex(m, read);
      BIO_meth_set_write_ex(m, write);
      BIO_meth_set_ctrl(m, ctrl);
      BIO_meth_set_create(m, create);
      return m;
    }();
    return table;
  }
};

namespace {

// The handler of a step of an operation: it runs where the operation's
// handler runs, and the operation's cancellation reaches the socket call.
// While the socket call runs, the step holds the operation's handler, so
// that an executor shut down with the call pending frees the handler (and
// whatever it holds, which may own this stream) with it.
template <class Handler, class Cancel, class F>
auto step_of(std::optional<Handler>& held, Cancel& cancel, const tcp::socket::executor_type& fallback, F f) {
  auto ex = asio::get_associated_executor(*held, fallback);
  Handler handler(std::move(*held));
  held.reset();
  return asio::bind_cancellation_slot(
      cancel.inner.slot(),
      asio::bind_executor(ex, [&held, handler = std::move(handler), f = std::move(f)](auto... args) mutable {
        held.emplace(std::move(handler));
        f(args...);
      }));
}

// Completes an operation: at once inside a step of its own, else through the
// executor, so that no handler runs inside the call that started it.
template <class Handler, class... Args>
void complete(bool continued, const tcp::socket::executor_type& ex, Handler handler, Args... args) {
  if (continued) return std::move(handler)(args...);
  auto target = asio::get_associated_executor(handler, ex);
  asio::post(ex, asio::bind_executor(target, [h = std::move(handler), args...]() mutable { std::move(h)(args...); }));
}

// The handler of an operation that ends, its place left empty for the next.
template <class Handler>
Handler take(std::optional<Handler>& held) {
  Handler h(std::move(*held));
  held.reset();
  return h;
}

}  // namespace

TlsRecords::TlsRecords(tcp::socket socket, SSL* ssl)
    : socket_(std::move(socket)), ssl_(ssl), in_(std::make_unique<char[]>(kReadAhead)) {
  BIO* bio = BIO_new(Bio::method());
  BIO_set_data(bio, this);
  SSL_set_bio(ssl_, bio, bio);
  out_.reserve(kWritePiece + kWritePiece / 16);
  sending_.reserve(kWritePiece + kWritePiece / 16);
}

TlsRecords::~TlsRecords() { SSL_free(ssl_); }

error_code TlsRecords::session_error(int result) {
  switch (SSL_get_error(ssl_, result)) {
    case SSL_ERROR_ZERO_RETURN:
      return asio::error::eof;
    case SSL_ERROR_SSL:
    case SSL_ERROR_SYSCALL:
      if (unsigned long e = ERR_get_error()) return error_code(static_cast<int>(e), asio::error::get_ssl_category());
      return asio::ssl::error::unspecified_system_error;
    default:
      return asio::ssl::error::unspecified_system_error;
  }
}

template <class Handler>
void TlsRecords::read_input(std::optional<Handler>& handler, Cancel& cancel, void (TlsRecords::*next)(error_code)) {
  assert(in_begin_ == in_end_);
  in_begin_ = in_end_ = 0;
  socket_.async_read_some(asio::buffer(in_.get(), kReadAhead),
                          step_of(handler, cancel, socket_.get_executor(), [this, next](error_code ec, std::size_t n) {
                            if (ec == asio::error::eof) {
                              eof_ = true;
                              ec = {};
                            }
                            in_end_ = n;
                            (this->*next)(ec);
                          }));
}

// Handshake.

void TlsRecords::start_handshake(asio::ssl::stream_base::handshake_type type, HandshakeHandler handler) {
  handshake_.handler.emplace(std::move(handler));
  handshake_.cancel.attach(*handshake_.handler);
  if (type == asio::ssl::stream_base::client) SSL_set_connect_state(ssl_);
  else SSL_set_accept_state(ssl_);
  step_handshake(false);
}

void TlsRecords::step_handshake(bool continued) {
  ERR_clear_error();
  int r = SSL_do_handshake(ssl_);
  bool wants_input = r != 1 && SSL_get_error(ssl_, r) == SSL_ERROR_WANT_READ;
  error_code ec = r == 1 || wants_input ? error_code() : session_error(r);
  // What the session answered goes out first, an alert as well.
  if (!out_.empty() && !send_error_) {
    handshake_.failed = ec;
    return send(Sender::Handshake);
  }
  if (r == 1 || ec) return end_handshake(continued, ec);
  if (eof_) return end_handshake(continued, asio::ssl::error::stream_truncated);
  if (handshake_.cancel.requested) return end_handshake(continued, asio::error::operation_aborted);
  read_input(handshake_.handler, handshake_.cancel, &TlsRecords::on_handshake_input);
}

void TlsRecords::on_handshake_input(error_code ec) {
  if (ec) return end_handshake(true, ec);
  step_handshake(true);
}

void TlsRecords::end_handshake(bool continued, error_code ec) {
  handshake_.failed = {};
  handshake_.cancel.detach();
  complete(continued, socket_.get_executor(), take(handshake_.handler), ec);
}

// Reads.

void TlsRecords::start_read(const BufferList<asio::mutable_buffer>& b, IoHandler handler) {
  read_.buffers = b;
  read_.handler.emplace(std::move(handler));
  read_.cancel.attach(*read_.handler);
  read_.got = 0;
  if (read_failed_) return end_read(false, read_failed_);
  if (b.begin() == b.end()) return end_read(false, {});
  step_read(false);
}

void TlsRecords::step_read(bool continued) {
  ERR_clear_error();
  int last = 1;
  std::size_t skip = read_.got;
  for (const auto& b : read_.buffers) {
    if (skip >= b.size()) {
      skip -= b.size();
      continue;
    }
    auto* at = static_cast<char*>(b.data()) + skip;
    std::size_t left = b.size() - skip;
    skip = 0;
    while (left > 0) {
      std::size_t n = 0;
      last = SSL_read_ex(ssl_, at, left, &n);
      if (last <= 0) break;
      read_.got += n;
      at += n;
      left -= n;
    }
    if (last <= 0) break;
  }
  bool wants_input = last <= 0 && SSL_get_error(ssl_, last) == SSL_ERROR_WANT_READ;
  error_code ec = last > 0 || wants_input ? error_code() : session_error(last);
  // The session went on after it refused to renegotiate; the connection does not.
  if (renegotiation_refused(ssl_)) ec = renegotiation_refused_error();
  if (ec && ec != asio::error::eof) read_failed_ = ec;
  // Records that can no longer be sent are not kept.
  if (send_error_) out_.clear();
  // The session keeps the key update a peer asked for until its next write;
  // asked for again (without asking the peer in turn), it is made now.
  if (!ec && SSL_get_key_update_type(ssl_) != SSL_KEY_UPDATE_NONE) {
    SSL_key_update(ssl_, SSL_KEY_UPDATE_NOT_REQUESTED);
    SSL_do_handshake(ssl_);
    ERR_clear_error();
  }
  // A record the session must send in answer (a key update's, an alert) goes
  // out now rather than with the next write, which may never come. A send
  // already under way takes it along.
  if (!out_.empty() && !send_error_ && sender_ == Sender::None) {
    read_.failed = ec;
    return send(Sender::Reader);
  }
  if (read_.got > 0) return end_read(continued, {});
  if (ec) return end_read(continued, ec);
  if (holding_input()) {
    if (read_.cancel.requested) return end_read(continued, asio::error::operation_aborted);
    return wait_for_send();
  }
  if (eof_) {
    bool closed = (SSL_get_shutdown(ssl_) & SSL_RECEIVED_SHUTDOWN) != 0;
    return end_read(continued, closed ? error_code(asio::error::eof) : error_code(asio::ssl::error::stream_truncated));
  }
  if (read_.cancel.requested) return end_read(continued, asio::error::operation_aborted);
  read_input(read_.handler, read_.cancel, &TlsRecords::on_read_input);
}

void TlsRecords::wait_for_send() {
  read_.waiting = true;
  // A cancellation ends the read from outside the emission that brought it.
  read_.cancel.inner.slot().assign([this](asio::cancellation_type) {
    asio::post(socket_.get_executor(), [this] {
      if (read_.waiting && read_.cancel.requested) {
        read_.waiting = false;
        end_read(false, asio::error::operation_aborted);
      }
    });
  });
}

void TlsRecords::resume_read(error_code ec) {
  read_.waiting = false;
  read_.cancel.inner.slot().clear();
  if (ec) return end_read(false, ec);
  step_read(false);
}

void TlsRecords::on_read_input(error_code ec) {
  if (ec) return end_read(true, ec);
  step_read(true);
}

void TlsRecords::end_read(bool continued, error_code ec) {
  if (ec && renegotiation_refused(ssl_)) ec = renegotiation_refused_error();
  std::size_t n = ec ? 0 : read_.got;
  read_.got = 0;
  read_.failed = {};
  read_.cancel.detach();
  complete(continued, socket_.get_executor(), take(read_.handler), ec, n);
}

// Writes.

void TlsRecords::start_write(const BufferList<asio::const_buffer>& b, IoHandler handler) {
  write_.handler.emplace(std::move(handler));
  write_.cancel.attach(*write_.handler);
  write_.taken = 0;
  if (send_error_) return end_write(false, send_error_);
  if (renegotiation_refused(ssl_)) return end_write(false, renegotiation_refused_error());
  ERR_clear_error();
  for (const auto& buf : b) {
    std::size_t size = std::min(buf.size(), kWritePiece - write_.taken);
    if (size == 0) break;
    std::size_t n = 0;
    int r = SSL_write_ex(ssl_, buf.data(), size, &n);
    if (r <= 0) {
      if (write_.taken == 0) return end_write(false, session_error(r));
      break;
    }
    write_.taken += n;
  }
  if (out_.empty()) return end_write(false, {});
  // The records of a send the reader started go out with it.
  if (sender_ != Sender::None) {
    write_.waiting = true;
    return;
  }
  send(Sender::Writer);
}

void TlsRecords::end_write(bool continued, error_code ec) {
  if (ec && renegotiation_refused(ssl_)) ec = renegotiation_refused_error();
  std::size_t n = ec ? 0 : write_.taken;
  write_.taken = 0;
  write_.waiting = false;
  write_.cancel.detach();
  complete(continued, socket_.get_executor(), take(write_.handler), ec, n);
}

// Sends.

void TlsRecords::send(Sender owner) {
  sending_.swap(out_);
  out_.clear();
  sender_ = owner;
  auto done = [this](error_code ec, std::size_t) { on_sent(ec); };
  auto ex = socket_.get_executor();
  auto buffer = asio::buffer(sending_);
  switch (owner) {
    case Sender::Handshake:
      asio::async_write(socket_, buffer, step_of(handshake_.handler, handshake_.cancel, ex, done));
      break;
    case Sender::Reader:
      asio::async_write(socket_, buffer, step_of(read_.handler, read_.cancel, ex, done));
      break;
    case Sender::Writer:
      asio::async_write(socket_, buffer, step_of(write_.handler, write_.cancel, ex, done));
      break;
    case Sender::None:
      break;
  }
}

void TlsRecords::on_sent(error_code ec) {
  Sender owner = sender_;
  sender_ = Sender::None;
  bool cancelled = owner == Sender::Handshake ? handshake_.cancel.requested
                   : owner == Sender::Reader  ? read_.cancel.requested
                                              : write_.cancel.requested;
  if (!ec && cancelled && !out_.empty()) ec = asio::error::operation_aborted;
  if (ec) send_error_ = ec;
  else if (!out_.empty()) return send(owner);
  switch (owner) {
    case Sender::Handshake:
      if (ec || handshake_.failed) return end_handshake(true, ec ? ec : handshake_.failed);
      return step_handshake(true);
    case Sender::Writer:
      // A read held back by what the session owed goes on now that it went.
      if (read_.waiting) resume_read(ec);
      return end_write(true, ec);
    case Sender::Reader:
      // A write that waited on this send is done with it; its handler runs
      // through its own executor.
      if (write_.waiting) end_write(false, ec);
      if (ec) return end_read(true, ec);
      if (read_.got > 0) return end_read(true, {});
      if (read_.failed) return end_read(true, read_.failed);
      return step_read(true);
    case Sender::None:
      return;
  }
}

}  // namespace tessaryn::net::detail
