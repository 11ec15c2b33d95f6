/*
 * Runs a fixed set of io_contexts on detached threads and chooses one for new work. runtime()
 * returns the calling thread's own context through a thread-local pointer, or asks place() for the
 * least loaded one. The loads come from living RuntimePlacement objects; calling runtime() alone
 * counts nothing.
 */
#include "base/runtime.hpp"

#include <boost/asio/executor_work_guard.hpp>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tessaryn {

namespace asio = boost::asio;

namespace {

struct Slot {
  // One thread runs it: handlers of its work need no strand between them.
  asio::io_context io{1};
  // Keeps run() from returning while the context has nothing to do, which would end its thread. It
  // is built from io and so must be declared after it.
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  std::atomic<int> tasks{0};
};

// The slot whose thread this is (none off the runtime).
thread_local Slot* current = nullptr;

struct Runtime {
  // The pointers keep every Slot at a fixed address, which the threads and current rely on.
  std::vector<std::unique_ptr<Slot>> slots;
  std::atomic<std::size_t> turn{0};
  Runtime() {
    // hardware_concurrency may give 0 when the count is unknown; the clamp makes that 2.
    std::size_t n = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 4);
    for (std::size_t i = 0; i < n; ++i) slots.push_back(std::make_unique<Slot>());
    for (std::size_t i = 0; i < n; ++i)
      std::thread([slot = slots[i].get(), i] {
        pthread_setname_np(pthread_self(), ("runtime-" + std::to_string(i)).c_str());
        current = slot;
        slot->io.run();
      }).detach();
  }
  Slot& place() {
    // The starting slot moves on with each call and the comparison below is strict, so equal loads
    // are served in turn.
    std::size_t start = turn.fetch_add(1, std::memory_order_relaxed);
    Slot* best = nullptr;
    for (std::size_t i = 0; i < slots.size(); ++i) {
      Slot& s = *slots[(start + i) % slots.size()];
      if (!best || s.tasks.load(std::memory_order_relaxed) < best->tasks.load(std::memory_order_relaxed)) best = &s;
    }
    return *best;
  }
  // Gives -1 for an executor of a foreign context; RuntimePlacement then counts nothing.
  int index_of(const asio::any_io_executor& ex) const {
    const auto* ctx = &asio::query(ex, asio::execution::context);
    for (std::size_t i = 0; i < slots.size(); ++i)
      if (ctx == static_cast<const asio::execution_context*>(&slots[i]->io)) return static_cast<int>(i);
    return -1;
  }
};

Runtime& the_runtime() {
  // Deliberately leaked: detached workers may still run while static objects are destroyed.
  static Runtime* rt = new Runtime();
  return *rt;
}

}  // namespace

asio::io_context& runtime() {
  auto& rt = the_runtime();
  return current ? current->io : rt.place().io;
}

std::size_t runtime_threads() { return the_runtime().slots.size(); }

std::vector<int> runtime_live_tasks() {
  std::vector<int> out;
  for (auto& s : the_runtime().slots) out.push_back(s->tasks.load(std::memory_order_relaxed));
  return out;
}

RuntimePlacement::RuntimePlacement(const asio::any_io_executor& ex) : index_(the_runtime().index_of(ex)) {
  if (index_ >= 0) ++the_runtime().slots[static_cast<std::size_t>(index_)]->tasks;
}

RuntimePlacement::~RuntimePlacement() {
  if (index_ >= 0) --the_runtime().slots[static_cast<std::size_t>(index_)]->tasks;
}

}  // namespace tessaryn
