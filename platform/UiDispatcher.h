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
// the UI thread is woken to run them (an event-loop post, or a test thread that serves them), and how it
// runs its event loop while it waits.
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
  // As Queue, but fn runs only from the top of the event loop: never inside a wait of the UI thread
  // (ServeUntil, RunEventsUntil, a modal window's loop) and never inside another handed-over call. The
  // calls handed over meanwhile still run in their turn.
  void QueueAtTopLevel(std::function<void()> fn);
  // Runs every call handed over so far that may run now. Only the UI thread calls it.
  void RunPending();
  // On the UI thread: serves calls until done() is true or the time-out ends; returns done(). A wait.
  bool ServeUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  // On the UI thread: keeps the windows live (repaints, input, timers, calls) until done() is true or
  // the time-out ends; returns done(). A wait, as ServeUntil; without an event loop it is ServeUntil.
  virtual bool RunEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  // Wakes a ServeUntil so that it tests its condition again.
  void Nudge();

  bool IsUiThread() const { return std::this_thread::get_id() == uiThread_; }
  // Whether a top-level call would run now: the UI thread is in no wait and no call.
  bool AtTopLevel() const;

 protected:
  // The constructing thread is the UI thread.
  UiDispatcher() : uiThread_(std::this_thread::get_id()) {}
  // Asks the UI thread to call RunPending soon; called with no lock held.
  virtual void WakeUi() = 0;
  // Asks for a RunPending once a nested event loop may have ended; a top-level call waits for that.
  virtual void WakeUiLater() {}
  // Whether the UI thread runs an event loop inside its top one (a modal window).
  virtual bool InNestedLoop() const { return false; }
  // Serves calls as the top of the event loop does: for a UI thread that has no other loop (tests).
  bool ServeTopLevelUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

  // Marks a wait of the UI thread for its lifetime; when the last ends, the top-level calls it held back
  // are woken.
  class Wait {
   public:
    explicit Wait(UiDispatcher& dispatcher);
    ~Wait();
    Wait(const Wait&) = delete;
    Wait& operator=(const Wait&) = delete;

   private:
    UiDispatcher& dispatcher_;
  };

 private:
  struct Call {
    std::function<void()> fn;
    bool synchronous = false;
    bool topLevel = false;
    bool done = false;
    std::exception_ptr error;
  };
  void Post(const std::shared_ptr<Call>& call);
  // The first call that may run now, taken out of the queue; nullptr when none may.
  std::shared_ptr<Call> TakeRunnable(bool& heldBack);
  bool Serve(const std::function<bool()>& done, std::chrono::milliseconds timeout);

  std::thread::id uiThread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<Call>> pending_;
  // UI thread only: the waits and the handed-over calls it is inside now.
  int waits_ = 0;
  int callsRunning_ = 0;
};

// The dispatcher that worker threads hand their UI work to; null while the process has no UI thread,
// in which case Synchronize and Queue run the call on the calling thread.
UiDispatcher* AppDispatcher();
void SetAppDispatcher(UiDispatcher* dispatcher);

}  // namespace cvx
