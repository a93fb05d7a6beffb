#include "platform/qt/QtUiDispatcher.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

namespace cvx {

namespace {

using namespace std::chrono_literals;

// How often a wait looks at its condition, and how soon a call held back by a modal window looks again.
constexpr auto kWaitSlice = 10ms;
constexpr auto kHeldBackRetry = 25ms;

}  // namespace

QtUiDispatcher::QtUiDispatcher() { SetAppDispatcher(this); }

QtUiDispatcher::~QtUiDispatcher() {
  if (AppDispatcher() == this) SetAppDispatcher(nullptr);
}

// One posted event per hand-over: a call that throws leaves the later calls to their own wake-ups.
void QtUiDispatcher::WakeUi() {
  QMetaObject::invokeMethod(&receiver_, [this] { RunPending(); }, Qt::QueuedConnection);
}

void QtUiDispatcher::WakeUiLater() { QTimer::singleShot(kHeldBackRetry, &receiver_, [this] { RunPending(); }); }

bool QtUiDispatcher::InNestedLoop() const { return QThread::currentThread()->loopLevel() > 1; }

bool QtUiDispatcher::RunEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const Wait wait(*this);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    QEventLoop loop;
    QTimer::singleShot(kWaitSlice, &loop, &QEventLoop::quit);
    // A program that is quitting runs no more loops: the wait then only serves the calls.
    if (loop.exec() != 0) ServeUntil(done, kWaitSlice);
  }
  return true;
}

}  // namespace cvx
