#include "ui/ParamTxWindows.h"

#include <QPointer>
#include <QWidget>
#include <array>

#include "ui/MainFormAccess.h"

namespace cvx {

namespace {

ParamTxWindowMaker installedMaker = nullptr;
// Guarded pointers: an owner deleted first takes its windows with it.
std::array<QPointer<QWidget>, 2> windows;

void OpenParamTxWindow(int bus) {
  if (installedMaker == nullptr) return;
  QPointer<QWidget>& window = windows[static_cast<std::size_t>(bus)];
  if (window.isNull()) {
    MainFormAccess* main = MainFormLink();
    window = installedMaker(bus, main ? main->Widget() : nullptr);
  }
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace

void SetParamTxWindowMaker(ParamTxWindowMaker maker) { installedMaker = maker; }

bool ParamTxWindowsBuilt() { return installedMaker != nullptr; }

void OpenASCB0ParamTxWindow1Click() { OpenParamTxWindow(0); }
void OpenASCB1ParamTxWindow1Click() { OpenParamTxWindow(1); }

QWidget* ParamTxWindow(int bus) { return windows[static_cast<std::size_t>(bus)].data(); }

void FreeParamTxWindows() {
  for (QPointer<QWidget>& window : windows) delete window.data();
}

}  // namespace cvx
