// The conversion window offscreen: its controls and their rules, a conversion driven from the event loop,
// a close that cancels it, the browse buttons and the settings kept in a QSettings file.
#include "arinc/A429RecConvForm1.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/FolderTree.h"
#include "platform/qt/QSettingsRegistryStore.h"
#include "tests/arinc/A429RecordingFixture.h"
#include "tests/platform/qt/QtTestSupport.h"
#include "tests/support/ScriptedDialogs.h"

namespace cvx {
namespace {

class A429RecConvForm1Test : public ::testing::Test {
 protected:
  A429RecConvForm1Test() : store_(folder_.Root() + "/settings.ini") { SetAppRegistry(&store_); }
  ~A429RecConvForm1Test() override { SetAppRegistry(nullptr); }

  std::unique_ptr<TA429RecConvForm1> MakeForm() {
    auto form = std::make_unique<TA429RecConvForm1>();
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return form;
  }
  template <typename Widget>
  static Widget* Find(QWidget& form, const char* name) {
    auto* widget = form.findChild<Widget*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  static QRadioButton* Radio(QWidget& form, const char* group, const char* caption) {
    for (auto* radio : Find<QGroupBox>(form, group)->findChildren<QRadioButton*>()) {
      if (radio->text() == QLatin1String(caption)) return radio;
    }
    ADD_FAILURE() << caption;
    return nullptr;
  }
  // On the indicator: a radio button or check box takes clicks only on its indicator and text.
  static void Click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
  }
  static void Type(QWidget& form, const char* edit, const std::string& text) {
    Find<QLineEdit>(form, edit)->setText(QString::fromStdString(text));
  }
  void Record(int count) {
    ASSERT_TRUE(testing::BuildA429Segments(
        "{\"name\": \"rec\", \"segments\": [{\"generate\": {\"count\": " + std::to_string(count) + "}}]}",
        Paths.recordingsFolder));
  }

  // A window that has just started converting a recording of 250,000 records: three steps of work.
  std::unique_ptr<TA429RecConvForm1> StartedForm() {
    Record(250000);
    auto form = MakeForm();
    Type(*form, "InputFileEdit", Paths.recordingsFolder + "rec.01");
    Type(*form, "OutputFileEdit", Paths.outputFolder + "out.csv");
    QTest::mouseClick(Find<QPushButton>(*form, "StartButton"), Qt::LeftButton);
    return form;
  }

  testing::QtTestApplication application_;
  testing::TempBaseFolder folder_;
  QSettingsRegistryStore store_;
  testing::ScriptedDialogs dialogs_;
};

TEST_F(A429RecConvForm1Test, ShowsItsControlsWithTheirFirstValuesAndRules) {
  const auto form = MakeForm();
  EXPECT_EQ(form->windowTitle(), "ARINC-429 Recording Conversion Form");
  EXPECT_TRUE(Radio(*form, "A429ChanRadioGroup", "All")->isChecked());
  EXPECT_TRUE(Radio(*form, "MaxSegSizeRadioGroup", "MB")->isChecked());
  EXPECT_EQ(Find<QLineEdit>(*form, "MaxSegSizeEdit")->text(), "20");
  for (const char* edit : {"EquipIdCh0Edit", "EquipIdCh1Edit", "EquipIdCh2Edit", "EquipIdCh3Edit"}) {
    EXPECT_EQ(Find<QLineEdit>(*form, edit)->text(), "001");
    EXPECT_TRUE(Find<QLineEdit>(*form, edit)->isEnabled());
  }
  EXPECT_FALSE(Find<QProgressBar>(*form, "ProgressBar1")->isVisible());
  EXPECT_TRUE(Find<QPushButton>(*form, "StartButton")->isVisible());
  EXPECT_FALSE(testing::SaveScreenshot(*form, "a429-recording-conversion").empty());

  Click(Radio(*form, "A429ChanRadioGroup", "2"));
  EXPECT_FALSE(Find<QLineEdit>(*form, "EquipIdCh0Edit")->isEnabled());
  EXPECT_TRUE(Find<QLineEdit>(*form, "EquipIdCh2Edit")->isEnabled());
  auto* prompt = Find<QCheckBox>(*form, "PromptCheckBox");
  auto* addAll = Find<QCheckBox>(*form, "AddCheckBox");
  Click(addAll);
  Click(prompt);
  EXPECT_TRUE(prompt->isChecked());
  EXPECT_FALSE(addAll->isChecked());
  Click(addAll);
  EXPECT_FALSE(prompt->isChecked());
}

TEST_F(A429RecConvForm1Test, StartConvertsFromTheEventLoopAndShowsTheEnd) {
  const auto form = StartedForm();
  ASSERT_TRUE(form->Running());
  EXPECT_TRUE(Find<QProgressBar>(*form, "ProgressBar1")->isVisible());
  EXPECT_FALSE(Find<QPushButton>(*form, "StartButton")->isVisible());
  EXPECT_FALSE(Find<QPushButton>(*form, "ExitButton")->isVisible());
  QTRY_VERIFY_WITH_TIMEOUT(!form->Running(), 60000);
  EXPECT_FALSE(Find<QProgressBar>(*form, "ProgressBar1")->isVisible());
  EXPECT_TRUE(Find<QPushButton>(*form, "StartButton")->isVisible());
  ASSERT_EQ(dialogs_.Messages().size(), 1u);
  EXPECT_EQ(dialogs_.Messages()[0].text, "Conversion Complete.");
  const std::string output = testing::ReadFileText(Paths.outputFolder + "out.csv");
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 250001);
}

TEST_F(A429RecConvForm1Test, ClosingMidRunCancelsTheConversion) {
  const auto form = StartedForm();
  ASSERT_TRUE(form->Running());
  EXPECT_FALSE(testing::SaveScreenshot(*form, "a429-recording-conversion-running").empty());
  form->close();
  EXPECT_FALSE(form->Running());
  EXPECT_FALSE(form->isVisible());
  ASSERT_EQ(dialogs_.Messages().size(), 1u);
  EXPECT_EQ(dialogs_.Messages()[0].text, "Conversion stopped.");
  // Cancelled before its first step: the file was made, nothing was converted.
  EXPECT_EQ(testing::ReadFileText(Paths.outputFolder + "out.csv"), "");
}

TEST_F(A429RecConvForm1Test, BrowsingAndClosingKeepTheSettingsForTheNextWindow) {
  const std::string input = Paths.recordingsFolder + "flight.01";
  {
    const auto form = MakeForm();
    dialogs_.ChooseFileNext(input);
    QTest::mouseClick(Find<QPushButton>(*form, "InputBrowseButton"), Qt::LeftButton);
    EXPECT_EQ(Find<QLineEdit>(*form, "InputFileEdit")->text().toStdString(), input);
    ASSERT_EQ(dialogs_.FileRequests().size(), 1u);
    EXPECT_EQ(dialogs_.FileRequests()[0].initialFolder, Paths.recordingsFolder);
    // A browse saves at once: the file holds the choice before the window closes.
    EXPECT_EQ(QSettingsRegistryStore(store_.FilePath()).ReadString("A429Rec", "InputFile"), input);
    dialogs_.ChooseFileNext(std::nullopt);
    QTest::mouseClick(Find<QPushButton>(*form, "OutputBrowseButton"), Qt::LeftButton);
    EXPECT_EQ(Find<QLineEdit>(*form, "OutputFileEdit")->text(), "");

    Click(Radio(*form, "A429ChanRadioGroup", "1"));
    Click(Radio(*form, "MaxSegSizeRadioGroup", "No Limit"));
    Click(Find<QCheckBox>(*form, "AddCheckBox"));
    Type(*form, "EquipIdCh1Edit", "0A1");
    Type(*form, "MaxSegSizeEdit", "5");
    Type(*form, "ConfigFileEdit", "/data/definitions.xls");
    QTest::mouseClick(Find<QPushButton>(*form, "ExitButton"), Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
  }
  const auto next = MakeForm();
  EXPECT_TRUE(Radio(*next, "A429ChanRadioGroup", "1")->isChecked());
  EXPECT_FALSE(Find<QLineEdit>(*next, "EquipIdCh0Edit")->isEnabled());
  EXPECT_EQ(Find<QLineEdit>(*next, "EquipIdCh1Edit")->text(), "0A1");
  EXPECT_TRUE(Radio(*next, "MaxSegSizeRadioGroup", "No Limit")->isChecked());
  EXPECT_EQ(Find<QLineEdit>(*next, "MaxSegSizeEdit")->text(), "5");
  EXPECT_TRUE(Find<QCheckBox>(*next, "AddCheckBox")->isChecked());
  EXPECT_EQ(Find<QLineEdit>(*next, "ConfigFileEdit")->text(), "/data/definitions.xls");
  EXPECT_EQ(Find<QLineEdit>(*next, "InputFileEdit")->text().toStdString(), input);
}

}  // namespace
}  // namespace cvx
