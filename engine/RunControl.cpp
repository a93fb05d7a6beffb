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

}  // namespace cvx
