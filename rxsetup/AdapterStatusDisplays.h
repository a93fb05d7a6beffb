// The adapter windows' part of the status refresh: each window made joins it, and every view the refresh
// works out is handed to the windows that exist (each writes its controls while shown, and at its showing).
#pragma once

namespace cvx {

void JoinAdapterStatusDisplays();
// When the last window has left, the refresh hands its views to no one.
void LeaveAdapterStatusDisplays();

}  // namespace cvx
