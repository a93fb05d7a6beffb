// The adapter windows' part of the status refresh: each window made joins it, and every view the refresh
// works out is applied to the windows that exist (the performance monitor only while it is shown).
#pragma once

namespace cvx {

void JoinAdapterStatusDisplays();
// When the last window has left, the refresh hands its views to no one.
void LeaveAdapterStatusDisplays();

}  // namespace cvx
