#include "arinc/AnalogInspectorGadgetThread.h"

#include "arinc/AnalogInspectorGadget.h"

namespace cvx {

namespace {

constexpr int kRefreshMs = 25;

}  // namespace

AnalogInspThread::AnalogInspThread(TAnalogInspectorForm& form) : form_(form) {
  timer_.setInterval(kRefreshMs);
  connect(&timer_, &QTimer::timeout, this, &AnalogInspThread::UpdateInspector);
  timer_.start();
}

void AnalogInspThread::UpdateInspector() {
  if (const std::optional<InspectorLiveTexts> live = form_.State().UpdateInspector()) form_.ShowLiveTexts(*live);
}

}  // namespace cvx
