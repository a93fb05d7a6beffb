// The channel-map editing state of the main window: whether the map has unsaved edits, the MAP file it
// came from, and the grid row last selected. Used on the user-interface thread only.
#pragma once

#include <string>

namespace cvx {

struct MapEditingState {
  bool MapModifiedFlag = false;
  std::string CurrentMapFileName;
  int SelectedGridRow = 0;
};

extern MapEditingState MapEditing;

}  // namespace cvx
