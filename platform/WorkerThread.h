// Worker threads with a cooperative stop, waits that a stop or a wake cuts short, names the system shows,
// and calls into the UI thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <thread>

namespace cvx {

// HighestGranted is the most the system lets this process have: the real-time class where it may, else its
// lowest nice.
enum class ThreadPriority { Normal, AboveNormal, Highest, TimeCritical, HighestGranted };

// What the system lets the process set, as its limits and capabilities say.
struct PriorityLimits {
  std::uint64_t realTimeLimit = 0;  // RLIMIT_RTPRIO's soft limit; 0 gives no real-time class
  std::uint64_t niceLimit = 0;  // RLIMIT_NICE's soft limit: nice may go down to 20 minus it
  bool mayRaiseAny = false;  // CAP_SYS_NICE, which lifts both limits
  int currentNice = 0;
};
// The scheduling a thread asks for.
struct SchedulingChoice {
  bool realTime = false;  // SCHED_FIFO at realTimePriority
  int realTimePriority = 0;
  int nice = 0;  // for the normal class, or when the real-time class is refused after all
  bool operator==(const SchedulingChoice&) const = default;
};
// A real-time thread stays below the kernel's interrupt threads (50), which bring it the datagrams it reads.
inline constexpr int kHighestRealTimePriority = 49;
// The most the limits allow: the real-time class up to kHighestRealTimePriority, and the lowest nice the
// process may set (never above the one it has).
SchedulingChoice ChooseHighestGranted(const PriorityLimits& limits);
// The calling process's limits as the system tells them.
PriorityLimits ReadPriorityLimits();
// The calling thread's scheduling as read back from the system: "SCHED_FIFO 49", "SCHED_OTHER nice -5".
std::string DescribeThreadScheduling();

class WorkerThread {
 public:
  // Throws std::system_error, as std::thread does, when the system has no descriptor left for the wake.
  WorkerThread();
  // A thread still running at destruction is terminated and waited for.
  virtual ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Starts Execute on a new thread; a second call does nothing.
  void Start();
  // Asks Execute to end; ends every wait of the thread at once, this one and those after it.
  void Terminate();
  bool Terminated() const { return terminated_.load(); }
  // Ends the thread's current wait early, or its next one when it is not waiting: for a thread that waits
  // for work handed to it.
  void Wake();
  // Waits until Execute has returned. On the UI thread, calls handed over by Synchronize and Queue keep
  // running meanwhile, so a worker blocked in Synchronize cannot deadlock with the waiting UI thread.
  void WaitFor();
  // Waits until Execute has returned without serving any call: only for a thread that is past its last
  // hand-over to the UI thread and waits for nothing more, so that a wait inside the caller serves nothing.
  void Join();
  // Terminate then WaitFor.
  void Stop();
  bool Started() const { return thread_.joinable(); }
  bool Finished() const { return finished_.load(); }
  // Whether the caller runs on this thread, which can neither join nor destroy it.
  bool IsCallingThread() const { return thread_.get_id() == std::this_thread::get_id(); }

  // Takes effect when the thread starts (or at once when it runs); best effort, never fatal.
  void SetPriority(ThreadPriority priority) { priority_ = priority; }
  // Whether the last priority change took effect (true for Normal).
  bool PriorityApplied() const { return priorityApplied_.load(); }
  // The thread's role as top -H and perf show it, cut to the system's 15 characters; set before Start.
  // Without one the thread is named after its class (without "Thread").
  void SetName(std::string name) { name_ = std::move(name); }

  // The most descriptors one WaitReadable watches.
  static constexpr std::size_t kMostWaitDescriptors = 4;

 protected:
  virtual void Execute() = 0;
  // Sleeps for the duration, or less when terminated or woken; returns false when terminated.
  bool SleepFor(std::chrono::milliseconds duration);
  bool SleepUntil(std::chrono::steady_clock::time_point deadline);
  // Waits until one of the descriptors (at most kMostWaitDescriptors) has something to read, the time-out
  // passes, or the thread is woken or terminated; returns false when terminated. The thread sleeps
  // meanwhile, whatever the time-out.
  bool WaitReadable(std::span<const int> descriptors, std::chrono::milliseconds timeout);
  bool WaitReadableUntil(std::span<const int> descriptors, std::chrono::steady_clock::time_point deadline);
  void Synchronize(std::function<void()> fn);
  void Queue(std::function<void()> fn);
  // Runs only from the top of the UI thread's event loop (UiDispatcher::QueueAtTopLevel).
  void QueueAtTopLevel(std::function<void()> fn);

 private:
  void Run();
  void SignalWake();

  std::thread thread_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> priorityApplied_{true};
  ThreadPriority priority_ = ThreadPriority::Normal;
  std::string name_;
  // An eventfd: Terminate and Wake make it readable, which ends any wait; a wake is read back, a stop never.
  int wakeFd_ = -1;
};

// Raises the calling thread's scheduling priority where the system allows it.
bool ApplyThreadPriority(ThreadPriority priority);
// Raises the whole process's priority where allowed (the real-time class of the original platform).
bool RaiseProcessPriority();
// The name a thread of this class gets when none was set: "cvx::SsdReadThread" gives "SsdRead", at most
// 15 characters.
std::string DefaultThreadName(const char* mangledClassName);

}  // namespace cvx
