// What the ARINC-429 entry windows share of Qt: their 8-bit texts as the widgets take them, and the main
// window they are centred on.
#pragma once

#include <QString>
#include <string_view>

#include "ui/MainFormAccess.h"

namespace cvx {

// Windows-1252 texts, shown through Latin-1.
inline QString Latin1Text(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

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
