#pragma once
// The process-wide copy of the application handle that the dock's New Window
// action uses; filled once by the setup hook.
#include <memory>

#include "command/invoke.hpp"

namespace tessaryn {

// Keeps the handle unless one is stored already.
void store_dock_app_handle(std::shared_ptr<AppHandle> app);
std::shared_ptr<AppHandle> dock_app_handle();

}  // namespace tessaryn
