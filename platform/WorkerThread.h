// Worker threads with a cooperative stop, interruptible sleeps and calls into the UI thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace cvx {

enum class ThreadPriority { Normal, AboveNormal, Highest, TimeCritical };

class WorkerThread {
 public:
  WorkerThread() = default;
  // A thread still running at destruction is terminated and waited for.
  virtual ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Starts Execute on a new thread; a second call does nothing.
  void Start();
  // Asks Execute to end; wakes a SleepFor at once.
  void Terminate();
  bool Terminated() const { return terminated_.load(); }
  // Waits until Execute has returned. On the UI thread, calls handed over by Synchronize and Queue keep
  // running meanwhile, so a worker blocked in Synchronize cannot deadlock with the waiting UI thread.
  void WaitFor();
  // Terminate then WaitFor.
  void Stop();
  bool Started() const { return thread_.joinable(); }
  bool Finished() const { return finished_.load(); }

  // Takes effect when the thread starts (or at once when it runs); best effort, never fatal.
  void SetPriority(ThreadPriority priority) { priority_ = priority; }
  // Whether the last priority change took effect (true for Normal).
  bool PriorityApplied() const { return priorityApplied_.load(); }

 protected:
  virtual void Execute() = 0;
  // Sleeps for the duration, or less when terminated; returns false when terminated.
  bool SleepFor(std::chrono::milliseconds duration);
  bool SleepUntil(std::chrono::steady_clock::time_point deadline);
  void Synchronize(std::function<void()> fn);
  void Queue(std::function<void()> fn);

 private:
  void Run();

  std::thread thread_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> priorityApplied_{true};
  ThreadPriority priority_ = ThreadPriority::Normal;
  std::mutex sleepMutex_;
  std::condition_variable sleepWake_;
};

// Raises the calling thread's scheduling priority where the system allows it.
bool ApplyThreadPriority(ThreadPriority priority);
// Raises the whole process's priority where allowed (the real-time class of the original platform).
bool RaiseProcessPriority();

}  // namespace cvx
