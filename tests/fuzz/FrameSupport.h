// What the ASCB-D frame targets share: the small registry they decode through, loaded once at their
// start, and the frame history that lets each input's first frame follow the one before it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ascbd/PddDecoder.h"
#include "tests/fuzz/FuzzSupport.h"

namespace cvx::fuzz {

inline void LoadFuzzRegistry() {
  const std::vector<std::uint8_t> registry = ReadFuzzData("registry.le_reg");
  Require(InitializePdd(registry) == 0, "the registry of the fuzz data loads");
}

// The decoder copies a frame's pieces only when its number follows the last one taken. Each input's frames
// are made to follow whatever came before, so the copy is reached whatever number an input carries and
// one input's run does not hang on the input before it.
inline void StartFrameRun(std::uint32_t firstFrameNumber) {
  PddReceive.lastFrameNumber = firstFrameNumber - 1;
  PddReceive.previousFrameNumber = firstFrameNumber - 2;
}

}  // namespace cvx::fuzz
