/*
 * Calls AdapterLink.AgeLiveness about every 100 ms until the thread is terminated; the destructor
 * stops the thread before the object goes.
 */
#include "engine/adapter/TimerThread.h"

#include <chrono>

#include "engine/adapter/AdapterTables.h"

namespace cvx {

namespace {
constexpr std::chrono::milliseconds kLivenessTick{100};
}

TPeriodicTimerThread::TPeriodicTimerThread() { SetName("liveness-timer"); }

TPeriodicTimerThread::~TPeriodicTimerThread() { Stop(); }

void TPeriodicTimerThread::Execute() {
  while (!Terminated()) {
    AdapterLink.AgeLiveness();
    SleepFor(kLivenessTick);
  }
}

}  // namespace cvx
