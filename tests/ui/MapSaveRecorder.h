// A stand-in for the MAP save with its exports (SaveMapWithExports): it notes each path it is asked to
// save to and succeeds, clearing MapModifiedFlag as the save does, or fails, as the test says.
#pragma once

#include <string>
#include <vector>

#include "engine/channels/MapEditState.h"

namespace cvx::testing {

struct MapSaveRecorder {
  static inline std::vector<std::string> savedTo;
  static inline bool succeeds = true;

  static void Reset() {
    savedTo.clear();
    succeeds = true;
  }
  static bool Save(const std::string& path) {
    savedTo.push_back(path);
    if (succeeds) MapEditing.MapModifiedFlag = false;
    return succeeds;
  }
};

}  // namespace cvx::testing
