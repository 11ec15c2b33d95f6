#pragma once
// Inside the network layer only: HTTP parser and connection errors as failures.
#include <boost/system/error_code.hpp>

#include "base/failure.hpp"

namespace tessaryn::net::detail {

FailurePtr http_failure(const boost::system::error_code& ec, TransportKind io_kind);

}  // namespace tessaryn::net::detail
