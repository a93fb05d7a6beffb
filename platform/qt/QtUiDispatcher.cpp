#include "platform/qt/QtUiDispatcher.h"

#include <QMetaObject>

namespace cvx {

QtUiDispatcher::QtUiDispatcher() { SetAppDispatcher(this); }

QtUiDispatcher::~QtUiDispatcher() {
  if (AppDispatcher() == this) SetAppDispatcher(nullptr);
}

// One posted event per hand-over: a call that throws leaves the later calls to their own wake-ups.
void QtUiDispatcher::WakeUi() {
  QMetaObject::invokeMethod(&receiver_, [this] { RunPending(); }, Qt::QueuedConnection);
}

}  // namespace cvx
