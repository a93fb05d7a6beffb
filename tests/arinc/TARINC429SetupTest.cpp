#include "arinc/ARINC429Setup.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "engine/FolderTree.h"
#include "engine/adapter/AdapterTables.h"
#include "tests/arinc/CommandCapture.h"
#include "tests/platform/qt/QtTestSupport.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx {
namespace {

template <typename Widget>
Widget* Named(QWidget& window, const char* name) {
  Widget* widget = window.findChild<Widget*>(QString::fromLatin1(name));
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

void Click(QWidget& window, const char* button) {
  QTest::mouseClick(Named<QPushButton>(window, button), Qt::LeftButton);
}

TEST(TARINC429Setup, ShowsTheListedAdaptersRecordsAndAppliesThroughItsButtons) {
  testing::TempBaseFolder base;
  AdapterLink.Reset();
  A429Settings.SetDefaultSettings();
  A429AdapterSettings stored = A429Settings.Adapter(17);
  stored.Rx[2].PollRateMs = 0.0009;
  stored.Tx[1].Parity = 1;
  A429Settings.StoreAdapter(17, stored);
  ASSERT_TRUE(A429Settings.Save(Paths.a429SettingsFile));
  A429Settings.SetDefaultSettings();
  testing::QtTestApplication application;
  testing::ScriptedDialogs dialogs;
  testing::CommandCapture capture({17, 254});

  TARINC429Setup window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.windowTitle(), "ARINC-429 SETUP");
  EXPECT_TRUE(window.isModal());
  auto* list = Named<QListWidget>(window, "ActiveKestrelListBox");
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(0)->text(), "KestrelID: 017");
  EXPECT_EQ(list->item(1)->text(), "KestrelID: 254");
  EXPECT_EQ(list->currentRow(), 0);
  EXPECT_EQ(Named<QGroupBox>(window, "RXCHAN3")->title(), "RX Channel 3");
  EXPECT_EQ(Named<QGroupBox>(window, "GroupBox1")->title(), "TX Channel 1");
  // A stored text longer than may be typed is shown whole.
  EXPECT_EQ(Named<QLineEdit>(window, "RateEditRX2")->text(), "0.0009");
  EXPECT_EQ(Named<QButtonGroup>(window, "ParityGroupTX1Buttons")->checkedId(), 1);
  EXPECT_EQ(Named<QLineEdit>(window, "TxWordGap0")->text(), "4");
  EXPECT_FALSE(testing::SaveScreenshot(window, "TARINC429Setup").empty());

  // Typing stops at five characters, and the word gap takes digits only.
  QLineEdit* rate = Named<QLineEdit>(window, "RateEditRX0");
  rate->clear();
  QTest::keyClicks(rate, "123456");
  EXPECT_EQ(rate->text(), "12345");
  QLineEdit* gap = Named<QLineEdit>(window, "TxWordGap1");
  gap->clear();
  QTest::keyClicks(gap, "7x.8");
  EXPECT_EQ(gap->text(), "78");

  rate->clear();
  QTest::keyClicks(rate, "2.5");
  Named<QCheckBox>(window, "ActiveButtonRX0")->setChecked(true);
  Named<QButtonGroup>(window, "SpeedGroupRX1Buttons")->button(1)->setChecked(true);
  Click(window, "ApplyRxButton");
  const std::vector<testing::CapturedCommand> rx = capture.Commands(4);
  ASSERT_EQ(rx.size(), 4u);
  EXPECT_EQ(rx[0].words, (std::array<std::uint32_t, 5>{0, 0x15, 2500, 0, 0}));
  EXPECT_EQ(rx[1].words, (std::array<std::uint32_t, 5>{1, 0x1A, 50000, 0, 0}));
  EXPECT_EQ(rx[2].words, (std::array<std::uint32_t, 5>{2, 0x16, 0, 0, 0}));
  for (const auto& command : rx) EXPECT_EQ(command.adapter, 17);

  // A click on the second adapter shows its record; the next apply goes to it.
  capture.Clear();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
  EXPECT_EQ(A429Settings.SelectedAdapter(), 254u);
  EXPECT_EQ(Named<QLineEdit>(window, "RateEditRX2")->text(), "50");
  EXPECT_EQ(Named<QLineEdit>(window, "TxWordGap1")->text(), "4");
  Click(window, "ApplyTxButton");
  const std::vector<testing::CapturedCommand> tx = capture.Commands(2);
  ASSERT_EQ(tx.size(), 2u);
  EXPECT_EQ(tx[0].adapter, 254);
  EXPECT_EQ(tx[1].words, (std::array<std::uint32_t, 5>{1, 0x56, 100000, 0, 4}));
  EXPECT_TRUE(dialogs.Messages().empty());

  Click(window, "EXIT");
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.result(), QDialog::Accepted);
  AdapterLink.Reset();
  A429Settings.SetDefaultSettings();
}

}  // namespace
}  // namespace cvx
