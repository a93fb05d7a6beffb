#include "bench/support/Processors.h"

namespace cvx::bench {

std::vector<int> AllowedProcessors() {
  cpu_set_t allowed{};
  std::vector<int> processors;
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return processors;
  for (int processor = 0; processor < CPU_SETSIZE; ++processor) {
    if (CPU_ISSET(processor, &allowed)) processors.push_back(processor);
  }
  return processors;
}

OnOneProcessor::OnOneProcessor(int processor) {
  ::sched_getaffinity(0, sizeof before_, &before_);
  CPU_ZERO(&one_);
  CPU_SET(processor, &one_);
  Join();
}

OnOneProcessor::~OnOneProcessor() { ::sched_setaffinity(0, sizeof before_, &before_); }

void OnOneProcessor::Join() const { ::sched_setaffinity(0, sizeof one_, &one_); }

}  // namespace cvx::bench
