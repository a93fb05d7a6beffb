// The adapter windows end to end: the program with its real threads on the fixed ports, and two simulated
// adapters (3, level 12 with every capability; 17, level 5) that act on the commands the windows send; and
// the demo's adapters, whose windows show what adapter 17 reports.
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <regex>

#include "app/StartupWindowTable.h"
#include "engine/adapter/AdapterTables.h"
#include "rxsetup/Kest10OldRecForm.h"
#include "rxsetup/Kest10RecForm.h"
#include "rxsetup/Kest10RecInfoForm.h"
#include "rxsetup/Kestrel10.h"
#include "tests/support/ChildProcess.h"
#include "tests/ui/ProgramFixture.h"

namespace cvx::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The values reappear in the checks below: the id gives "KestrelID: 003" and the "K003_" file
// names, and the temperature of 41 becomes "41C  105.8F". Changing a field here means changing the
// text that the first test expects.
constexpr const char* kAdapter3 = R"({
  "record_pending": 0.3,
  "adapters": [{"id": 3, "fields": {"level": 12, "capabilities": 255, "bus_flags": 3, "mode_flags": 3,
                                    "tx_flags": 128, "link_flags": 4, "temperature_c": 41,
                                    "cpu0_version_1": "KS10 CPU0 7.3", "escape_info_1": "ESCAPE_G650.REG"}}]
})";

// One event from a simulator's log. A number the line lacks stays 0, so a code of 0 can mean
// either none given or a real zero. The full text is kept so that callers can search for fields
// not parsed here.
struct SimLine {
  std::string event;
  std::uint32_t code = 0;
  double mono = 0;
  std::string line;
};

// Parses the whole log afresh on each call, which lets a wait loop poll it while the simulator is
// still writing. A file that cannot be opened gives an empty list, so polling may begin before the
// log exists. The patterns expect exactly one space after each colon.
std::vector<SimLine> ReadSimLog(const std::string& path) {
  static const std::regex event(R"re("event": "([a-z-]+)")re"), code(R"re("code": (\d+))re"),
      mono(R"re("mono": ([0-9.eE+-]+))re");
  std::vector<SimLine> lines;
  std::ifstream in(path);
  for (std::string text; std::getline(in, text);) {
    std::smatch e, c, m;
    // A line without an event name is dropped, so half-written or foreign text never becomes an
    // entry.
    if (!std::regex_search(text, e, event)) continue;
    SimLine line{e[1], 0, 0, text};
    if (std::regex_search(text, c, code)) line.code = static_cast<std::uint32_t>(std::stoul(c[1]));
    if (std::regex_search(text, m, mono)) line.mono = std::stod(m[1]);
    lines.push_back(line);
  }
  return lines;
}

// Plain substring search, so the piece must match the log's spacing and key order. It looks at the
// log from its start: an event that happened earlier in the test satisfies a later wait too.
bool Logged(const std::string& path, const std::string& piece) {
  for (const SimLine& line : ReadSimLog(path)) {
    if (line.line.find(piece) != std::string::npos) return true;
  }
  return false;
}

// Reads the text through Qt's property system, so one helper serves line edits, buttons and labels
// alike. A name that matches no control gives an empty string, the same as a control that is
// blank.
QString Text(QWidget* window, const char* name) {
  QWidget* control = window->findChild<QWidget*>(QLatin1String(name));
  return control ? control->property("text").toString() : QString();
}

// qWaitFor keeps the event loop running between polls, which is what lets the window's timers and
// queued updates change the text meanwhile. The result is false if the text is still not good
// after ms milliseconds.
bool WaitForText(QWidget* window, const char* name, const std::function<bool(const QString&)>& good, int ms = 5000) {
  return QTest::qWaitFor([&] { return good(Text(window, name)); }, ms);
}

bool WaitForText(QWidget* window, const char* name, const QString& text, int ms = 5000) {
  return WaitForText(window, name, [&](const QString& shown) { return shown == text; }, ms);
}

// The program's own start-up table, with every real background thread.
class AdapterWindowsE2e : public ProgramFixture {
 protected:
  // AdapterLink is global and outlives a single test, so adapters seen by an earlier test must be
  // cleared before this one waits for its own.
  AdapterWindowsE2e() {
    BackgroundThreads = BackgroundThreadSet{};
    AdapterLink.Reset();
  }
  // Also covers a test that a failed ASSERT ended early, before its own windows_.reset(). The
  // windows go first, so that the link state is cleared only when they are no longer there to use
  // it; a second reset of an empty pointer does nothing.
  ~AdapterWindowsE2e() override {
    windows_.reset();
    AdapterLink.Reset();
  }

  // The caller owns the process and must check Started() before relying on it. The log path comes
  // first on the command line, followed by the caller's arguments in their order.
  std::unique_ptr<ChildProcess> Simulator(const std::vector<std::string>& arguments, const std::string& log) {
    std::vector<std::string> argv{kPython, SourcePath("tools/kestrel-sim/kestrel-sim"), "--log", log};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return std::make_unique<ChildProcess>(argv);
  }
};

TEST_F(AdapterWindowsE2e, TheWindowsWatchAndCommandTwoAdaptersUntilOneFallsSilent) {
  const std::string config = folder_.Root() + "/sim3.json";
  WriteFileText(config, kAdapter3);
  const std::string log3 = folder_.Root() + "/sim3.log", log17 = folder_.Root() + "/sim17.log";
  auto sim3 = Simulator({"--config", config}, log3);
  auto sim17 = Simulator({"--adapter", "17", "--field", "level=5", "--field", "bus_flags=3"}, log17);
  ASSERT_TRUE(sim3->Started() && sim17->Started());
  PrepareProcess();
  windows_ = std::make_unique<ProgramWindows>(application_.Get(), kStartupWindowTable);
  ASSERT_TRUE(QTest::qWaitFor([] { return MainForm->FirstActivationDone(); }, 5000));
  // Both adapters must be live before the list is opened, since the checks that follow count
  // exactly two entries.
  ASSERT_TRUE(QTest::qWaitFor([] { return AdapterLink.IsLive(3) && AdapterLink.IsLive(17); }, 30000));

  // The main window's button opens the list, with the first adapter selected.
  MainForm->Kestrel_Control->click();
  QListWidget* list = Kestrel10->ActiveKestrelListBox;
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("KestrelID: 003"));
  EXPECT_EQ(list->item(1)->text(), QStringLiteral("KestrelID: 017"));
  EXPECT_EQ(AdapterLink.SelectedAdapterId, 3);
  ASSERT_TRUE(WaitForText(Kestrel10, "AscbVersionEdit", QStringLiteral("eASCB-MAX")));
  // 41 × 9 / 5 + 32 = 105.8, the Fahrenheit half of the text.
  EXPECT_TRUE(WaitForText(Kestrel10, "BoardTemp", QStringLiteral("41C  105.8F")));
  EXPECT_EQ(AdapterLink.SelectedAdapterAscbKind, 1);

  // The receive switch comes back as the adapter reports it.
  ASSERT_EQ(Text(Kestrel10, "ASCB0_switch"), QStringLiteral("PRIMARY"));
  QTest::mouseClick(Kestrel10->ASCB0_switch, Qt::LeftButton);
  EXPECT_TRUE(WaitForText(Kestrel10, "ASCB0_switch", QStringLiteral("BACKUP")));
  // Read after the first switch has changed, so it shows that the click moved that one alone.
  EXPECT_EQ(Text(Kestrel10, "ASCB1_switch"), QStringLiteral("PRIMARY"));

  // The PC's clock moves the adapter's IRIG time to today.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_yday counts from 0, so 1 January gives "001:". Only the day is compared, because the hours,
  // minutes and seconds move on while the test waits.
  const QString today = QString::asprintf("%03d:", local.tm_yday + 1);
  Kestrel10->SetFromPCButton->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return Logged(log3, R"("event": "time-set")"); }, 5000));
  EXPECT_TRUE(WaitForText(Kestrel10, "IRIG", [&](const QString& irig) { return irig.startsWith(today); }))
      << Text(Kestrel10, "IRIG").toStdString() << " for " << today.toStdString();

  // Multi-stream: ASCB decoded and ARINC-717 as one mask, shown in turn.
  Kestrel10->RecCtlButton->click();
  ASSERT_TRUE(Kest10RecForm1->isVisible());
  Kest10RecForm1->A429CheckBox->click();
  Kest10RecForm1->DecTypeRadioButton->click();
  Kest10RecForm1->StartButton->click();
  // The mask 10 is 8 + 2: two streams asked for in a single command.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Logged(log3, R"("payload": {"action": 1, "streams": 10})"); }, 5000));
  EXPECT_TRUE(WaitForText(Kestrel10, "RecIndicator", QStringLiteral("RECORDING")));
  EXPECT_TRUE(WaitForText(Kest10RecForm1, "StatusPanel", QStringLiteral("Recording")));
  EXPECT_TRUE(WaitForText(Kestrel10, "RecFilename", [](const QString& name) { return name.startsWith("(1) K003_ASCB_"); },
                          8000));
  EXPECT_TRUE(WaitForText(Kestrel10, "RecFilename", [](const QString& name) { return name.startsWith("(2) K003_A717_"); },
                          8000));
  Kestrel10->OpenRecInfoButton->click();
  ASSERT_TRUE(Kest10RecInfoForm1->isVisible());
  // 4194304 is 4 × 1024 × 1024.
  for (const char* name : {"AscbBufSizeEdit", "A717BufSizeEdit"}) {
    EXPECT_TRUE(WaitForText(Kest10RecInfoForm1, name, QStringLiteral("4194304"))) << name;
  }
  EXPECT_TRUE(WaitForText(Kest10RecInfoForm1, "A717FileEdit", [](const QString& name) { return name.endsWith(".717"); }));
  EXPECT_TRUE(WaitForText(Kest10RecInfoForm1, "AscbBufMaxOccEdit", [](const QString& p) { return p.endsWith('%'); }));
  // Checked once the other streams' fields have filled, so the blank belongs to a stream left out
  // and not to a window still waiting for its first data.
  EXPECT_EQ(Text(Kest10RecInfoForm1, "A429FileEdit"), QString());
  EXPECT_FALSE(SaveScreenshot(*Kestrel10, "e2e-kestrel10-recording").empty());
  EXPECT_FALSE(SaveScreenshot(*Kest10RecInfoForm1, "e2e-performance-monitor").empty());

  // The exceed counters grow from level 10; Clear starts them again.
  ASSERT_TRUE(WaitForText(Kest10RecInfoForm1, "DecFrmExceedCntEdit", [](const QString& n) { return n.toInt() >= 3; },
                          10000));
  const int before = Text(Kest10RecInfoForm1, "DecFrmExceedCntEdit").toInt();
  Kest10RecInfoForm1->ClearButton->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return Logged(log3, R"("event": "exceed-cleared")"); }, 5000));
  // The counter goes on growing after the clear, so the check is for less than before, not for
  // zero: with 3 before, a reading of 0, 1 or 2 passes.
  EXPECT_TRUE(WaitForText(Kest10RecInfoForm1, "DecFrmExceedCntEdit", [&](const QString& n) { return n.toInt() < before; }));

  Kest10RecForm1->StopButton->click();
  EXPECT_TRUE(WaitForText(Kest10RecForm1, "StatusPanel", QStringLiteral("Not Recording")));
  EXPECT_TRUE(QTest::qWaitFor([] { return Kest10RecForm1->StartButton->isEnabled(); }, 2000));

  // Adapter 17 records one stream at a time; its stops go out one by one.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
  ASSERT_EQ(AdapterLink.SelectedAdapterId, 17);
  Kestrel10->RecCtlButton->click();
  ASSERT_TRUE(Kest10OldRecForm1->isVisible());
  // The simulator stamps each command with the monotonic clock as it reaches its socket.
  const double stopClicked = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
  Kest10OldRecForm1->StopButton->click();
  ASSERT_TRUE(QTest::qWaitFor([] { return Kest10OldRecForm1->StartButton->isEnabled(); }, 3000));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    int stops = 0;
    // The comparison adds 1 for each command with a non-zero code. The wait accepts three or more;
    // the exact count is asserted afterwards, so an extra stop already logged fails the test.
    for (const SimLine& line : ReadSimLog(log17)) stops += line.event == "command" && line.code != 0;
    return stops >= 3;
  }, 3000));
  std::vector<SimLine> stops;
  for (const SimLine& line : ReadSimLog(log17)) {
    if (line.event == "command" && line.code != 0) stops.push_back(line);
  }
  ASSERT_EQ(stops.size(), 3u);
  EXPECT_EQ(stops[0].code, 15u);
  EXPECT_EQ(stops[1].code, 20u);
  EXPECT_EQ(stops[2].code, 16u);
  // 100 ms between the arms, the first at the click; a busy sender may send one late, but none before
  // its arm.
  EXPECT_GE(stops[1].mono - stopClicked, 0.1);
  // Measured from the click and not from the previous stop: if the second goes out late at 0.15 s
  // and the third on time at 0.2 s, they are only 0.05 s apart and still correct.
  EXPECT_GE(stops[2].mono - stopClicked, 0.2);

  // 17 falls silent: two seconds later a start finds it gone.
  ASSERT_EQ(sim17->Stop(), 0);
  // The clock starts after Stop() has returned, when the last report is already a little old, so
  // the measured time can fall short of two seconds. Hence the lower bound of 1.5.
  const auto silent = Clock::now();
  ASSERT_TRUE(QTest::qWaitFor([] { return !AdapterLink.IsLive(17); }, 6000));
  const double gone = std::chrono::duration<double>(Clock::now() - silent).count();
  EXPECT_GE(gone, 1.5);
  EXPECT_LE(gone, 4.0);
  Kest10OldRecForm1->StartButton->click();
  // Must stop the test here, because back() on an empty list is undefined. The count of one below
  // also shows that no earlier step raised a dialog.
  ASSERT_FALSE(dialogs_.Messages().empty());
  EXPECT_EQ(dialogs_.Messages().back().text, "Selected Kestrel-10 no longer active.");
  EXPECT_EQ(dialogs_.Messages().size(), 1u);

  EXPECT_TRUE(MainForm->close());
  windows_.reset();
  // The simulator is stopped last, so the program closes while adapter 3 is still reporting.
  EXPECT_EQ(sim3->Stop(), 0);
}

// The demo's adapters as scripts/run plays them: every adapter window of adapter 17 shows what it reports.
TEST_F(AdapterWindowsE2e, OnTheDemoAdapter17FillsThePerformanceMonitorTakesThePcsTimeAndRecordsItsStreams) {
  const std::string log = folder_.Root() + "/demo-sim.log";
  auto simulator = Simulator({"--config", SourcePath("tools/kestrel-sim/demo.json")}, log);
  ASSERT_TRUE(simulator->Started());
  PrepareProcess();
  windows_ = std::make_unique<ProgramWindows>(application_.Get(), kStartupWindowTable);
  ASSERT_TRUE(QTest::qWaitFor([] { return MainForm->FirstActivationDone(); }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([] { return AdapterLink.IsLive(17) && AdapterLink.IsLive(254); }, 10000));
  MainForm->Kestrel_Control->click();
  // No list click is needed: 17 is already selected when the window opens, ahead of 254.
  ASSERT_EQ(AdapterLink.SelectedAdapterId, 17);
  ASSERT_TRUE(WaitForText(Kestrel10, "AscbVersionEdit", QStringLiteral("eASCB")));

  // Its exceed counters and engine loads, before any recording.
  Kestrel10->OpenRecInfoButton->click();
  ASSERT_TRUE(Kest10RecInfoForm1->isVisible());
  EXPECT_TRUE(WaitForText(Kest10RecInfoForm1, "ParamDecEngineLoadEdit", QStringLiteral("37%")));
  EXPECT_EQ(Text(Kest10RecInfoForm1, "ParamEncEngineLoadEdit"), QStringLiteral("12%"));
  EXPECT_TRUE(WaitForText(Kest10RecInfoForm1, "DecFrmExceedCntEdit", [](const QString& n) { return n.toInt() >= 1; },
                          10000));

  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const QString today = QString::asprintf("%03d:", local.tm_yday + 1);
  Kestrel10->SetFromPCButton->click();
  // One simulator plays several adapters into one log here, so the piece includes the adapter
  // number to prove that the time went to 17.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Logged(log, R"("event": "time-set", "adapter": 17)"); }, 5000));
  EXPECT_TRUE(WaitForText(Kestrel10, "IRIG", [&](const QString& irig) { return irig.startsWith(today); }));

  // The multi-stream window records ASCB and ARINC-717 onto the card; the monitor shows both streams.
  Kestrel10->RecCtlButton->click();
  ASSERT_TRUE(Kest10RecForm1->isVisible());
  Kest10RecForm1->A429CheckBox->click();
  Kest10RecForm1->StartButton->click();
  EXPECT_TRUE(WaitForText(Kest10RecForm1, "StatusPanel", QStringLiteral("Recording")));
  // Unlike the first test, the decoded type is not chosen here, and the ASCB file is expected to
  // end in ".RAW".
  EXPECT_TRUE(WaitForText(Kest10RecInfoForm1, "AscbFileEdit", [](const QString& name) { return name.endsWith(".RAW"); }));
  EXPECT_TRUE(WaitForText(Kest10RecInfoForm1, "A717FileEdit", [](const QString& name) { return name.endsWith(".717"); }));
  EXPECT_TRUE(WaitForText(Kest10RecInfoForm1, "AscbBufSizeEdit", QStringLiteral("4194304")));
  EXPECT_FALSE(SaveScreenshot(*Kestrel10, "e2e-demo-kestrel10").empty());
  EXPECT_FALSE(SaveScreenshot(*Kest10RecInfoForm1, "e2e-demo-performance-monitor").empty());
  Kest10RecForm1->StopButton->click();
  EXPECT_TRUE(WaitForText(Kest10RecForm1, "StatusPanel", QStringLiteral("Not Recording")));
  EXPECT_TRUE(dialogs_.Messages().empty());

  EXPECT_TRUE(MainForm->close());
  windows_.reset();
  EXPECT_EQ(simulator->Stop(), 0);
}

}  // namespace
}  // namespace cvx::testing
