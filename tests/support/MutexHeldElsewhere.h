// A named mutex held by a thread of its own, as another thread of the program that keeps the lock past
// a wait does.
#pragma once

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "platform/NamedMutex.h"

namespace cvx::testing {

// Whether another thread could take the named mutex now: false while this thread (or another) holds it.
inline bool MutexFreeForOthers(const std::string& name) {
  return std::async(std::launch::async, [&name] {
           NamedMutex& mutex = NamedMutex::Get(name);
           const bool free = mutex.TryLockFor(std::chrono::milliseconds(0));
           if (free) mutex.Unlock();
           return free;
         })
      .get();
}

class MutexHeldElsewhere {
 public:
  ~MutexHeldElsewhere() { Release(); }

  // Returns once the mutex is held; it stays held until Release() or the end.
  void Hold(const std::string& name) {
    std::promise<void> held;
    std::future<void> heldSignal = held.get_future();
    release_ = std::promise<void>();
    holder_ = std::thread([this, name, held = std::move(held)]() mutable {
      NamedMutex& mutex = NamedMutex::Get(name);
      const bool locked = mutex.TryLockFor(std::chrono::hours(1));
      held.set_value();
      release_.get_future().wait();
      if (locked) mutex.Unlock();
    });
    heldSignal.wait();
  }
  void Release() {
    if (!holder_.joinable()) return;
    release_.set_value();
    holder_.join();
  }

 private:
  std::thread holder_;
  std::promise<void> release_;
};

}  // namespace cvx::testing
