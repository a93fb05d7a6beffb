// The "ZEB Configuration Verifier" window offscreen: a showing runs a check into its displays, Open Report
// hands the report over, "ERROR" and a failed query end on Exit, and a large check stays responsive and
// ends at once on Abort.

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "dbtools/ConfigVerificationForm.h"
#include "platform/qt/QtUiDispatcher.h"
#include "tests/dbtools/VerifierFixture.h"
#include "tests/dbtools/WindowTestSupport.h"
#include "ui/MainFormAccess.h"

namespace cvx::testing {
namespace {

std::string openedReport;
void RecordOpenedReport(const std::string& path) { openedReport = path; }

class ConfigVerificationFormTest : public OffscreenWindows, public VerifierTest {
 protected:
  ConfigVerificationFormTest() {
    CreateConfigVerificationForm();
    Form().Logic().clock = [] { return kGoldenTime; };
    WindowCommands.openFileInNotepad = RecordOpenedReport;
    openedReport.clear();
  }
  ~ConfigVerificationFormTest() override {
    delete ConfigVerificationForm;
    WindowCommands.openFileInNotepad = nullptr;
  }

  static TConfigVerificationForm& Form() { return *ConfigVerificationForm; }
  // Opens the window from the Tools menu with the file chosen and waits for the run's end.
  void OpenAndRun(const std::string& cfgPath) {
    dialogs_.ChooseFileNext(cfgPath);
    ASSERT_NE(WindowCommands.openConfigVerifier, nullptr);
    WindowCommands.openConfigVerifier();
    ASSERT_TRUE(QTest::qWaitFor([] { return Form().Logic().Run() != nullptr && !Form().Logic().Running(); }, 60000));
    QCoreApplication::processEvents();
  }
  static QString Text(QLineEdit* edit) { return edit->text(); }
  static bool IsRed(QLineEdit* edit) { return edit->styleSheet().contains(QStringLiteral("red")); }

  QtUiDispatcher dispatcher_;
};

TEST_F(ConfigVerificationFormTest, AShowingChecksTheChosenFileAndOpenReportHandsOverItsReport) {
  const std::string db = BuildDatabase("verify", Golden("verify_db.json"));
  OpenDatabase(db);
  const std::string cfg = ConfigCopy("verify.cfg", "PLANE.CFG");
  OpenAndRun(cfg);
  EXPECT_EQ(Form().windowTitle(), QStringLiteral("ZEB Configuration Verifier"));
  EXPECT_EQ(Text(Form().DBFileNameDisplay).toStdString(), db);
  EXPECT_EQ(Text(Form().ConfigurationNameDisplay), QStringLiteral("Demo Baseline"));
  EXPECT_EQ(Text(Form().CFGFileNameDisplay).toStdString(), cfg);
  EXPECT_EQ(Text(Form().ReportFileNameDisplay).toStdString(), Paths.configFolder + "PLANE.rpt");
  EXPECT_EQ(Text(Form().CSVReportFileNameDisplay).toStdString(), Paths.configFolder + "PLANE.rpt.csv");
  EXPECT_EQ(Text(Form().CFGFileRecordsDisplay), QStringLiteral("13"));
  EXPECT_EQ(Text(Form().DBParametersDisplay), QStringLiteral("26"));
  EXPECT_EQ(Text(Form().DiscCountEdit), QStringLiteral("6"));
  EXPECT_TRUE(IsRed(Form().DiscCountEdit));
  EXPECT_FALSE(IsRed(Form().CFGFileRecordsDisplay));
  EXPECT_EQ(Form().ProgressBarChecking->value(), Form().ProgressBarChecking->maximum());
  EXPECT_EQ(Form().CFGLoadProgressBar->value(), 13);
  EXPECT_TRUE(Form().DoneMessage->isVisible());
  EXPECT_EQ(Form().DoneMessage->text(), QStringLiteral("Done ...Check Report File"));
  EXPECT_EQ(Form().ExitButton->text(), QStringLiteral("Exit"));
  ASSERT_TRUE(Form().OpenReportButton->isEnabled());
  EXPECT_FALSE(SaveScreenshot(Form(), "config_verifier_done").empty());
  QTest::mouseClick(Form().OpenReportButton, Qt::LeftButton);
  EXPECT_EQ(openedReport, Paths.configFolder + "PLANE.rpt");
  QTest::mouseClick(Form().ExitButton, Qt::LeftButton);
  EXPECT_FALSE(Form().isVisible());
  EXPECT_EQ(cursor_.restored, cursor_.shown);
}

TEST_F(ConfigVerificationFormTest, AFileThatDoesNotOpenEndsOnErrorAndExit) {
  OpenDatabase(BuildDatabase("demo"));
  OpenAndRun(Paths.configFolder + "NOFILE.cfg");
  EXPECT_EQ(Text(Form().CFGFileRecordsDisplay), QStringLiteral("ERROR"));
  EXPECT_TRUE(IsRed(Form().CFGFileRecordsDisplay));
  EXPECT_EQ(Form().ExitButton->text(), QStringLiteral("Exit"));
  EXPECT_FALSE(Form().DoneMessage->isVisible());
  EXPECT_FALSE(Form().OpenReportButton->isEnabled());
  EXPECT_FALSE(SaveScreenshot(Form(), "config_verifier_error").empty());
  Form().close();
}

TEST_F(ConfigVerificationFormTest, ALargeCheckRepaintsWhileItRunsAndEndsAtOnceOnAbort) {
  const std::string description = folder_.Root() + "/large.json";
  WriteFileText(description, R"({"base": "scaled", "scale": [20, 25, 20, 10]})");
  OpenDatabase(BuildDatabase("large", description));
  std::string cfg(4, '\0');
  const std::uint32_t count = kMaxConfigRecords;
  cfg.replace(0, 4, reinterpret_cast<const char*>(&count), 4);
  for (std::uint32_t i = 0; i < count; ++i) {
    ZebCfgRecord record{};
    record.Func = static_cast<std::int32_t>(1 + i % 20);
    record.Inst = static_cast<std::int32_t>(1 + i / 20 % 25);
    record.Chan = 1;
    record.Param = static_cast<std::int32_t>(1000 * (1 + i % 20) + 1 + i % 10);
    record.Ptype = 1;
    record.PRate = 25;
    record.DPADR = static_cast<std::int32_t>(8 * i);
    record.DPSIZE = 1;
    std::snprintf(record.Name, sizeof record.Name, "%d, PARAM_%02u_%03u", record.Inst, 1 + i % 20, 1 + i % 10);
    cfg.append(reinterpret_cast<const char*>(&record), sizeof record);
  }
  const std::string cfgPath = Paths.configFolder + "large.cfg";
  WriteFileBytes(cfgPath, cfg.data(), cfg.size());
  dialogs_.ChooseFileNext(cfgPath);
  OpenCFGChecker1Click();
  ASSERT_TRUE(QTest::qWaitFor([] { return Form().Logic().Running(); }, 10000));
  EXPECT_EQ(Form().ExitButton->text(), QStringLiteral("Abort"));
  // The event loop keeps serving the window while the thread reads and checks.
  ASSERT_TRUE(QTest::qWaitFor([] { return Form().Logic().View().CFGFileRecordsDisplay == "65536"; }, 30000));
  Form().repaint();
  EXPECT_FALSE(SaveScreenshot(Form(), "config_verifier_running").empty());
  EXPECT_TRUE(Form().Logic().Running()) << "the check ended before it could be aborted";
  QTest::mouseClick(Form().ExitButton, Qt::LeftButton);
  EXPECT_FALSE(Form().Logic().Running());
  EXPECT_TRUE(Form().Logic().Run()->Finished());
  EXPECT_FALSE(Form().isVisible());
  EXPECT_EQ(Form().ExitButton->text(), QStringLiteral("Exit"));
  EXPECT_FALSE(Form().DoneMessage->isVisible());
  EXPECT_EQ(cursor_.restored, cursor_.shown);
}

}  // namespace
}  // namespace cvx::testing
