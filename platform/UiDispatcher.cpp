/*
 * Holds a queue of calls that other threads fill and the UI thread empties. A handed-over call
 * goes through Post, which appends it under the mutex and wakes the UI thread; RunPending takes
 * the calls out one at a time through TakeRunnable and runs them with the mutex released. The
 * waits loop over RunPending until their condition holds or time runs out. Whether a top-level
 * call may run depends on two counters that belong to the UI thread alone.
 */
#include "platform/UiDispatcher.h"

#include <atomic>

namespace cvx {

namespace {
std::atomic<UiDispatcher*> appDispatcher{nullptr};
}

UiDispatcher* AppDispatcher() { return appDispatcher.load(); }
void SetAppDispatcher(UiDispatcher* dispatcher) { appDispatcher.store(dispatcher); }

UiDispatcher::Wait::Wait(UiDispatcher& dispatcher) : dispatcher_(dispatcher) { ++dispatcher_.waits_; }

UiDispatcher::Wait::~Wait() {
  if (--dispatcher_.waits_ == 0) dispatcher_.WakeUi();
}

void UiDispatcher::Post(const std::shared_ptr<Call>& call) {
  {
    std::lock_guard lock(mutex_);
    pending_.push_back(call);
  }
  changed_.notify_all();
  WakeUi();
}

void UiDispatcher::Synchronize(std::function<void()> fn) {
  if (IsUiThread()) {
    fn();
    return;
  }
  auto call = std::make_shared<Call>();
  call->fn = std::move(fn);
  call->synchronous = true;
  Post(call);
  std::unique_lock lock(mutex_);
  // RunPending sets done under the same mutex, so a call that finishes before this wait begins is
  // still seen.
  changed_.wait(lock, [&] { return call->done; });
  if (call->error) std::rethrow_exception(call->error);
}

void UiDispatcher::Queue(std::function<void()> fn) {
  auto call = std::make_shared<Call>();
  call->fn = std::move(fn);
  Post(call);
}

void UiDispatcher::QueueAtTopLevel(std::function<void()> fn) {
  auto call = std::make_shared<Call>();
  call->fn = std::move(fn);
  call->topLevel = true;
  Post(call);
}

bool UiDispatcher::AtTopLevel() const { return waits_ == 0 && callsRunning_ == 0 && !InNestedLoop(); }

// A held-back call keeps its place while later ones pass it: with a top-level A before a plain B,
// a UI thread inside a wait gets B, then nullptr, and heldBack is true.
std::shared_ptr<UiDispatcher::Call> UiDispatcher::TakeRunnable(bool& heldBack) {
  const bool atTop = AtTopLevel();
  std::lock_guard lock(mutex_);
  for (auto call = pending_.begin(); call != pending_.end(); ++call) {
    if ((*call)->topLevel && !atTop) {
      heldBack = true;
      continue;
    }
    std::shared_ptr<Call> taken = std::move(*call);
    pending_.erase(call);
    return taken;
  }
  return nullptr;
}

void UiDispatcher::RunPending() {
  bool heldBack = false;
  for (;;) {
    const std::shared_ptr<Call> call = TakeRunnable(heldBack);
    if (!call) break;
    std::exception_ptr error;
    ++callsRunning_;
    try {
      call->fn();
    } catch (...) {
      error = std::current_exception();
    }
    --callsRunning_;
    {
      std::lock_guard lock(mutex_);
      call->done = true;
      call->error = error;
    }
    changed_.notify_all();
    // A synchronous call's exception belongs to the thread blocked in Synchronize. A queued call
    // has nobody waiting, so its exception leaves RunPending here and the calls behind it stay
    // queued.
    if (error && !call->synchronous) std::rethrow_exception(error);
  }
  // A wait or a call that ends wakes the thread again itself; a modal window's loop does not.
  if (heldBack && InNestedLoop()) WakeUiLater();
}

bool UiDispatcher::Serve(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    RunPending();
    if (done()) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    // The short slice covers a condition that changes without a Nudge.
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(5)));
  }
}

bool UiDispatcher::ServeUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const Wait wait(*this);
  return Serve(done, timeout);
}

bool UiDispatcher::ServeTopLevelUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  // No Wait is made here, so waits_ is not raised and top-level calls can run.
  return Serve(done, timeout);
}

bool UiDispatcher::RunEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  return ServeUntil(done, timeout);
}

void UiDispatcher::Nudge() { changed_.notify_all(); }

}  // namespace cvx
