// The main window over stand-in readers, for the receive set-up's window tests: the start-up table's
// maker reads the readers a test points fakeReaders at.
#pragma once

#include "tests/ui/RunControlFakes.h"
#include "ui/main/Main.h"

namespace cvx::testing {

inline FakeReaders* fakeReaders = nullptr;

inline QWidget* CreateMainFormWithFakeReaders() {
  MainForm = new TMainForm(*fakeReaders);
  return MainForm;
}

}  // namespace cvx::testing
