// The add window's refresher: while the window shows, its preview of the input being added is refreshed
// every 25 ms on the user-interface thread.
#pragma once

#include <QObject>
#include <QTimer>

namespace cvx {

class TAddAnalogForm;

class ANALOG_Inspector_Thread final : public QObject {
 public:
  // Runs from its creation (the window's show) until it is destroyed (the window's close).
  explicit ANALOG_Inspector_Thread(TAddAnalogForm& form);

  // One refresh: the IRIG time and the value panel.
  void UpdateAddAnalogForm();

 private:
  TAddAnalogForm& form_;
  QTimer timer_;
};

}  // namespace cvx
