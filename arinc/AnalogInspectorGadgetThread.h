// The analog inspector's refresher: while the window shows, its live texts are refreshed every 25 ms on
// the user-interface thread.
#pragma once

#include <QObject>
#include <QTimer>

namespace cvx {

class TAnalogInspectorForm;

class AnalogInspThread final : public QObject {
 public:
  // Runs from its creation (the window's show) until it is destroyed (the window's close).
  explicit AnalogInspThread(TAnalogInspectorForm& form);

  // One refresh of the live texts; the value is repainted at once.
  void UpdateInspector();

 private:
  TAnalogInspectorForm& form_;
  QTimer timer_;
};

}  // namespace cvx
