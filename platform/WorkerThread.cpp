#include "platform/WorkerThread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/UiDispatcher.h"

namespace cvx {

WorkerThread::~WorkerThread() {
  // A derived class must stop its thread in its own destructor; this is the last guard.
  if (thread_.joinable()) Stop();
}

void WorkerThread::Start() {
  if (thread_.joinable()) return;
  thread_ = std::thread([this] { Run(); });
}

void WorkerThread::Run() {
  priorityApplied_ = ApplyThreadPriority(priority_);
  Execute();
  finished_ = true;
  if (auto* ui = AppDispatcher()) ui->Nudge();
}

void WorkerThread::Terminate() {
  {
    std::lock_guard lock(sleepMutex_);
    terminated_ = true;
  }
  sleepWake_.notify_all();
}

void WorkerThread::WaitFor() {
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) return;
  UiDispatcher* ui = AppDispatcher();
  if (ui && ui->IsUiThread()) {
    while (!ui->ServeUntil([this] { return finished_.load(); }, std::chrono::milliseconds(100))) {
    }
  }
  thread_.join();
}

void WorkerThread::Stop() {
  Terminate();
  WaitFor();
}

bool WorkerThread::SleepFor(std::chrono::milliseconds duration) {
  return SleepUntil(std::chrono::steady_clock::now() + duration);
}

bool WorkerThread::SleepUntil(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(sleepMutex_);
  sleepWake_.wait_until(lock, deadline, [this] { return terminated_.load(); });
  return !terminated_.load();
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

namespace {
int NiceValue(ThreadPriority priority) {
  switch (priority) {
    case ThreadPriority::Normal: return 0;
    case ThreadPriority::AboveNormal: return -2;
    case ThreadPriority::Highest: return -5;
    case ThreadPriority::TimeCritical: return -10;
  }
  return 0;
}
}  // namespace

bool ApplyThreadPriority(ThreadPriority priority) {
  if (priority == ThreadPriority::Normal) return true;
  // On Linux a nice value set by thread id applies to that thread alone.
  const auto tid = static_cast<id_t>(syscall(SYS_gettid));
  return setpriority(PRIO_PROCESS, tid, NiceValue(priority)) == 0;
}

// Linux keeps nice values per thread and new threads inherit them, so raising the starting thread before
// any other exists raises the whole process.
bool RaiseProcessPriority() { return setpriority(PRIO_PROCESS, 0, -5) == 0; }

}  // namespace cvx
