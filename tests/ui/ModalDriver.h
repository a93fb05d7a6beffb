// Drives modal windows in offscreen tests: an action runs once the window shows, from inside its exec.
#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>

namespace cvx::testing {

// Polls every 5 ms until the widget is visible, then runs the action once (a modal dialog's exec has begun
// by then). The action may itself wait for a further window.
inline void WhenShown(QWidget* widget, std::function<void()> action) {
  auto* timer = new QTimer(widget);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, widget, [widget, timer, action = std::move(action)] {
    if (!widget->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    action();
  });
  timer->start();
}

}  // namespace cvx::testing
