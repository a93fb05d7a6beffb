// The splash window shown while the start-up windows are made; it closes itself after 700 ms.
#pragma once

#include <QTimer>
#include <QWidget>

namespace cvx {

class TSplash1 final : public QWidget {
 public:
  TSplash1();

  // Closes the window at the first tick, once the message loop runs.
  void Timer1Timer();

 private:
  QTimer Timer1;
};

}  // namespace cvx
