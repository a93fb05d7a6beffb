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

 protected:
  void WakeUi() override;

 private:
  // Posted wake-ups are delivered to this object, so none reaches a dispatcher that is gone.
  QObject receiver_;
};

}  // namespace cvx
