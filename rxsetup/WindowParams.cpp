#include "rxsetup/WindowParams.h"

#include <QScreen>
#include <QWindow>

#include "engine/LastSettings.h"
#include "ui/MainFormAccess.h"

namespace cvx {

AdapterWindowBase::AdapterWindowBase(std::uint32_t ownTaskbarBit, bool centred)
    : QWidget(nullptr, Qt::Window), ownTaskbarBit_(ownTaskbarBit), centred_(centred) {}

void AdapterWindowBase::setVisible(bool visible) {
  if (visible && !paramsTaken_) {
    paramsTaken_ = true;
    TakeWindowParams();
  }
  QWidget::setVisible(visible);
}

// A change of the option later in the run shows at the next start, as the window is made only once.
void AdapterWindowBase::TakeWindowParams() {
  if (centred_) {
    adjustSize();
    if (const QScreen* shown = screen()) move(shown->availableGeometry().center() - rect().center());
  }
  MainFormAccess* main = MainFormLink();
  if ((LastSettings.MiscFlags & ownTaskbarBit_) != 0 || !main) return;
  // Transient, not a child: the main window must not own (and destroy) a window made after it.
  winId();
  main->Widget()->winId();
  if (QWindow* handle = windowHandle()) handle->setTransientParent(main->Widget()->windowHandle());
}

}  // namespace cvx
