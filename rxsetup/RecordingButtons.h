// The Start, Stop and Exit buttons of a recording window and the command steps they run from a timer, so
// that the pauses between the steps never hold up the user-interface thread; Start and Stop stay
// disabled while a list runs.
#pragma once

#include <QObject>
#include <functional>

#include "rxsetup/CommandSequence.h"

class QHBoxLayout;
class QPushButton;
class QWidget;

namespace cvx {

class RecordingButtons final : public QObject {
 public:
  // Exit hides the window.
  explicit RecordingButtons(QWidget& window);

  // The steps the check makes, run unless a list runs already (nothing is checked then).
  void Run(const std::function<CommandSteps()>& check);
  bool Running() const { return sequence_.Running(); }

  QHBoxLayout* Row = nullptr;
  QPushButton* StartButton = nullptr;
  QPushButton* StopButton = nullptr;
  QPushButton* ExitButton = nullptr;

 private:
  void RunNext();
  void ShowRunning();

  CommandSequence sequence_;
};

}  // namespace cvx
