// An auto-reset event: Set releases exactly one wait, and the event is clear again afterwards.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace cvx {

class Event {
 public:
  void Set();
  void Reset();
  // True when the event was set within the wait; the event is then clear again.
  bool WaitFor(std::chrono::milliseconds wait);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool signalled_ = false;
};

}  // namespace cvx
