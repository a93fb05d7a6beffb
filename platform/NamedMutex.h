// Process-wide recursive mutexes found by name, with timed waits and a scoped guard.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>

namespace cvx {

class NamedMutex {
 public:
  // The mutex of that name, made on first use; it lives until the process ends.
  static NamedMutex& Get(std::string_view name);

  bool TryLockFor(std::chrono::milliseconds wait) { return mutex_.try_lock_for(wait); }
  void Unlock() { mutex_.unlock(); }
  const std::string& Name() const { return name_; }

 private:
  explicit NamedMutex(std::string name) : name_(std::move(name)) {}
  std::string name_;
  // Recursive: a holder may take the same mutex again, as code paths that nest editors rely on.
  std::recursive_timed_mutex mutex_;
};

// Holds the mutex from construction to destruction when the wait succeeded; test Locked() before
// touching what it guards.
class MutexLock {
 public:
  MutexLock(NamedMutex& mutex, std::chrono::milliseconds wait);
  MutexLock(std::string_view name, std::chrono::milliseconds wait)
      : MutexLock(NamedMutex::Get(name), wait) {}
  ~MutexLock();
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  bool Locked() const { return locked_; }
  explicit operator bool() const { return locked_; }

 private:
  NamedMutex& mutex_;
  bool locked_;
};

}  // namespace cvx
