#include "k8s/portforward_thread.hpp"

#include <boost/asio/strand.hpp>

#include <thread>

namespace tessaryn {

namespace asio = boost::asio;

RelayThread::RelayThread()
    : io_(std::make_shared<asio::io_context>(1)),
      work_(io_->get_executor()),
      strand_(asio::make_strand(io_->get_executor())) {
  // The thread holds the context until the work on it is over.
  std::thread([io = io_] { io->run(); }).detach();
}

RelayThread::~RelayThread() { work_.reset(); }

}  // namespace tessaryn
