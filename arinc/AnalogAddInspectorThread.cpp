#include "arinc/AnalogAddInspectorThread.h"

#include "arinc/AddAnalogChannel.h"

namespace cvx {

namespace {

constexpr int kRefreshMs = 25;

}  // namespace

ANALOG_Inspector_Thread::ANALOG_Inspector_Thread(TAddAnalogForm& form) : form_(form) {
  timer_.setInterval(kRefreshMs);
  connect(&timer_, &QTimer::timeout, this, &ANALOG_Inspector_Thread::UpdateAddAnalogForm);
  timer_.start();
}

void ANALOG_Inspector_Thread::UpdateAddAnalogForm() {
  form_.ShowPreview(AddAnalogLogic::UpdateAddAnalogForm(form_.Controls()));
}

}  // namespace cvx
