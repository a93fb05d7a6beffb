// A UI dispatcher whose UI thread is the test's own thread; installed as the process's for its lifetime.
#pragma once

#include <chrono>
#include <functional>

#include "platform/UiDispatcher.h"

namespace cvx::testing {

class TestUiDispatcher final : public UiDispatcher {
 public:
  TestUiDispatcher() { SetAppDispatcher(this); }
  ~TestUiDispatcher() override { SetAppDispatcher(nullptr); }

  // Serves handed-over calls, as the top of an event loop, until the condition holds or the time-out ends.
  bool RunUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    return ServeTopLevelUntil(condition, timeout);
  }
  // Serves handed-over calls for the whole duration.
  void RunFor(std::chrono::milliseconds duration) {
    ServeTopLevelUntil([] { return false; }, duration);
  }

 protected:
  void WakeUi() override {}
};

}  // namespace cvx::testing
