#include "rxsetup/RecordingButtons.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>

#include "rxsetup/WindowControls.h"

namespace cvx {

RecordingButtons::RecordingButtons(QWidget& window) : QObject(&window) {
  Row = new QHBoxLayout();
  StartButton = MakeButton(&window, "StartButton", QStringLiteral("Start"));
  StopButton = MakeButton(&window, "StopButton", QStringLiteral("Stop"));
  ExitButton = MakeButton(&window, "ExitButton", QStringLiteral("Exit"));
  connect(ExitButton, &QPushButton::clicked, &window, &QWidget::hide);
  for (QPushButton* button : {StartButton, StopButton, ExitButton}) Row->addWidget(button);
}

void RecordingButtons::Run(const std::function<CommandSteps()>& check) {
  if (Running() || !sequence_.Begin(check())) return;
  ShowRunning();
  RunNext();
}

void RecordingButtons::RunNext() {
  const std::optional<std::chrono::milliseconds> wait = sequence_.RunNext();
  if (!wait) {
    ShowRunning();
    return;
  }
  QTimer::singleShot(*wait, this, [this] { RunNext(); });
}

void RecordingButtons::ShowRunning() {
  StartButton->setEnabled(!Running());
  StopButton->setEnabled(!Running());
}

}  // namespace cvx
