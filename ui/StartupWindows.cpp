#include "ui/StartupWindows.h"

namespace cvx {

StartupWindowSet::StartupWindowSet(std::span<const StartupWindow> table) {
  windows_.reserve(table.size());
  for (const StartupWindow& window : table) windows_.emplace_back(window.create());
}

StartupWindowSet::~StartupWindowSet() {
  while (!windows_.empty()) windows_.pop_back();
}

}  // namespace cvx
