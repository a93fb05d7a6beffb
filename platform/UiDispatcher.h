// The hand-over of work from worker threads to the user-interface thread (Synchronize and Queue).
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace cvx {

// Calls are run by the UI thread in the order they were handed over. A concrete dispatcher only says how
// the UI thread is woken to run them (an event-loop post, or a test thread that serves them).
class UiDispatcher {
 public:
  virtual ~UiDispatcher() = default;
  UiDispatcher(const UiDispatcher&) = delete;
  UiDispatcher& operator=(const UiDispatcher&) = delete;

  // Runs fn on the UI thread and returns once it has run; an exception it throws is rethrown here.
  // Called on the UI thread itself, fn runs at once.
  void Synchronize(std::function<void()> fn);
  // Hands fn to the UI thread and returns at once.
  void Queue(std::function<void()> fn);
  // Runs every call handed over so far. Only the UI thread calls it.
  void RunPending();
  // On the UI thread: serves calls until done() is true or the time-out ends; returns done().
  bool ServeUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  // Wakes a ServeUntil so that it tests its condition again.
  void Nudge();

  bool IsUiThread() const { return std::this_thread::get_id() == uiThread_; }

 protected:
  // The constructing thread is the UI thread.
  UiDispatcher() : uiThread_(std::this_thread::get_id()) {}
  // Asks the UI thread to call RunPending soon; called with no lock held.
  virtual void WakeUi() = 0;

 private:
  struct Call {
    std::function<void()> fn;
    bool synchronous = false;
    bool done = false;
    std::exception_ptr error;
  };
  void Post(const std::shared_ptr<Call>& call);

  std::thread::id uiThread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<Call>> pending_;
};

// The dispatcher that worker threads hand their UI work to; null while the process has no UI thread,
// in which case Synchronize and Queue run the call on the calling thread.
UiDispatcher* AppDispatcher();
void SetAppDispatcher(UiDispatcher* dispatcher);

}  // namespace cvx
