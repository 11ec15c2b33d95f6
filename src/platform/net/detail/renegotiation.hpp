#pragma once
// Inside the network layer: client sessions never renegotiate. A server that
// asks (a TLS 1.2 HelloRequest) is answered with a no_renegotiation alert, and
// the connection then fails with renegotiation_refused() on both TLS layers.
#include <boost/system/error_code.hpp>
#include <openssl/ssl.h>

namespace tessaryn::net::detail {

// Sets a client session up to refuse renegotiation and to remember a refusal.
void refuse_renegotiation(SSL* ssl);
// Whether the session refused a renegotiation the server asked for.
bool renegotiation_refused(const SSL* ssl);
// The error of every read and write after that.
boost::system::error_code renegotiation_refused_error();

}  // namespace tessaryn::net::detail
