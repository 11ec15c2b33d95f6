#pragma once
// Every timing the application fixes lives here, so that tests can shorten them.
#include <chrono>

namespace tessaryn {

using Millis = std::chrono::milliseconds;

struct Timings {
  // Longest wait for the login shell when its environment is imported.
  Millis login_shell_limit{10'000};
};

const Timings& timings();
// Replaces the table (tests only; call before the code under test runs).
void set_timings(const Timings& t);

}  // namespace tessaryn
