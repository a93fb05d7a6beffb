// The main window's size kept per user in the settings store, product key "Software\NVB\Corvexanth\".
#pragma once

namespace cvx {

struct WindowSizeSetting {
  bool saveEnabled = true;
  bool maximized = false;
  int width = 1280;
  int height = 600;
};

// The stored values over the defaults. A stored width or height that is not a positive decimal number
// keeps its default and is noted in the run log.
WindowSizeSetting LoadWindowSizeSetting();

// What the close writes: with saving on, "SaveWindowSize" "TRUE" and either "IsMaximized" "TRUE" alone (the
// last normal size stays stored) or "IsMaximized" "FALSE" with the size; with saving off only
// "SaveWindowSize" "FALSE". Nothing when the store cannot be written.
void SaveWindowSizeSetting(const WindowSizeSetting& current);

}  // namespace cvx
