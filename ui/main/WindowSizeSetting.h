// The main window's size kept per user in the settings store, product key "Software\NVB\Corvexanth\".
#pragma once

#include <string>
#include <vector>

namespace cvx {

struct WindowSizeSetting {
  bool saveEnabled = true;
  bool maximized = false;
  int width = 1280;
  int height = 600;
  // Run-log lines on stored values that were not taken.
  std::vector<std::string> notes;
};

// The stored values over the defaults. A stored width or height that is not a positive decimal number,
// or that is larger than the screen (screenWidth x screenHeight), keeps its default, with a note.
WindowSizeSetting LoadWindowSizeSetting(int screenWidth, int screenHeight);

// What the close writes: with saving on, "SaveWindowSize" "TRUE" and either "IsMaximized" "TRUE" alone (the
// last normal size stays stored) or "IsMaximized" "FALSE" with the size; with saving off only
// "SaveWindowSize" "FALSE". Nothing when the store cannot be written.
void SaveWindowSizeSetting(const WindowSizeSetting& current);

}  // namespace cvx
