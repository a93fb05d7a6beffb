// The hourglass shown while a database or spreadsheet query runs, Qt-free; the window installs how it
// is shown. Every path that shows it restores it, a box after it included.
#pragma once

namespace cvx {

class WaitCursorDisplay {
 public:
  virtual ~WaitCursorDisplay() = default;
  virtual void Show() = 0;
  virtual void Restore() = 0;
};

// Installs the display (nullptr: the hourglass is not shown); the caller keeps it alive while installed.
void SetWaitCursorDisplay(WaitCursorDisplay* display);

// Shows the hourglass from construction until Restore() or destruction, whichever comes first.
class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor() { Restore(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

  void Restore();

 private:
  WaitCursorDisplay* display_;
};

}  // namespace cvx
