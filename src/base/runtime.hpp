#pragma once
// The shared asynchronous runtime: a few io_contexts, each run by one thread
// of its own, created on first use and living as long as the process. A
// command or watcher is placed on one context and stays there: its reads,
// timers and answer all run on that one thread, so its work never hops
// between threads.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/io_context.hpp>

#include <cstddef>
#include <vector>

namespace tessaryn {

// On a runtime thread, that thread's context: what a task starts stays with
// it. Elsewhere, the context for a new piece of work: the one with the fewest
// placed tasks still running (see RuntimePlacement), by turns among equals.
boost::asio::io_context& runtime();
inline boost::asio::any_io_executor runtime_executor() { return runtime().get_executor(); }
// How many contexts (and threads) the runtime has: the processors, at least 2, at most 4.
std::size_t runtime_threads();
// The placed tasks living on each context, in the contexts' order.
std::vector<int> runtime_live_tasks();

// Counts a task on its context while it lives, so that placement spreads
// long-lived tasks (watchers, followed logs) over the threads.
class RuntimePlacement {
 public:
  explicit RuntimePlacement(const boost::asio::any_io_executor& ex);
  RuntimePlacement(const RuntimePlacement&) = delete;
  RuntimePlacement& operator=(const RuntimePlacement&) = delete;
  ~RuntimePlacement();

 private:
  int index_ = -1;
};

}  // namespace tessaryn
