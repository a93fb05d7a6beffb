#include "engine/RunControl.h"

namespace cvx {

RunControlState RunControl;
PlaybackState Playback;
FrameState Frames;

namespace {
template <typename T>
void Reset(T& state) {
  state.~T();
  new (&state) T();
}
}  // namespace

void ResetRunControlState() {
  Reset(RunControl);
  Reset(Playback);
  Reset(Frames);
}

void NoteLiveFrame(std::chrono::steady_clock::time_point at) {
  Frames.LastLiveFrameTime = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

std::chrono::steady_clock::time_point LastLiveFrame() {
  const std::chrono::nanoseconds since(Frames.LastLiveFrameTime.load());
  return std::chrono::steady_clock::time_point(std::chrono::duration_cast<std::chrono::steady_clock::duration>(since));
}

}  // namespace cvx
