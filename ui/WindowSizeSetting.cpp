#include "ui/WindowSizeSetting.h"

#include <charconv>
#include <string>

#include "engine/RunLog.h"
#include "platform/RegistryStore.h"

namespace cvx {

namespace {

const char kProductKey[] = "";

int StoredDimension(const char* name, int fallback) {
  const auto text = AppRegistry().ReadString(kProductKey, name);
  if (!text || text->empty()) return fallback;
  int value = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (error == std::errc() && end == text->data() + text->size() && value > 0) return value;
  RunLogWrite("\n%-25s Stored %s \"%.64s\" is not a number of pixels; the window uses %d", LogTimeNow().text,
              name, text->c_str(), fallback);
  return fallback;
}

}  // namespace

WindowSizeSetting LoadWindowSizeSetting() {
  WindowSizeSetting setting;
  if (!AppRegistry().KeyExists(kProductKey)) return setting;
  setting.saveEnabled = AppRegistry().ReadString(kProductKey, "SaveWindowSize") != "FALSE";
  setting.maximized = AppRegistry().ReadString(kProductKey, "IsMaximized") == "TRUE";
  setting.width = StoredDimension("WindowWidth", setting.width);
  setting.height = StoredDimension("WindowHeight", setting.height);
  return setting;
}

void SaveWindowSizeSetting(const WindowSizeSetting& current) {
  RegistryStore& store = AppRegistry();
  if (!current.saveEnabled) {
    store.WriteString(kProductKey, "SaveWindowSize", "FALSE");
    return;
  }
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
