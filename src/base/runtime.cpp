#include "base/runtime.hpp"

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <thread>

namespace tessaryn {

namespace {
struct Runtime {
  boost::asio::io_context io;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{io.get_executor()};
  Runtime() {
    unsigned n = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i) std::thread([this] { io.run(); }).detach();
  }
};
}  // namespace

boost::asio::io_context& runtime() {
  // Deliberately leaked: detached workers may still run while static objects are destroyed.
  static Runtime* rt = new Runtime();
  return rt->io;
}

}  // namespace tessaryn
