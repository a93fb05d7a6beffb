/*
 * Keeps the window's size, its maximized state and the save switch as strings in the settings
 * store. Loading starts from the struct's defaults and replaces them value by value, collecting a
 * note for each rejected dimension. Saving writes the switch first, then the state, and the size
 * only for a window that isn't maximized.
 */
#include "ui/main/WindowSizeSetting.h"

#include <charconv>
#include <string>

#include "engine/FormatText.h"
#include "platform/RegistryStore.h"

namespace cvx {

namespace {

const char kProductKey[] = "";

// A size larger than the screen would have the window system lay out a window of that size.
int StoredDimension(const char* name, int fallback, int screen, std::vector<std::string>& notes) {
  const auto text = AppRegistry().ReadString(kProductKey, name);
  if (!text || text->empty()) return fallback;
  int value = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  // The end check refuses trailing text: "800px" parses as 800 but stops at the "p". Numbers too
  // large for int fail through error.
  if (error != std::errc() || end != text->data() + text->size() || value <= 0) {
    notes.push_back(FormatText("Stored %s \"%.64s\" is not a number of pixels; the window uses %d", name,
                               text->c_str(), fallback));
    return fallback;
  }
  if (value > screen) {
    notes.push_back(
        FormatText("Stored %s %d is larger than the screen (%d); the window uses %d", name, value, screen, fallback));
    return fallback;
  }
  return value;
}

}  // namespace

WindowSizeSetting LoadWindowSizeSetting(int screenWidth, int screenHeight) {
  WindowSizeSetting setting;
  if (!AppRegistry().KeyExists(kProductKey)) return setting;
  // A missing value equals neither string, so saving stays on and maximized stays off.
  setting.saveEnabled = AppRegistry().ReadString(kProductKey, "SaveWindowSize") != "FALSE";
  setting.maximized = AppRegistry().ReadString(kProductKey, "IsMaximized") == "TRUE";
  setting.width = StoredDimension("WindowWidth", setting.width, screenWidth, setting.notes);
  setting.height = StoredDimension("WindowHeight", setting.height, screenHeight, setting.notes);
  return setting;
}

void SaveWindowSizeSetting(const WindowSizeSetting& current) {
  RegistryStore& store = AppRegistry();
  if (!current.saveEnabled) {
    store.WriteString(kProductKey, "SaveWindowSize", "FALSE");
    return;
  }
  // If this first write fails, the rest is skipped.
  if (!store.WriteString(kProductKey, "SaveWindowSize", "TRUE")) return;
  if (current.maximized) {
    store.WriteString(kProductKey, "IsMaximized", "TRUE");
    return;
  }
  store.WriteString(kProductKey, "IsMaximized", "FALSE");
  store.WriteString(kProductKey, "WindowWidth", std::to_string(current.width));
  store.WriteString(kProductKey, "WindowHeight", std::to_string(current.height));
}

}  // namespace cvx
