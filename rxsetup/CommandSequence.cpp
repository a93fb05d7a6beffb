#include "rxsetup/CommandSequence.h"

namespace cvx {

bool CommandSequence::Begin(CommandSteps steps) {
  if (running_ || steps.empty()) return false;
  steps_ = std::move(steps);
  next_ = 0;
  running_ = true;
  return true;
}

std::optional<std::chrono::milliseconds> CommandSequence::RunNext() {
  if (!running_) return std::nullopt;
  if (next_ == steps_.size()) {
    running_ = false;
    steps_.clear();
    return std::nullopt;
  }
  const CommandStep& step = steps_[next_++];
  step.arm();
  return step.waitAfter;
}

}  // namespace cvx
