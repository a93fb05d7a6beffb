// The ARINC-429 entry windows offscreen beside the main window: the add window from the tree's
// "ARINC-429" root with the labels an adapter reports, and the interactive window from the grid's
// "Inspect" on a receive and a transmit entry, its sends and the delete question's three answers.
#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include "arinc/A429TransmitWords.h"
#include "arinc/ARINC429InteractiveForm.h"
#include "arinc/AddARINC429Parameter.h"
#include "arinc/Arinc429Settings.h"
#include "engine/A429LabelTable.h"
#include "engine/Arinc429Word.h"
#include "engine/adapter/KEST10Cmd.h"
#include "engine/channels/ChannelMapPeers.h"
#include "engine/channels/Channelmap.h"
#include "platform/ByteRecord.h"
#include "tests/arinc/A429EntryWindowDriver.h"
#include "tests/arinc/CommandCapture.h"
#include "tests/ui/ProgramFixture.h"
#include "ui/inspector/Inspector.h"
#include "ui/inspector/InspectorPeers.h"

namespace cvx::testing {
namespace {

constexpr int kAdapter = 17;

const StartupWindow kWindows[] = {
    {"TMainForm", CreateMainForm},
    {"TInspector", CreateInspector},
    {"TAddARINC429Parameter", CreateAddARINC429Parameter},
    {"TARINC429InteractiveForm", CreateARINC429InteractiveForm},
};

class A429EntryWindowsTest : public ProgramFixture {
 protected:
  A429EntryWindowsTest() {
    A429Settings.SetDefaultSettings();
    A429AdapterSettings settings = A429Settings.Adapter(kAdapter);
    settings.Tx[0].MasterRateMs = 10.0;
    A429Settings.StoreAdapter(kAdapter, settings);
    A429LabelTable.Clear();
    ChannelMapPeers.arinc429 = &Arinc429Transmit;
  }
  ~A429EntryWindowsTest() override {
    windows_.reset();
    ChannelMapPeers = ChannelMapPeerSet{};
    KeepInspectedParameter = 1;
    ClearChannelMap();
    ChannelGrid.Reset(ChannelMap);
    A429LabelTable.Clear();
    A429Settings.SetDefaultSettings();
  }

  void Start() {
    ProgramFixture::Start(kWindows);
    ASSERT_NE(ARINC429InteractiveForm, nullptr);
    ASSERT_NE(AddARINC429Parameter, nullptr);
  }
  static A429LabelEntry& Heard(int channel, int label, std::uint32_t word, std::uint32_t periodUs) {
    A429LabelEntry& entry = *A429LabelTable.Find(kAdapter, channel, label);
    entry.WordPeriod = A429Halves(word, periodUs);
    entry.CountFreshness = A429Halves(1, 5000);
    return entry;
  }
  static void DoubleClickLine(QListWidget& list, int line) {
    const QPoint at = list.visualItemRect(list.item(line)).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
  }
  template <typename Widget>
  static Widget* Named(QWidget& window, const char* name) {
    Widget* widget = window.findChild<Widget*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
};

TEST_F(A429EntryWindowsTest, TheTreeRootOpensTheAddWindowWhoseHeardLabelIsAddedWithItsRate) {
  CommandCapture capture({kAdapter, 254});
  Heard(2, 012, 012, 50000);
  Heard(2, 0132, 0132, 100000);
  Start();
  ASSERT_TRUE(WithAddArinc429Window([](TAddARINC429Parameter& add) {
    EXPECT_TRUE(add.isModal());
    EXPECT_EQ(add.windowTitle(), "ADD ARINC-429 PARAMETER");
    EXPECT_TRUE(add.Refreshing());
    ASSERT_EQ(add.ActiveKestrelListBox->count(), 2);
    EXPECT_EQ(add.ActiveKestrelListBox->item(1)->text(), "KestrelID: 254");
    EXPECT_EQ(add.IDManualEdit->text(), " 17 ");
    EXPECT_EQ(add.ARINClabel->text(), "377");
    EXPECT_EQ(add.RateEdit->text(), "100.0");
    EXPECT_EQ(add.DescriptionEdit->text(), "ARINC-429 Data");
    EXPECT_EQ(add.UnitsGroup->checkedButton()->text(), "HEX19MS");
    EXPECT_EQ(add.ChannelGroup->checkedButton()->text(), "RX Channel 0 ");
    QListWidget& rx2 = *add.RXListBoxes[2];
    ASSERT_EQ(rx2.count(), 2);
    EXPECT_EQ(rx2.item(0)->text(), "012  50.0 MS");
    EXPECT_EQ(rx2.item(1)->text(), "132  100.0 MS");
    EXPECT_EQ(add.RXListBoxes[0]->count(), 0);
    // Typing stops at three digits; what the program puts there is never cut.
    add.ARINClabel->clear();
    QTest::keyClicks(add.ARINClabel, "1x2.39");
    EXPECT_EQ(add.ARINClabel->text(), "123");
    DoubleClickLine(rx2, 0);
    EXPECT_EQ(add.ARINClabel->text(), " 012");
    EXPECT_EQ(add.ChannelGroup->checkedId(), 2);
    EXPECT_EQ(add.RateEdit->text(), "50.0");
    // Digits and one point are typed; a text that is no rate is refused and the window stays.
    add.RateEdit->clear();
    QTest::keyClicks(add.RateEdit, ".");
    add.OK->click();
    EXPECT_TRUE(add.isVisible());
    add.RateEdit->clear();
    QTest::keyClicks(add.RateEdit, "2x0..5");
    EXPECT_EQ(add.RateEdit->text(), "20.5");
    EXPECT_FALSE(SaveScreenshot(add, "TAddARINC429Parameter").empty());
    add.OK->click();
  }));
  EXPECT_FALSE(AddARINC429Parameter->Refreshing());
  ExpectAdded(kAdapter, 2, 012, 20.5, "ARINC-429 Data");
  ASSERT_EQ(dialogs_.Messages().size(), 1u);
  EXPECT_EQ(dialogs_.Messages()[0].text, "'.' is not a valid floating point value");
}

TEST_F(A429EntryWindowsTest, InspectShowsAReceivedWordLiveAndSendsAnEditedTransmitWord) {
  CommandCapture capture({kAdapter});
  Start();
  ASSERT_TRUE(AddArinc429ParameterToMap(kAdapter, 0132, "Received", 1, 0, 2, 50.0));
  ASSERT_TRUE(AddArinc429ParameterToMap(kAdapter, 0301, "Transmitted", 1, 1, 4, 20.0));
  capture.Commands(2);
  capture.Clear();
  A429LabelEntry& heard = Heard(2, 0132, 0132u | 3u << 10 | 3u << 29, 50000);
  TARINC429InteractiveForm& window = *ARINC429InteractiveForm;

  InspectEntry(A429EntryOf(2, 0132));
  ASSERT_TRUE(window.isVisible());
  EXPECT_FALSE(window.isModal());
  EXPECT_EQ(window.windowTitle(), "ARINC429 Interactive Data Display and Editor");
  EXPECT_EQ(window.RXPANEL->text(), "RX");
  EXPECT_FALSE(window.SetTXButton->isVisible());
  EXPECT_FALSE(window.ParityGroup->isVisible());
  EXPECT_TRUE(window.Refreshing());
  EXPECT_EQ(window.SelectedParameterBusRateLabel->text(), "Expected RX Rate");
  EXPECT_EQ(window.InfoEdit(A429InfoField::Description)->text(), "Received");
  EXPECT_EQ(window.A429DataEdit->text(), " 00003h ");
  heard.CountFreshness = A429Halves(9, 5000);
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.PacketCountEdit->text() == "RX CNT: 9 "; }, 2000));
  EXPECT_EQ(window.SSMMS->text() + window.SSMLS->text(), "11");
  window.UnitsGroup->button(4)->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.A429DataEdit->text() == " 0000000000000000011b "; }, 2000));
  ASSERT_EQ(window.EquipmentIDListBox->count(), 38);
  EXPECT_EQ(window.EquipmentIDListBox->item(0)->text(), "001 Flight Control Computer");
  EXPECT_EQ(window.EquipmentIDListBox->item(37)->text(), "F03 Special : FQIS (Boeing 757)");
  EXPECT_FALSE(SaveScreenshot(window, "TARINC429InteractiveForm-RX").empty());
  window.SDIMS->click();
  EXPECT_EQ(window.SDIMS->text(), "0") << "a receive entry's bits are not toggled";
  window.OKButton1->click();
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(window.Refreshing());

  const std::int32_t transmit = A429EntryOf(4, 0301);
  InspectEntry(transmit);
  ASSERT_TRUE(window.isVisible());
  EXPECT_EQ(window.RXPANEL->text(), "TX");
  EXPECT_TRUE(window.SetTXButton->isVisible());
  EXPECT_FALSE(window.PacketCountEdit->isVisible());
  EXPECT_FALSE(window.Refreshing());
  EXPECT_EQ(Named<QButtonGroup>(window, "ParityGroupButtons")->checkedId(), 1) << "EVEN, as the entry was added";
  EXPECT_EQ(window.UnitsGroup->checkedId(), 1) << "each show starts in HEX19MS";
  EXPECT_EQ(window.SelectedParameterBusRateLabel->text(), "   Set TX Rate   ");
  window.SDIMS->click();
  window.SSMMS->click();
  EXPECT_EQ(window.SDIMS->text(), "1");
  EXPECT_EQ(window.SSMMS->text(), "0");
  window.UnitsGroup->button(5)->click();
  EXPECT_EQ(window.A429DataEdit->text().toStdString(),
            FormatArinc429Word(static_cast<std::uint32_t>(ChannelMap.Entry(transmit).WordTemplate), kA429Binary32));
  window.UnitsGroup->button(1)->click();
  window.A429DataEdit->setText("2A");
  window.RateEdit->clear();
  QTest::keyClicks(window.RateEdit, "2x0..5");
  EXPECT_EQ(window.RateEdit->text(), "20.5");
  window.SetTXButton->click();
  const std::uint32_t expected = WithArinc429Parity(0301u | 1u << 9 | 0x2Au << 10 | 1u << 29, Arinc429Parity::Even);
  std::vector<CapturedCommand> sent = capture.Commands(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, static_cast<std::uint32_t>(AdapterCommandCode::A429TxData));
  // 20.5 ms over the channel's 10 ms master rate.
  EXPECT_EQ(sent[0].words, (std::array<std::uint32_t, 5>{0, 0, 2, expected, 0}));
  EXPECT_EQ(window.Parity->text(), (expected >> 31) ? "1" : "0");
  EXPECT_EQ(window.RateEdit->text(), " 20.5");
  EXPECT_EQ(window.InfoEdit(A429InfoField::BusRate)->text(), " 20.50 ms   48.8 Hz");
  EXPECT_TRUE(MapEditing.MapModifiedFlag);
  EXPECT_FALSE(SaveScreenshot(window, "TARINC429InteractiveForm-TX").empty());
  // The rate the window shows, with its blank, is typed on as it stands.
  window.RateEdit->end(false);
  QTest::keyClick(window.RateEdit, Qt::Key_Backspace);
  QTest::keyClicks(window.RateEdit, "7");
  EXPECT_EQ(window.RateEdit->text(), " 20.7");
  // A double click in the data edit sends too.
  capture.Clear();
  QTest::mouseDClick(window.A429DataEdit, Qt::LeftButton);
  EXPECT_EQ(capture.Commands(1).size(), 1u);
  EXPECT_TRUE(dialogs_.Messages().empty());
  window.OKButton1->click();
}

// The widest rate each window writes is edited by keys as it stands: a digit typed over the last one, a
// character added, the whole rate typed again.
TEST_F(A429EntryWindowsTest, TheWidestRateEachWindowShowsIsEditedByKeys) {
  struct Keys {
    int backspaces;  // at the end of the edit
    const char* typed;
  };
  // One after the other, from the rate as the window shows it: its last digit typed anew, one character
  // added, then the whole rate typed again into the cleared edit.
  const auto editions = [](QLineEdit& edit) {
    const QString shown = edit.text();
    std::vector<std::string> results;
    for (const Keys keys : {Keys{1, "5"}, Keys{0, "0"}, Keys{-1, ""}}) {
      edit.end(false);
      if (keys.backspaces < 0) {
        edit.clear();
        QTest::keyClicks(&edit, shown);
      }
      for (int i = 0; i < keys.backspaces; ++i) QTest::keyClick(&edit, Qt::Key_Backspace);
      QTest::keyClicks(&edit, keys.typed);
      results.push_back(edit.text().toStdString());
    }
    return results;
  };
  CommandCapture capture({kAdapter});
  Heard(1, 012, 012, 1000000);
  Start();
  ASSERT_TRUE(WithAddArinc429Window([&](TAddARINC429Parameter& add) {
    DoubleClickLine(*add.RXListBoxes[1], 0);
    ASSERT_EQ(add.RateEdit->text(), "1000.0");
    EXPECT_EQ(editions(*add.RateEdit), (std::vector<std::string>{"1000.5", "1000.50", "1000.0"}));
    QCoreApplication::processEvents();
    EXPECT_FALSE(SaveScreenshot(add, "TAddARINC429Parameter-rate-typed").empty());
  }));

  ASSERT_TRUE(AddArinc429ParameterToMap(kAdapter, 0301, "Transmitted", 1, 0, 4, 1000.0));
  TARINC429InteractiveForm& window = *ARINC429InteractiveForm;
  InspectEntry(A429EntryOf(4, 0301));
  ASSERT_EQ(window.RateEdit->text(), " 1000.0");
  EXPECT_EQ(editions(*window.RateEdit), (std::vector<std::string>{" 1000.5", " 1000.50", " 1000.0"}));
  QCoreApplication::processEvents();
  EXPECT_FALSE(SaveScreenshot(window, "TARINC429InteractiveForm-rate-typed").empty());
  window.OKButton1->click();
}

// A receive entry's refresh shows the live rate, but not over a rate the operator is typing.
TEST_F(A429EntryWindowsTest, TheRefreshLeavesTheRateBeingTypedAlone) {
  Start();
  ASSERT_TRUE(AddArinc429ParameterToMap(kAdapter, 0132, "Received", 1, 0, 2, 50.0));
  A429LabelEntry& heard = Heard(2, 0132, 0132, 0);
  TARINC429InteractiveForm& window = *ARINC429InteractiveForm;
  InspectEntry(A429EntryOf(2, 0132));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.RateEdit->text() == "0.0"; }, 2000));
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 2000));
  window.RateEdit->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.RateEdit->hasFocus(); }, 2000));
  window.RateEdit->selectAll();
  QTest::keyClicks(window.RateEdit, "25");
  // A refresh after the typing: it shows the new count.
  heard.CountFreshness = A429Halves(7, 5000);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.PacketCountEdit->text() == "RX CNT: 7 "; }, 2000));
  EXPECT_EQ(window.RateEdit->text().toStdString(), "25");
  // Once the edit has lost the focus, the live rate is shown again.
  window.OKButton1->setFocus();
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.RateEdit->text() == "0.0"; }, 2000));
  window.OKButton1->click();
}

TEST_F(A429EntryWindowsTest, DeleteAsksAndCancelKeepsTheWindowNoTheEntryAndYesDeletesIt) {
  Start();
  ASSERT_TRUE(AddArinc429ParameterToMap(kAdapter, 0132, "First", 1, 0, 2, 50.0));
  ASSERT_TRUE(AddArinc429ParameterToMap(kAdapter, 0133, "Second", 1, 0, 2, 50.0));
  TARINC429InteractiveForm& window = *ARINC429InteractiveForm;
  InspectEntry(A429EntryOf(2, 0133));
  dialogs_.AnswerNext(DialogResult::Cancel);
  window.DeleteButton1->click();
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(window.Refreshing());
  dialogs_.AnswerNext(DialogResult::No);
  window.close();
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(ChannelMap.Count(), 2);
  EXPECT_EQ(KeepInspectedParameter, 1);
  // The next close asks nothing.
  InspectEntry(A429EntryOf(2, 0133));
  window.close();
  ASSERT_EQ(dialogs_.Messages().size(), 2u);
  EXPECT_EQ(dialogs_.Messages()[0].text, "Are you Certain you wish to Delete this Parameter from the Channel MAP?");
  EXPECT_EQ(dialogs_.Messages()[0].buttons, DialogButtons::YesNoCancel);

  InspectEntry(A429EntryOf(2, 0133));
  MapEditing.MapModifiedFlag = false;
  dialogs_.AnswerNext(DialogResult::Yes);
  window.DeleteButton1->click();
  EXPECT_FALSE(window.isVisible());
  ASSERT_EQ(ChannelMap.Count(), 1);
  EXPECT_EQ(FixedText(ChannelMap.Entry(0).Description), "First");
  EXPECT_TRUE(MapEditing.MapModifiedFlag);
  EXPECT_EQ(KeepInspectedParameter, 1);
}

}  // namespace
}  // namespace cvx::testing
