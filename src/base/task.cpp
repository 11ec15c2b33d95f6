#include "base/task.hpp"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include "base/logging.hpp"

namespace tessaryn {

namespace asio = boost::asio;

void TaskHandle::abort() const {
  if (!signal_) return;
  asio::post(ex_, [s = signal_] { s->emit(asio::cancellation_type::terminal); });
}

namespace {
bool is_strand(const asio::any_io_executor& ex) {
  return ex.target<asio::strand<asio::any_io_executor>>() != nullptr ||
         ex.target<asio::strand<asio::io_context::executor_type>>() != nullptr;
}
}  // namespace

TaskHandle spawn_task(asio::any_io_executor ex, asio::awaitable<void> task) {
  // An abort emits into the cancellation slots that the task's operations
  // install and clear as they start and finish; on a multi-threaded executor
  // both must be serialised, so the task always runs on a strand (the
  // caller's, when it is on one).
  if (!is_strand(ex)) ex = asio::make_strand(ex);
  TaskHandle h;
  h.ex_ = ex;
  h.signal_ = std::make_shared<asio::cancellation_signal>();
  asio::co_spawn(ex, std::move(task),
                 asio::bind_cancellation_slot(h.signal_->slot(), [s = h.signal_](std::exception_ptr e) {
                   if (!e) return;
                   try {
                     std::rethrow_exception(e);
                   } catch (const boost::system::system_error& err) {
                     if (err.code() != asio::error::operation_aborted)
                       logging::error("tessaryn", "task failed: {}", err.what());
                   } catch (const std::exception& err) {
                     logging::error("tessaryn", "task failed: {}", err.what());
                   } catch (...) {
                     logging::error("tessaryn", "task failed");
                   }
                 }));
  return h;
}

}  // namespace tessaryn
