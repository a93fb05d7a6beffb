#include "ui/WaitCursor.h"

namespace cvx {

namespace {
WaitCursorDisplay* installedDisplay = nullptr;
}  // namespace

void SetWaitCursorDisplay(WaitCursorDisplay* display) { installedDisplay = display; }

WaitCursor::WaitCursor() : display_(installedDisplay) {
  if (display_) display_->Show();
}

void WaitCursor::Restore() {
  if (display_) display_->Restore();
  display_ = nullptr;
}

}  // namespace cvx
