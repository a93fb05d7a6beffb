// The two step events by which the group view moves the display refresh one frame at a time.
#pragma once

#include "platform/Event.h"

namespace cvx {

// Set by the group view, waited for by the display refresh thread (5,000 ms).
extern Event StepGoEvent;
// Set by the display refresh thread after each single-step frame, waited for by the group view (1,000 ms).
extern Event StepDoneEvent;

}  // namespace cvx
