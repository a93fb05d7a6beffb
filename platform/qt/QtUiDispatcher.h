// The UI dispatcher of the Qt event loop: worker threads' Synchronize and Queue calls run on the thread
// that owns the application object.
#pragma once

#include <QObject>

#include "platform/UiDispatcher.h"

namespace cvx {

// Construct on the UI thread after the application object; installs itself as the process's dispatcher
// for its lifetime. Every worker thread must be stopped before it is destroyed.
class QtUiDispatcher final : public UiDispatcher {
 public:
  QtUiDispatcher();
  ~QtUiDispatcher() override;

  bool RunEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) override;

 protected:
  void WakeUi() override;
  void WakeUiLater() override;
  // The program's own loop is the first; a test that runs none has its modal windows' loops first.
  bool InNestedLoop() const override;

 private:
  // Posted wake-ups are delivered to this object, so none reaches a dispatcher that is gone.
  QObject receiver_;
};

}  // namespace cvx
