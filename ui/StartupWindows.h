// The windows made once at start, in table order, each held in its global pointer, all but the main
// window hidden; they live until the program ends.
#pragma once

#include <QWidget>
#include <memory>
#include <span>
#include <vector>

namespace cvx {

struct StartupWindow {
  const char* className;
  // Makes the window and sets its global pointer; the window clears that pointer when it is destroyed.
  QWidget* (*create)();
};

class StartupWindowSet {
 public:
  // Each window is made before the next; the main window's creation runs its FormCreate.
  explicit StartupWindowSet(std::span<const StartupWindow> table);
  // Destroys them in reverse order.
  ~StartupWindowSet();
  StartupWindowSet(const StartupWindowSet&) = delete;
  StartupWindowSet& operator=(const StartupWindowSet&) = delete;

 private:
  std::vector<std::unique_ptr<QWidget>> windows_;
};

}  // namespace cvx
