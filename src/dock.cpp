/*
 * Keeps one shared application handle behind a mutex; the first non-null handle stored stays, and
 * readers get null before that.
 */
#include "dock.hpp"

#include <mutex>

namespace tessaryn {

namespace {
struct Cell {
  std::mutex m;
  std::shared_ptr<AppHandle> app;
};
Cell& cell() {
  static Cell c;
  return c;
}
}  // namespace

void store_dock_app_handle(std::shared_ptr<AppHandle> app) {
  std::lock_guard lk(cell().m);
  if (!cell().app) cell().app = std::move(app);
}

std::shared_ptr<AppHandle> dock_app_handle() {
  std::lock_guard lk(cell().m);
  return cell().app;
}

}  // namespace tessaryn
