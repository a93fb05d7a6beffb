// Adapter commands armed one after another with a pause after each: the sender sends every armed mailbox
// of a pass in its own fixed order, so only the pause keeps the order the steps were written in.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace cvx {

struct CommandStep {
  std::function<void()> arm;
  std::chrono::milliseconds waitAfter{0};
};
using CommandSteps = std::vector<CommandStep>;

inline constexpr std::chrono::milliseconds kCommandStepWait{100};

// Run by a timer on the user-interface thread, which never sleeps between the steps.
class CommandSequence {
 public:
  // Takes the steps; false, and nothing taken, while another list runs or when there are none.
  bool Begin(CommandSteps steps);
  // Arms the next step and returns the wait before the call after it; nothing once the wait after the
  // last step has passed, and the list has ended.
  std::optional<std::chrono::milliseconds> RunNext();
  bool Running() const { return running_; }

 private:
  CommandSteps steps_;
  std::size_t next_ = 0;
  bool running_ = false;
};

}  // namespace cvx
