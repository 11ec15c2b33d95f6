#pragma once
// Every timing the application fixes lives here, so that tests can shorten them.
#include <chrono>

namespace tessaryn {

using Millis = std::chrono::milliseconds;

struct Timings {
  // Longest wait for the login shell when its environment is imported.
  Millis login_shell_limit{10'000};
  // From the close of the last window to hiding the application.
  Millis window_close_delay{50};
  Millis fullscreen_window_close_delay{1'000};
};

const Timings& timings();
// Replaces the table (tests only; call before the code under test runs).
void set_timings(const Timings& t);

}  // namespace tessaryn
