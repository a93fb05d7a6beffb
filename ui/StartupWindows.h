// The windows made once at start, in table order, each held in its global pointer, all but the main
// window hidden; they live until the program ends. A window that nothing needs before the operator opens
// it waits for its first use instead: at start only its commands go in, and the first reach for its
// pointer makes it.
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
  // Set for a window made at its first use: puts in, at start, the commands that open it.
  void (*installCommands)() = nullptr;
};

class StartupWindowSet {
 public:
  // Each window is made before the next; the main window's creation runs its FormCreate. Only one set
  // lives at a time.
  explicit StartupWindowSet(std::span<const StartupWindow> table);
  // Destroys them in reverse order of making; none is made any more from the start of this.
  ~StartupWindowSet();
  StartupWindowSet(const StartupWindowSet&) = delete;
  StartupWindowSet& operator=(const StartupWindowSet&) = delete;

  // Makes the window of the live set's table that create makes, unless it has been made; nothing when no
  // set lives, its table does not hold that window, or this is not the user-interface thread.
  static void MakeOnFirstUse(QWidget* (*create)());

 private:
  void Make(std::size_t index);

  std::span<const StartupWindow> table_;
  std::vector<bool> made_;
  std::vector<std::unique_ptr<QWidget>> windows_;
};

// The global pointer of a window made at its first use: reading it makes the window when the program's
// window set waits for it, so that every reader finds the window as if it had been made at start.
template <typename Window>
class FirstUseWindow {
 public:
  constexpr explicit FirstUseWindow(QWidget* (*create)()) : create_(create) {}
  FirstUseWindow(const FirstUseWindow&) = delete;
  FirstUseWindow& operator=(const FirstUseWindow&) = delete;

  // Set by the window's create function, cleared by its destructor.
  FirstUseWindow& operator=(Window* window) {
    window_ = window;
    return *this;
  }

  // Const as a plain pointer's read is: making the window sets this pointer through its global name.
  Window* Get() const {
    if (window_ == nullptr) StartupWindowSet::MakeOnFirstUse(create_);
    return window_;
  }
  // The window when it has been made, without making it: for the steps that only wind a window down.
  Window* IfMade() const { return window_; }

  operator Window*() const { return Get(); }
  Window* operator->() const { return Get(); }

 private:
  QWidget* (*create_)();
  Window* window_ = nullptr;
};

}  // namespace cvx
