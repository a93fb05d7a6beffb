// Waiting on another thread, a socket or a child process: for a condition, with a generous deadline,
// never for a fixed time, so that a busy machine only makes the wait longer.
#pragma once

#include <chrono>
#include <thread>

namespace cvx::testing {

// Polls the condition until it holds (true) or the time-out has passed (false).
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace cvx::testing
