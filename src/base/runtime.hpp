#pragma once
// The shared multi-threaded asynchronous runtime: one io_context run by one
// thread per processor, created on first use, living as long as the process.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/io_context.hpp>

namespace tessaryn {

boost::asio::io_context& runtime();
inline boost::asio::any_io_executor runtime_executor() { return runtime().get_executor(); }

}  // namespace tessaryn
