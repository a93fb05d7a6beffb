#include "ui/StartupWindows.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "tests/platform/qt/QtTestSupport.h"

namespace cvx::testing {
namespace {

class Probe;
QWidget* CreateProbe();
FirstUseWindow<Probe> ProbeWindow(CreateProbe);

int made = 0;
int installed = 0;
bool ownPointerReadWhileMade = false;

class Probe final : public QWidget {
 public:
  Probe() {
    ++made;
    // A constructor that reads its own pointer finds no window yet, and makes none.
    ownPointerReadWhileMade = ProbeWindow != nullptr;
  }
  ~Probe() override {
    if (ProbeWindow.IfMade() == this) ProbeWindow = nullptr;
  }
};

QWidget* CreateProbe() {
  ProbeWindow = new Probe();
  return ProbeWindow;
}

void InstallProbe() { ++installed; }

QWidget* CreatePlain() { return new QWidget(); }

class StartupWindowsTest : public ::testing::Test {
 protected:
  StartupWindowsTest() {
    made = 0;
    installed = 0;
    ownPointerReadWhileMade = false;
  }

  QtTestApplication application_;
};

TEST_F(StartupWindowsTest, AWaitingWindowIsMadeOnceAtItsFirstReadAndGoesWithTheOthers) {
  const StartupWindow table[] = {{"TPlain", CreatePlain}, {"TProbe", CreateProbe, InstallProbe}};
  auto set = std::make_unique<StartupWindowSet>(table);
  EXPECT_EQ(installed, 1);
  EXPECT_EQ(made, 0);
  EXPECT_EQ(ProbeWindow.IfMade(), nullptr);

  Probe* first = ProbeWindow;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(static_cast<Probe*>(ProbeWindow), first);
  EXPECT_EQ(made, 1);
  EXPECT_FALSE(ownPointerReadWhileMade);

  set.reset();
  EXPECT_EQ(ProbeWindow.IfMade(), nullptr);
  // With the program's windows gone, nothing is made any more.
  EXPECT_EQ(static_cast<Probe*>(ProbeWindow), nullptr);
  EXPECT_EQ(made, 1);
}

TEST_F(StartupWindowsTest, OnlyTheUserInterfaceThreadOfALiveSetWhoseTableWaitsForTheWindowMakesIt) {
  EXPECT_EQ(static_cast<Probe*>(ProbeWindow), nullptr) << "no set";
  {
    const StartupWindow plain[] = {{"TPlain", CreatePlain}};
    const StartupWindowSet set(plain);
    EXPECT_EQ(static_cast<Probe*>(ProbeWindow), nullptr) << "not in the table";
  }
  const StartupWindow table[] = {{"TProbe", CreateProbe, InstallProbe}};
  const StartupWindowSet set(table);
  Probe* fromWorker = nullptr;
  std::thread worker([&fromWorker] { fromWorker = ProbeWindow; });
  worker.join();
  EXPECT_EQ(fromWorker, nullptr);
  EXPECT_EQ(made, 0);
  EXPECT_NE(static_cast<Probe*>(ProbeWindow), nullptr);
}

}  // namespace
}  // namespace cvx::testing
