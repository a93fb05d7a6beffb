/*
 * Runs Execute on a thread of its own and lets other threads stop it, wake it or wait for it.
 * Start leads to Run, which names the thread, applies its priority, calls Execute, then sets
 * finished_ and nudges the UI dispatcher. The sleeps and waits offered to Execute all end in
 * WaitReadableUntil, which polls an eventfd beside the caller's descriptors, so that Terminate and
 * Wake reach a sleeping thread. The rest works out the scheduling that the system's limits allow
 * and applies it to the calling thread.
 */
#include "platform/WorkerThread.h"

#include <cxxabi.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string_view>
#include <system_error>
#include <typeinfo>

#include "platform/UiDispatcher.h"

namespace cvx {

namespace {

using Clock = std::chrono::steady_clock;

// The system's limit for a thread name, without its NUL.
constexpr std::size_t kThreadNameMax = 15;

// Splits the time because ppoll takes nanoseconds only below one second: 1,500 ms becomes 1 s and
// 500,000,000 ns.
timespec TimeLeft(Clock::duration left) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds);
  return {static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())};
}

}  // namespace

WorkerThread::WorkerThread() : wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (wakeFd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

WorkerThread::~WorkerThread() {
  // A derived class must stop its thread in its own destructor; this is the last guard.
  if (thread_.joinable()) Stop();
  ::close(wakeFd_);
}

void WorkerThread::Start() {
  if (thread_.joinable()) return;
  // For a polymorphic object typeid gives the derived class, so each kind of worker gets a name of
  // its own.
  if (name_.empty()) name_ = DefaultThreadName(typeid(*this).name());
  thread_ = std::thread([this] { Run(); });
}

void WorkerThread::Run() {
  ::pthread_setname_np(::pthread_self(), name_.substr(0, kThreadNameMax).c_str());
  // The scheduling calls act on the thread that makes them, so this must run on the new thread and
  // not in Start.
  priorityApplied_ = ApplyThreadPriority(priority_);
  Execute();
  // Set before the nudge, so that a UI thread woken in WaitFor finds its condition true.
  finished_ = true;
  if (auto* ui = AppDispatcher()) ui->Nudge();
}

void WorkerThread::SignalWake() {
  const std::uint64_t one = 1;
  // The count only saturates after 2^64 - 1 wakes nobody read; a write that fails leaves it readable.
  [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

void WorkerThread::Terminate() {
  // The flag goes first: a thread woken before it was set would take the wake for an ordinary one,
  // read it back and go on.
  terminated_ = true;
  SignalWake();
}

void WorkerThread::Wake() { SignalWake(); }

void WorkerThread::WaitFor() {
  if (!thread_.joinable()) return;
  if (IsCallingThread()) return;
  UiDispatcher* ui = AppDispatcher();
  if (ui && ui->IsUiThread()) {
    // Serves in slices of 100 ms until Execute has returned; the join below then waits only for
    // the thread's last steps.
    while (!ui->ServeUntil([this] { return finished_.load(); }, std::chrono::milliseconds(100))) {
    }
  }
  thread_.join();
}

void WorkerThread::Join() {
  if (thread_.joinable() && !IsCallingThread()) thread_.join();
}

void WorkerThread::Stop() {
  Terminate();
  WaitFor();
}

bool WorkerThread::SleepFor(std::chrono::milliseconds duration) { return SleepUntil(Clock::now() + duration); }

bool WorkerThread::SleepUntil(Clock::time_point deadline) { return WaitReadableUntil({}, deadline); }

bool WorkerThread::WaitReadable(std::span<const int> descriptors, std::chrono::milliseconds timeout) {
  return WaitReadableUntil(descriptors, Clock::now() + timeout);
}

bool WorkerThread::WaitReadableUntil(std::span<const int> descriptors, Clock::time_point deadline) {
  assert(descriptors.size() <= kMostWaitDescriptors);
  pollfd waiters[kMostWaitDescriptors + 1] = {{wakeFd_, POLLIN, 0}};
  std::size_t count = 1;
  for (const int descriptor : descriptors.first(std::min(descriptors.size(), kMostWaitDescriptors))) {
    waiters[count++] = {descriptor, POLLIN, 0};
  }
  while (!Terminated()) {
    // Worked out anew after an interrupted poll, so that signals do not lengthen the wait. A
    // deadline already past ends it without a poll, and a pending wake is then left for the next
    // wait.
    const Clock::duration left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) break;
    const timespec wait = TimeLeft(left);
    const int ready = ::ppoll(waiters, count, &wait, nullptr);
    if (ready < 0 && errno == EINTR) continue;
    // A wake is taken back so that the next wait waits again; a stop stays, and ends every wait.
    if (ready > 0 && (waiters[0].revents & POLLIN) && !Terminated()) {
      // One read sets the counter back to zero, so three wakes before a wait end just that one
      // wait.
      std::uint64_t wakes = 0;
      [[maybe_unused]] const ssize_t read = ::read(wakeFd_, &wakes, sizeof wakes);
    }
    break;
  }
  // True covers data, a time-out and a wake alike; the caller has to find out which it was.
  return !Terminated();
}

void WorkerThread::Synchronize(std::function<void()> fn) {
  if (auto* ui = AppDispatcher()) {
    ui->Synchronize(std::move(fn));
  } else {
    fn();
  }
}

void WorkerThread::Queue(std::function<void()> fn) {
  if (auto* ui = AppDispatcher()) {
    ui->Queue(std::move(fn));
  } else {
    fn();
  }
}

void WorkerThread::QueueAtTopLevel(std::function<void()> fn) {
  if (auto* ui = AppDispatcher()) {
    ui->QueueAtTopLevel(std::move(fn));
  } else {
    fn();
  }
}

namespace {
int NiceValue(ThreadPriority priority) {
  switch (priority) {
    case ThreadPriority::Normal: return 0;
    case ThreadPriority::AboveNormal: return -2;
    case ThreadPriority::Highest: return -5;
    case ThreadPriority::TimeCritical: return -10;
    case ThreadPriority::HighestGranted: return 0;
  }
  return 0;
}

// CAP_SYS_NICE in the effective set, as /proc tells it (no capability library needed for one bit).
bool HasSysNice() {
  constexpr int kCapSysNice = 23;
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with("CapEff:")) continue;
    // Skips the seven characters of "CapEff:"; strtoull passes over the blank and reads
    // hexadecimal, so 800000 has bit 23 set and gives true.
    const std::uint64_t effective = std::strtoull(line.c_str() + 7, nullptr, 16);
    return (effective >> kCapSysNice) & 1u;
  }
  return false;
}

// A limit that cannot be read counts as 0, which grants nothing by itself; an unlimited one
// becomes the largest value, which ChooseHighestGranted cuts to its range.
std::uint64_t SoftLimit(int resource) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0) return 0;
  return limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX : static_cast<std::uint64_t>(limit.rlim_cur);
}

id_t CurrentThreadId() { return static_cast<id_t>(syscall(SYS_gettid)); }

bool ApplyChoice(const SchedulingChoice& choice) {
  if (choice.realTime) {
    const sched_param param{choice.realTimePriority};
    // A control group without real-time time refuses the class despite the limits: the nice still holds.
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) return true;
  }
  return setpriority(PRIO_PROCESS, CurrentThreadId(), choice.nice) == 0;
}
}  // namespace

SchedulingChoice ChooseHighestGranted(const PriorityLimits& limits) {
  constexpr int kLowestNice = -20;
  constexpr int kNiceBase = 20;
  SchedulingChoice choice;
  const std::uint64_t realTime =
      limits.mayRaiseAny ? kHighestRealTimePriority
                         : std::min<std::uint64_t>(limits.realTimeLimit, kHighestRealTimePriority);
  if (realTime >= 1) {
    choice.realTime = true;
    choice.realTimePriority = static_cast<int>(realTime);
  }
  int lowest = kLowestNice;
  if (!limits.mayRaiseAny) {
    // The limit counts down from nice 20: 30 allows 20 - 30 = -10, and 40 or more allows -20. A
    // limit of 0 gives 20, and the minimum below then keeps the current nice.
    const std::uint64_t niceLimit = std::min<std::uint64_t>(limits.niceLimit, kNiceBase - kLowestNice);
    lowest = kNiceBase - static_cast<int>(niceLimit);
  }
  choice.nice = std::min(limits.currentNice, lowest);
  return choice;
}

PriorityLimits ReadPriorityLimits() {
  PriorityLimits limits;
  limits.realTimeLimit = SoftLimit(RLIMIT_RTPRIO);
  limits.niceLimit = SoftLimit(RLIMIT_NICE);
  limits.mayRaiseAny = HasSysNice();
  // A nice value of -1 is valid, so only errno, cleared first, tells a failure from it.
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, CurrentThreadId());
  limits.currentNice = errno == 0 ? nice : 0;
  return limits;
}

std::string DescribeThreadScheduling() {
  int policy = SCHED_OTHER;
  sched_param param{};
  if (pthread_getschedparam(pthread_self(), &policy, &param) == 0 && (policy == SCHED_FIFO || policy == SCHED_RR)) {
    return std::string(policy == SCHED_FIFO ? "SCHED_FIFO " : "SCHED_RR ") + std::to_string(param.sched_priority);
  }
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, CurrentThreadId());
  return "SCHED_OTHER nice " + (errno == 0 ? std::to_string(nice) : std::string("unknown"));
}

bool ApplyThreadPriority(ThreadPriority priority) {
  // Normal changes nothing, so the thread keeps the scheduling it inherited from the thread that
  // started it.
  if (priority == ThreadPriority::Normal) return true;
  if (priority == ThreadPriority::HighestGranted) return ApplyChoice(ChooseHighestGranted(ReadPriorityLimits()));
  // On Linux a nice value set by thread id applies to that thread alone.
  return setpriority(PRIO_PROCESS, CurrentThreadId(), NiceValue(priority)) == 0;
}

// Linux keeps nice values per thread and new threads inherit them, so raising the starting thread before
// any other exists raises the whole process.
bool RaiseProcessPriority() { return setpriority(PRIO_PROCESS, 0, -5) == 0; }

std::string DefaultThreadName(const char* mangledClassName) {
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(mangledClassName, nullptr, nullptr, &status), &std::free);
  std::string name = status == 0 && demangled ? demangled.get() : mangledClassName;
  if (const std::size_t scope = name.rfind("::"); scope != std::string::npos) name.erase(0, scope + 2);
  constexpr std::string_view kSuffix = "Thread";
  // The size test keeps a class named just "Thread" from ending up nameless.
  // "DiskCacheCleanupThread" loses its suffix here and its 16th character below, which gives
  // "DiskCacheCleanu".
  if (name.size() > kSuffix.size() && name.ends_with(kSuffix)) name.resize(name.size() - kSuffix.size());
  return name.substr(0, kThreadNameMax);
}

}  // namespace cvx
