// Steps run inside a window's modal loop: the test queues what the operator does in a dialog before the
// click that shows it.
#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>

namespace cvx::testing {

// The step, once the dialog shows (inside its modal loop); the step must close it. Several may wait at once.
inline void WhenShown(QWidget* dialog, std::function<void()> step) {
  auto* poll = new QTimer(dialog);
  QObject::connect(poll, &QTimer::timeout, dialog, [poll, dialog, step = std::move(step)] {
    if (!dialog->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    step();
  });
  poll->start(10);
}

}  // namespace cvx::testing
