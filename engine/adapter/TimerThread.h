// The liveness timer: ages the adapters' liveness counters, so an adapter whose status datagrams stop
// counts as gone about two seconds later.
#pragma once

#include "platform/WorkerThread.h"

namespace cvx {

class TPeriodicTimerThread final : public WorkerThread {
 public:
  TPeriodicTimerThread();
  ~TPeriodicTimerThread() override;

 protected:
  void Execute() override;
};

}  // namespace cvx
