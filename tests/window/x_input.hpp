#pragma once
// Input through the display server, as a person gives it (kept apart: the
// X headers' macros clash with the test framework's names).
#include <string>

namespace tessaryn::window_testing {

// The X window of a shown top-level window with this title; 0 when none is.
unsigned long find_toplevel(const std::string& title);

// Gives the X window the keyboard focus and presses Ctrl and the key (a key
// symbol's name, "q") through the display server, as a keyboard does.
bool press_ctrl_key(unsigned long xid, const std::string& key);

}  // namespace tessaryn::window_testing
