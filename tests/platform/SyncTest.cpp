#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/Event.h"
#include "platform/NamedMutex.h"

namespace cvx {
namespace {

using namespace std::chrono_literals;

TEST(MutexLock, IsRecursiveOnTheOwningThread) {
  MutexLock outer("SyncTestRecursive", 100ms);
  ASSERT_TRUE(outer.Locked());
  MutexLock inner("SyncTestRecursive", 100ms);
  EXPECT_TRUE(inner.Locked());
}

TEST(MutexLock, TimesOutWithoutTouchingGuardedState) {
  int guarded = 0;
  std::atomic<bool> held{false};
  std::atomic<bool> release{false};
  std::thread holder([&] {
    MutexLock lock("SyncTestTimeout", 1000ms);
    held = true;
    while (!release) std::this_thread::sleep_for(1ms);
  });
  while (!held) std::this_thread::sleep_for(1ms);
  {
    MutexLock lock("SyncTestTimeout", 30ms);
    if (lock) guarded = 1;
    EXPECT_FALSE(lock.Locked());
  }
  EXPECT_EQ(guarded, 0);
  release = true;
  holder.join();
  MutexLock after("SyncTestTimeout", 100ms);
  EXPECT_TRUE(after.Locked());
}

TEST(NamedMutex, OneNameIsOneMutex) {
  EXPECT_EQ(&NamedMutex::Get("SyncTestSame"), &NamedMutex::Get("SyncTestSame"));
  EXPECT_NE(&NamedMutex::Get("SyncTestSame"), &NamedMutex::Get("SyncTestOther"));
}

TEST(Event, ReleasesOneWaitThenIsClearAgain) {
  Event event;
  EXPECT_FALSE(event.WaitFor(5ms));
  event.Set();
  EXPECT_TRUE(event.WaitFor(5ms));
  EXPECT_FALSE(event.WaitFor(5ms));
  event.Set();
  event.Reset();
  EXPECT_FALSE(event.WaitFor(5ms));
}

TEST(Event, WakesAWaiterOnAnotherThread) {
  Event event;
  std::atomic<bool> woke{false};
  std::thread waiter([&] { woke = event.WaitFor(5s); });
  std::this_thread::sleep_for(10ms);
  event.Set();
  waiter.join();
  EXPECT_TRUE(woke.load());
}

}  // namespace
}  // namespace cvx
