// How the tool windows made at start are opened from a menu: shown modeless, or brought to the front
// when already up (a showing starts their work, so a second one must not).
#pragma once

#include <QWidget>

namespace cvx {

inline void ShowModeless(QWidget* window) {
  if (window == nullptr) return;
  if (window->isVisible()) {
    window->raise();
    window->activateWindow();
    return;
  }
  window->show();
}

}  // namespace cvx
