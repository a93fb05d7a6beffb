// What the tests of the real program's windows start from: offscreen, a fresh base folder with its own
// settings store, scripted dialogs and the UI dispatcher on the Qt event loop.
#pragma once

#include <gtest/gtest.h>

#include "platform/RegistryStore.h"
#include "platform/qt/QSettingsRegistryStore.h"
#include "platform/qt/QtUiDispatcher.h"
#include "tests/platform/qt/QtTestSupport.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx::testing {

class OffscreenProgramTest : public ::testing::Test {
 protected:
  OffscreenProgramTest() : registry_(folder_.Root() + "/registry.ini") { SetAppRegistry(&registry_); }
  ~OffscreenProgramTest() override { SetAppRegistry(nullptr); }

  TempBaseFolder folder_{false};
  QtTestApplication application_;
  QtUiDispatcher dispatcher_;
  ScriptedDialogs dialogs_;
  QSettingsRegistryStore registry_;
};

}  // namespace cvx::testing
