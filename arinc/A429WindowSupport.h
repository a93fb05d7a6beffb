// What the ARINC-429 and analog entry windows share of Qt: the main window's grid.
#pragma once

#include "platform/qt/WindowEdits.h"
#include "ui/MainFormAccess.h"

namespace cvx {

// After a window changed the channel map: the grid shows the rows in view again.
inline void RepaintMainGrid() {
  if (MainFormAccess* main = MainFormLink()) main->RepaintVisibleGridRows();
}

}  // namespace cvx
