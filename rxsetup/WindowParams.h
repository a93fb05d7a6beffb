// How an adapter window sits among the program's windows, settled at its first showing as the window's
// creation parameters are: a task-bar button of its own (it stays open while the main window is
// minimised), or a window that belongs to the main window.
#pragma once

#include <QWidget>
#include <cstdint>

namespace cvx {

class AdapterWindowBase : public QWidget {
 public:
  // The MiscFlags bit that gives the window its own task-bar button (0: never); a centred window opens
  // in the middle of its screen.
  AdapterWindowBase(std::uint32_t ownTaskbarBit, bool centred);

  void setVisible(bool visible) override;

 private:
  void TakeWindowParams();

  std::uint32_t ownTaskbarBit_;
  bool centred_;
  bool paramsTaken_ = false;
};

}  // namespace cvx
