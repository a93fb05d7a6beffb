// A Consume-All run on a worker thread, as the receive set-up starts it: the generator on its own
// connection, each step's position queued to the window that started the run, then its end. Qt-free.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dbtools/ConsumeAllGenerator.h"
#include "platform/WorkerThread.h"

namespace cvx {

// What a run generates: the generator's arguments.
struct ConsumeAllRequest {
  std::string databasePath;
  std::int32_t configurationId = 0;
  std::string registryFileName;
  std::uint16_t bus2Base = 0;
  std::uint16_t otherBusDisplacement = 0;
};

// How a run reaches its window. Only the user-interface thread calls position and ended or touches
// detached; a run whose window let go of it shows nothing more.
struct ConsumeAllLink {
  std::function<void(int position)> position;
  // The run is over with the generator's result; its boxes are the generator's Messages().
  std::function<void(int result)> ended;
  bool detached = false;
};

class ConsumeAllThread final : public WorkerThread, public ConsumeAllProgress {
 public:
  ConsumeAllThread(ConsumeAllRequest request, std::shared_ptr<ConsumeAllLink> link);
  // A run still going is stopped before its next step, so nothing is written after it.
  ~ConsumeAllThread() override;

  // Read once the thread has ended.
  const TGenConsumeAllForm1& Generator() const { return generator_; }

  // ConsumeAllProgress, on the run's thread.
  void Position(int position) override;
  bool StopRequested() override { return Terminated(); }

 protected:
  void Execute() override;

 private:
  ConsumeAllRequest request_;
  std::shared_ptr<ConsumeAllLink> link_;
  TGenConsumeAllForm1 generator_;
};

}  // namespace cvx
