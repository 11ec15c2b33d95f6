#pragma once
// The thread that one forward's listener and relays run on. On the shared
// pool every completion of a relayed message wakes another thread; on a
// context of its own the completions run where they arrive.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <memory>

namespace tessaryn {

class RelayThread {
 public:
  RelayThread();
  // The thread ends once the last of the forward's sockets closed.
  ~RelayThread();
  RelayThread(const RelayThread&) = delete;
  RelayThread& operator=(const RelayThread&) = delete;

  // The strand every socket and task of the forward uses.
  const boost::asio::any_io_executor& strand() const { return strand_; }

 private:
  std::shared_ptr<boost::asio::io_context> io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  boost::asio::any_io_executor strand_;
};

}  // namespace tessaryn
