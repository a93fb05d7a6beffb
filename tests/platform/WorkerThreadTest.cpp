#include "platform/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/TestUiDispatcher.h"

namespace cvx {
namespace {

using namespace std::chrono_literals;

class SynchronizingWorker final : public WorkerThread {
 public:
  ~SynchronizingWorker() override { Stop(); }
  std::atomic<int> uiCalls{0};
  std::atomic<bool> ranOnUiThread{true};

 protected:
  void Execute() override {
    while (!Terminated()) {
      Synchronize([this] {
        ++uiCalls;
        if (!AppDispatcher()->IsUiThread()) ranOnUiThread = false;
      });
      SleepFor(1ms);
    }
  }
};

TEST(WorkerThread, WaitForOnUiThreadServesAWorkerBlockedInSynchronize) {
  testing::TestUiDispatcher ui;
  SynchronizingWorker worker;
  worker.Start();
  // The UI thread serves nothing until it waits; the worker is then blocked in Synchronize.
  std::this_thread::sleep_for(20ms);
  worker.Terminate();
  worker.WaitFor();
  EXPECT_TRUE(worker.Finished());
  EXPECT_GE(worker.uiCalls.load(), 1);
  EXPECT_TRUE(worker.ranOnUiThread.load());
}

class SleepingWorker final : public WorkerThread {
 public:
  ~SleepingWorker() override { Stop(); }
  std::atomic<bool> sleepCompleted{true};

 protected:
  void Execute() override { sleepCompleted = SleepFor(std::chrono::hours(1)); }
};

TEST(WorkerThread, TerminateCutsASleepShort) {
  SleepingWorker worker;
  worker.Start();
  std::this_thread::sleep_for(10ms);
  const auto start = std::chrono::steady_clock::now();
  worker.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_FALSE(worker.sleepCompleted.load());
}

class QueueingWorker final : public WorkerThread {
 public:
  ~QueueingWorker() override { Stop(); }
  std::atomic<int> order{0};
  int first = -1;
  int second = -1;

 protected:
  void Execute() override {
    Queue([this] { first = order++; });
    Queue([this] { second = order++; });
  }
};

TEST(WorkerThread, QueuedCallsRunOnTheUiThreadInOrder) {
  testing::TestUiDispatcher ui;
  QueueingWorker worker;
  worker.Start();
  worker.WaitFor();
  ui.RunUntil([&] { return worker.order == 2; }, 2s);
  EXPECT_EQ(worker.first, 0);
  EXPECT_EQ(worker.second, 1);
}

TEST(UiDispatcher, ExceptionInASynchronousCallReachesTheWorker) {
  testing::TestUiDispatcher ui;
  std::atomic<bool> caught{false};
  std::thread worker([&] {
    try {
      ui.Synchronize([] { throw std::runtime_error("boom"); });
    } catch (const std::runtime_error&) {
      caught = true;
    }
  });
  ui.RunUntil([&] { return caught.load(); }, 2s);
  worker.join();
  EXPECT_TRUE(caught.load());
}

}  // namespace
}  // namespace cvx
