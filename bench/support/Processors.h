// Which processors a benchmark may run on, and holding its work to one of them: on a virtual machine the
// processors' speeds drift apart from minute to minute, so two sides compared in one round run on the
// same one, and the rounds go round the processors.
#pragma once

#include <sched.h>

#include <vector>

namespace cvx::bench {

// The processors this process may run on.
std::vector<int> AllowedProcessors();

// The calling thread, those that join it, and the threads it starts while this lives, on one processor;
// the thread's own set again after.
class OnOneProcessor {
 public:
  explicit OnOneProcessor(int processor);
  ~OnOneProcessor();
  OnOneProcessor(const OnOneProcessor&) = delete;
  OnOneProcessor& operator=(const OnOneProcessor&) = delete;

  void Join() const;

 private:
  cpu_set_t before_{};
  cpu_set_t one_{};
};

}  // namespace cvx::bench
