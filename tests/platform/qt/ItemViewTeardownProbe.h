// Asks every item view of a window for its model's header and first cell whenever the view is hidden, as
// Qt itself does at times while a window is destroyed; a model left reading its window's logic after the
// logic is gone is then caught under ASan on every run, not only when Qt happens to ask.
#pragma once

#include <QAbstractItemView>
#include <QEvent>
#include <QObject>
#include <QWidget>

namespace cvx::testing {

class ItemViewTeardownProbe final : public QObject {
 public:
  void Watch(QWidget& window) {
    for (QAbstractItemView* view : window.findChildren<QAbstractItemView*>()) view->installEventFilter(this);
  }
  int Asked() const { return asked_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* view = qobject_cast<QAbstractItemView*>(watched);
    if (event->type() == QEvent::Hide && view != nullptr && view->model() != nullptr) {
      const QAbstractItemModel& model = *view->model();
      model.headerData(0, Qt::Horizontal);
      model.data(model.index(0, 0));
      ++asked_;
    }
    return false;
  }

 private:
  int asked_ = 0;
};

}  // namespace cvx::testing
