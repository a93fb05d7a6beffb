// The program as it starts, with every real background thread on the system's fixed ports beside a
// simulated adapter, and its close: every thread stopped and its sockets given back.
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "engine/Socketclass.h"
#include "engine/adapter/AdapterTables.h"
#include "platform/qt/QSettingsRegistryStore.h"
#include "platform/qt/QtUiDispatcher.h"
#include "tests/platform/qt/OffscreenProgramTest.h"
#include "tests/platform/qt/QtTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"
#include "ui/SharedMemoryObjectForm.h"
#include "ui/main/AboutBoxForm.h"
#include "ui/main/Main.h"
#include "ui/main/ProgramStart.h"

namespace cvx::testing {
namespace {

const StartupWindow kWindows[] = {
    {"TMainForm", CreateMainForm},
    {"TAboutBox", CreateAboutBox},
    {"TSharedMemoryObjectForm", CreateSharedMemoryObjectForm},
};

bool PortIsFree(std::uint16_t port) {
  SocketClass probe(SocketClass::kUdp);
  return probe.Bind(port) == 0;
}

class ProgramE2e : public OffscreenProgramTest {};

TEST_F(ProgramE2e, TheRealThreadsFindAnAdapterAndAllStopAtClose) {
  ChildProcess adapter({kPython, SourcePath("tools/kestrel-sim/kestrel-sim"), "--adapter", "17", "--log",
                        folder_.Root() + "/sim.log"});
  ASSERT_TRUE(adapter.Started());
  PrepareProcess();
  auto windows = std::make_unique<ProgramWindows>(application_.Get(), kWindows);
  ASSERT_NE(MainForm, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([] { return MainForm->FirstActivationDone(); }, 5000));
  // The command port was free, so no warning came.
  EXPECT_TRUE(dialogs_.Messages().empty());
  EXPECT_TRUE(QTest::qWaitFor([] { return AdapterLink.IsLive(17); }, 30000));
  EXPECT_EQ(AdapterLink.Address(17), 0x7F000011u);
  // The status receiver, the command port and the status sender hold their ports while they run.
  EXPECT_FALSE(PortIsFree(51000));
  EXPECT_FALSE(PortIsFree(51301));
  // Keep-alives reach the adapter about once a second.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ReadFileText(folder_.Root() + "/sim.log").find("KeepAlive") != std::string::npos; },
                              5000));

  EXPECT_TRUE(MainForm->close());
  windows.reset();
  EXPECT_TRUE(PortIsFree(51000));
  EXPECT_TRUE(PortIsFree(51301));
  EXPECT_NE(RunLogText().find("ACK/Monitor THREAD ENTRY"), std::string::npos);
}

}  // namespace
}  // namespace cvx::testing
