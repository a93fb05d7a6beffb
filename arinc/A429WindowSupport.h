// What the ARINC-429 and analog entry windows share of Qt: the main window the ARINC-429 ones are centred
// on, and its grid.
#pragma once

#include "platform/qt/WindowEdits.h"
#include "ui/MainFormAccess.h"

namespace cvx {

// The main window as the windows' parent, null while it does not exist.
inline QWidget* EntryWindowParent() {
  MainFormAccess* main = MainFormLink();
  return main != nullptr ? main->Widget() : nullptr;
}

// After a window changed the channel map: the grid shows the rows in view again.
inline void RepaintMainGrid() {
  if (MainFormAccess* main = MainFormLink()) main->RepaintVisibleGridRows();
}

}  // namespace cvx
