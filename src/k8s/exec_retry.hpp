#pragma once
// The shared wait of every watcher of one client entry after its credential
// plugin failed: one probe 1 s after the first waiter, then at most one every
// 30 s, and all waiters released together when a probe no longer fails so.
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "base/guarded.hpp"
#include "base/notify.hpp"

namespace tessaryn {

struct ExecRetryMemo {
  Guarded<std::optional<std::chrono::steady_clock::time_point>> exec_retry_at;
  Notify retry;
};

// The probe answers the code of its failure (0 on success).
using ExecProbe = std::function<boost::asio::awaitable<std::uint16_t>()>;

boost::asio::awaitable<void> wait_for_exec_retry(ExecRetryMemo& memo, const ExecProbe& probe);

}  // namespace tessaryn
