#include "platform/UiDispatcher.h"

#include <atomic>

namespace cvx {

namespace {
std::atomic<UiDispatcher*> appDispatcher{nullptr};
}

UiDispatcher* AppDispatcher() { return appDispatcher.load(); }
void SetAppDispatcher(UiDispatcher* dispatcher) { appDispatcher.store(dispatcher); }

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
  changed_.wait(lock, [&] { return call->done; });
  if (call->error) std::rethrow_exception(call->error);
}

void UiDispatcher::Queue(std::function<void()> fn) {
  auto call = std::make_shared<Call>();
  call->fn = std::move(fn);
  Post(call);
}

void UiDispatcher::RunPending() {
  for (;;) {
    std::shared_ptr<Call> call;
    {
      std::lock_guard lock(mutex_);
      if (pending_.empty()) return;
      call = pending_.front();
      pending_.pop_front();
    }
    std::exception_ptr error;
    try {
      call->fn();
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard lock(mutex_);
      call->done = true;
      call->error = error;
    }
    changed_.notify_all();
    if (error && !call->synchronous) std::rethrow_exception(error);
  }
}

bool UiDispatcher::ServeUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    RunPending();
    if (done()) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    // The short slice covers a condition that changes without a Nudge.
    std::unique_lock lock(mutex_);
    if (pending_.empty()) changed_.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(5)));
  }
}

void UiDispatcher::Nudge() { changed_.notify_all(); }

}  // namespace cvx
