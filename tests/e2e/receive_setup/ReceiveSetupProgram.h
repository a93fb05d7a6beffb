// The program with its real threads and the receive set-up, offscreen on the demo workspace, as the
// receive set-up's end-to-end tests run it: the demo made by its builder, the main window and the set-up
// started, and Setup pressed with a step run inside the set-up's modal loop.
#pragma once

#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/qt/QSettingsRegistryStore.h"
#include "platform/qt/QtUiDispatcher.h"
#include "rxsetup/ConfigBusReader.h"
#include "tests/platform/qt/OffscreenProgramTest.h"
#include "tests/platform/qt/QtTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"
#include "ui/main/Main.h"
#include "ui/main/ProgramStart.h"

namespace cvx::testing {

inline const StartupWindow kReceiveSetupWindows[] = {{"TMainForm", CreateMainForm},
                                                     {"TConfigBusReader", CreateConfigBusReader}};

class ReceiveSetupProgram : public OffscreenProgramTest {
 protected:
  ~ReceiveSetupProgram() override { windows_.reset(); }

  // The demo workspace in the base folder, with a recording of that many seconds.
  void MakeDemo(int recordingSeconds) {
    ChildProcess demo({kPython, SourcePath("tools/fixtures/demo.py"), folder_.Base(), "--settings-tool",
                       CORVEXANTH_SETTINGS_TOOL, "--recording-seconds", std::to_string(recordingSeconds)});
    int status = -1;
    ASSERT_TRUE(demo.WaitExit(std::chrono::seconds(60), &status) && WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  void StartProgram() {
    PrepareProcess();
    windows_ = std::make_unique<ProgramWindows>(application_.Get(), kReceiveSetupWindows);
    ASSERT_TRUE(QTest::qWaitFor([] { return MainForm && MainForm->FirstActivationDone(); }, 5000));
  }

  // Setup on the tool bar; the step runs in the dialog's modal loop, and a dialog it left open is cancelled.
  void RunSetup(const std::function<void()>& whileShown) {
    QTimer::singleShot(0, ConfigBusReader, [&] {
      EXPECT_TRUE(QTest::qWaitFor([] { return ConfigBusReader->isVisible(); }, 2000));
      whileShown();
      if (ConfigBusReader->isVisible()) ConfigBusReader->ConfigCancelBtn->click();
    });
    MainForm->BitBtn1->click();
  }

  std::unique_ptr<ProgramWindows> windows_;
};

}  // namespace cvx::testing
