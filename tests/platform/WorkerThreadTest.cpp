#include "platform/WorkerThread.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestUiDispatcher.h"
#include "tests/support/WaitUntil.h"

namespace cvx {
namespace {

using namespace std::chrono_literals;

class SynchronizingWorker final : public WorkerThread {
 public:
  ~SynchronizingWorker() override { Stop(); }
  std::atomic<int> uiCalls{0};
  std::atomic<bool> ranOnUiThread{true};
  std::atomic<bool> synchronizing{false};

 protected:
  void Execute() override {
    while (!Terminated()) {
      synchronizing = true;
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
  ASSERT_TRUE(testing::WaitUntil([&] { return worker.synchronizing.load(); }));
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

// Waits as a receiver does: on a descriptor, with a long time-out, and counts how each wait ended.
class WaitingWorker final : public WorkerThread {
 public:
  explicit WaitingWorker(int descriptor) : descriptor_(descriptor) {}
  ~WaitingWorker() override { Stop(); }
  std::atomic<int> waits{0};
  std::string name;

 protected:
  void Execute() override {
    char text[16] = {};
    pthread_getname_np(pthread_self(), text, sizeof text);
    name = text;
    const int descriptors[] = {descriptor_};
    while (WaitReadable(descriptors, std::chrono::hours(1))) {
      char byte = 0;
      // Nothing to read after a wake; the descriptor is non-blocking.
      [[maybe_unused]] const ssize_t n = ::recv(descriptor_, &byte, 1, MSG_DONTWAIT);
      ++waits;
    }
  }

 private:
  int descriptor_;
};

bool WaitsReach(const std::atomic<int>& waits, int count) {
  testing::WaitUntil([&] { return waits >= count; });
  return waits == count;
}

TEST(WorkerThread, AWaitEndsWhenItsDescriptorIsReadableWhenWokenAndAtOnceWhenTerminated) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM, 0, pair), 0);
  {
    WaitingWorker worker(pair[0]);
    worker.Start();
    ASSERT_EQ(::send(pair[1], "x", 1, 0), 1);
    EXPECT_TRUE(WaitsReach(worker.waits, 1));
    worker.Wake();
    EXPECT_TRUE(WaitsReach(worker.waits, 2));
    // A wake is used up by the wait it ended: the next wait waits again.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(worker.waits, 2);
    const auto start = std::chrono::steady_clock::now();
    worker.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(worker.waits, 2);
    EXPECT_EQ(worker.name, "WaitingWorker") << "named after its class";
  }
  ::close(pair[0]);
  ::close(pair[1]);
}

TEST(WorkerThread, AWakeBeforeTheWaitEndsThatWaitAndANameSetIsTheOneShown) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM, 0, pair), 0);
  {
    WaitingWorker worker(pair[0]);
    worker.SetName("adapter-liveness-ticks");
    worker.Wake();
    worker.Start();
    EXPECT_TRUE(WaitsReach(worker.waits, 1));
    worker.Stop();
    EXPECT_EQ(worker.name, "adapter-livenes");
  }
  ::close(pair[0]);
  ::close(pair[1]);
}

TEST(WorkerThread, DefaultNamesAreTheClassWithoutNamespaceOrThreadCutTo15) {
  const struct {
    const char* mangled;
    const char* name;
  } cases[] = {{"N3cvx13SsdReadThreadE", "SsdRead"},
               {"N3cvx20ARINC429RXReadThreadE", "ARINC429RXRead"},
               {"N3cvx13ARINC717ClassE", "ARINC717Class"},
               {"N3cvx21ASCBD24KRAWReadThreadE", "ASCBD24KRAWRead"},
               {"6Thread", "Thread"},
               {"N3cvx27AVeryLongNameOfAWorkerClassE", "AVeryLongNameOf"}};
  for (const auto& c : cases) EXPECT_EQ(DefaultThreadName(c.mangled), c.name) << c.mangled;
}

TEST(ThreadPriority, TheHighestGrantedIsTheRealTimeClassTheLimitsAllowAndTheLowestNiceBeside) {
  constexpr std::uint64_t kUnlimited = UINT64_MAX;
  const struct {
    PriorityLimits limits;
    SchedulingChoice choice;
  } cases[] = {
      // A desktop user without limits: no real-time class, and the nice it has.
      {{0, 0, false, 0}, {false, 0, 0}},
      {{0, 0, false, 5}, {false, 0, 5}},
      // RLIMIT_NICE 25 lets nice go down to -5; 40 and more reach -20.
      {{0, 25, false, 0}, {false, 0, -5}},
      {{0, 40, false, 3}, {false, 0, -20}},
      {{0, kUnlimited, false, 0}, {false, 0, -20}},
      // A limit that only allows a nice above the current one leaves the current one.
      {{0, 15, false, 0}, {false, 0, 0}},
      // RLIMIT_RTPRIO grants the class up to its value, never above the interrupt threads.
      {{1, 0, false, 0}, {true, 1, 0}},
      {{20, 25, false, 0}, {true, 20, -5}},
      {{99, 0, false, 0}, {true, kHighestRealTimePriority, 0}},
      {{kUnlimited, 0, false, 0}, {true, kHighestRealTimePriority, 0}},
      // CAP_SYS_NICE lifts both limits.
      {{0, 0, true, 0}, {true, kHighestRealTimePriority, -20}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChooseHighestGranted(c.limits), c.choice)
        << c.limits.realTimeLimit << " " << c.limits.niceLimit << " " << c.limits.mayRaiseAny << " "
        << c.limits.currentNice;
  }
}

TEST(ThreadPriority, AThreadAskingForTheHighestGrantedRunsWithWhatTheSystemsLimitsChoose) {
  struct SchedulingWorker final : WorkerThread {
    ~SchedulingWorker() override { Stop(); }
    std::string scheduling;
    void Execute() override { scheduling = DescribeThreadScheduling(); }
  } worker;
  worker.SetPriority(ThreadPriority::HighestGranted);
  worker.Start();
  worker.Join();
  EXPECT_TRUE(worker.PriorityApplied());
  const SchedulingChoice choice = ChooseHighestGranted(ReadPriorityLimits());
  const std::string niced = "SCHED_OTHER nice " + std::to_string(choice.nice);
  // A control group without real-time time refuses the class whatever the limits say; the nice then holds.
  if (choice.realTime && worker.scheduling != niced) {
    EXPECT_EQ(worker.scheduling, "SCHED_FIFO " + std::to_string(choice.realTimePriority));
  } else {
    EXPECT_EQ(worker.scheduling, niced);
  }
  EXPECT_EQ(DescribeThreadScheduling().rfind("SCHED_OTHER nice ", 0), 0u) << "the starting thread keeps its own";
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
