// The ASCB transmit configuration window offscreen: made hidden and shown by the main window's command, its
// controls with the stored settings, what edits, boxes and buttons do, its states idle in each mode and
// while a playback runs, which its Exit leaves running and the main window's close ends.
#include "transmit/windows/AscbTxConfigForm.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/adapter/AdapterTables.h"
#include "engine/ascbd/EscapeRegistry.h"
#include "platform/qt/QtUiDispatcher.h"
#include "tests/platform/qt/QtTestSupport.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/transmit/TxPlaybackFixture.h"
#include "ui/MainFormAccess.h"

namespace cvx {
namespace {

// Adapter ids far from the simulators' that scripts/run starts, as these sends go to the host's loopback.
constexpr std::uint32_t kAdapter7 = 0x7F0000C7;  // 127.0.0.199
constexpr std::uint32_t kAdapter9 = 0x7F0000C9;  // 127.0.0.201

// Fields other than the level and the capabilities stay zero, so the mode flags are clear and a
// start does not raise the hardware PDD question.
void StoreStatus(std::uint32_t address, std::uint32_t level, std::uint8_t capabilities) {
  AdapterStatusRecord record{};
  record.SoftwareLevel = level;
  record.CapabilityBits = capabilities;
  AdapterLink.StoreStatusDatagram(address, {reinterpret_cast<const std::uint8_t*>(&record), sizeof record});
}

// Drives the real window through its widgets, with an in-memory settings store, scripted dialogs
// and stored adapter statuses in place of the outside world. The window is created on first use,
// so a test can prepare the store before the controls are filled.
class AscbTxWindowTest : public ::testing::Test {
 protected:
  AscbTxWindowTest() {
    SetAppRegistry(&store_);
    AdapterLink.Reset();
    // Adapter 201 is stored before 199, yet the list is expected to show 199 first, so the list
    // order does not follow the order of arrival. Level 6 with bit 0x40 is enough for a playback
    // start on 201.
    StoreStatus(kAdapter9, 6, 0x40);
    StoreStatus(kAdapter7, 12, 0xFF);
    std::filesystem::create_directories(folder_);
  }
  ~AscbTxWindowTest() override {
    // The window goes first, while the registry, the adapter table and the dialogs it may still
    // use exist. The global registry pointer is cleared last, before store_ itself is destroyed
    // with the members.
    window_.reset();
    WindowCommands = CrossWindowCommands{};
    AdapterLink.Reset();
    SetAppRegistry(nullptr);
  }

  TAscbTxConfigForm1& Window() {
    // The factory returns a more general pointer type, so the cast is needed to reach the
    // controls. The fixture owns the window from here on.
    if (!window_) window_.reset(static_cast<TAscbTxConfigForm1*>(CreateAscbTxConfigForm1()));
    return *window_;
  }
  // Needs Window() to have been called before: the command is set while the window exists and is
  // empty otherwise, and calling an empty function would throw. An ASSERT that fails in here
  // leaves just this helper, not the test.
  void Show() {
    WindowCommands.openAscbTxConfig();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
    Window().activateWindow();
    // Focus changes reach the edits reliably only in an active window, and the playback edit acts
    // on gaining and losing focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
  }
  void Shot(const char* name) { EXPECT_FALSE(testing::SaveScreenshot(Window(), name).empty()) << name; }

  testing::TempBaseFolder base_;
  // The application object is declared ahead of the window, since Qt allows no widget before the
  // application is constructed or after it is destroyed.
  testing::QtTestApplication application_;
  QtUiDispatcher dispatcher_;
  testing::ScriptedDialogs dialogs_;
  MemoryRegistryStore store_;
  std::string folder_ = base_.Root() + "/rec";
  std::unique_ptr<TAscbTxConfigForm1> window_;
};

TEST_F(AscbTxWindowTest, MadeHiddenAtStartItIsShownModelessByTheMainWindowsCommandOrBroughtToTheFront) {
  TAscbTxConfigForm1& window = Window();
  // Creating the window also publishes it through the global pointer and sets the two commands of
  // the main window.
  EXPECT_EQ(AscbTxConfigForm1, &window);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.windowTitle(), "ASCB Corvexanth Transmission Configuration");
  ASSERT_NE(WindowCommands.openAscbTxConfig, nullptr);
  ASSERT_NE(WindowCommands.stopAscbTransmission, nullptr);
  Show();
  EXPECT_EQ(window.windowModality(), Qt::NonModal);
  // Issued a second time while the window is already visible, the command must leave it shown.
  WindowCommands.openAscbTxConfig();
  EXPECT_TRUE(window.isVisible());
  window.ExitButton->click();
  EXPECT_FALSE(window.isVisible());
  // Destroying the window has to take back the pointer and both commands, or the main window could
  // call into an object that is gone.
  window_.reset();
  EXPECT_EQ(AscbTxConfigForm1, nullptr);
  EXPECT_EQ(WindowCommands.openAscbTxConfig, nullptr);
  EXPECT_EQ(WindowCommands.stopAscbTransmission, nullptr);
}

TEST_F(AscbTxWindowTest, TheControlsShowTheStoredSettingsAndEachModeEnablesItsOwn) {
  store_.WriteString("", "Bus0TxRegistryPath", "/cfg/Left Side.le_reg");
  store_.WriteString("", "Bus0TxConfigFilePath", "/cfg/Left Side.cfg");
  store_.WriteString("", "Bus1TxRegistryPath", "/cfg/Right Side.le_reg");
  store_.WriteString("", "Bus0TxEnable", "TRUE");
  // Has to be stored here: once the settings hold anything, an absent WriteNicIds reads as
  // unchecked, which would disable the NIC ID edits that are expected to be enabled below.
  store_.WriteString("", "WriteNicIds", "TRUE");
  store_.WriteString("", "Bus1NicIds", "0x00000001");
  store_.WriteString("", "TxPlaybackFile", "/rec/Flight_12_16.01");
  TAscbTxConfigForm1& w = Window();
  Show();
  ASSERT_EQ(w.ActiveKestrelListBox->count(), 2);
  EXPECT_EQ(w.ActiveKestrelListBox->item(0)->text(), "KestrelID: 199   [127.0.0.199]");
  EXPECT_EQ(w.ActiveKestrelListBox->item(1)->text(), "KestrelID: 201   [127.0.0.201]");
  EXPECT_EQ(w.ActiveKestrelListBox->currentRow(), 0);
  EXPECT_TRUE(w.LiveRadioButton->isChecked());
  EXPECT_EQ(w.Bus0RegEdit->text(), "/cfg/Left Side.le_reg");
  EXPECT_EQ(w.Bus0CfgEdit->text(), "/cfg/Left Side.cfg");
  EXPECT_EQ(w.Bus1RegEdit->text(), "/cfg/Right Side.le_reg");
  EXPECT_TRUE(w.Bus0TxEnable->isChecked());
  EXPECT_FALSE(w.Bus1TxEnable->isChecked());
  // Bus0NicIds and IrigStartTime are not stored, so these controls show their built-in texts,
  // while the stored bus 1 mask replaces its own.
  EXPECT_EQ(w.Bus0NicIdsEdit->text(), "0x00000000");
  EXPECT_EQ(w.Bus1NicIdsEdit->text(), "0x00000001");
  EXPECT_EQ(w.PBFileEdit->text(), "/rec/Flight_12_16.01");
  EXPECT_EQ(w.IrigStartEdit->text(), "001:00:00:00");
  // Gathers the texts of labels, group boxes and buttons into one list; radio buttons and check
  // boxes come in as QAbstractButton. The check proves that a caption exists somewhere in the
  // window, not where it stands.
  QStringList captions;
  for (const QLabel* label : w.findChildren<QLabel*>()) captions << label->text();
  for (const QGroupBox* group : w.findChildren<QGroupBox*>()) captions << group->title();
  for (const QAbstractButton* button : w.findChildren<QAbstractButton*>()) captions << button->text();
  for (const char* caption :
       {"Active Kestrels", "Transmit Mode", "Live", "Playback", "Playback Transmit Configuration", "Playback File",
        "IRIG Start Time", "(DDD:HH:MM:SS)", "Get First", "Live Transmit Configuration", "Bus 0 ESCAPE Registry",
        "Bus 0 ZEB Config File", "Bus 1 ESCAPE Registry", "Bus 1 ZEB Config File", "Bus 0 Transmit Enable",
        "Bus 1 Transmit Enable", "Bus 0 NIC IDs", "Bus 1 NIC IDs", "Extract From Reg", "Write NIC IDs to KS10",
        "Start", "Exit", "Change"}) {
    EXPECT_TRUE(captions.contains(QString::fromLatin1(caption))) << caption;
  }
  const auto enabled = [](std::initializer_list<QWidget*> widgets) {
    for (QWidget* widget : widgets) {
      if (!widget->isEnabled()) return false;
    }
    return true;
  };
  // Not the negation of enabled, which would already be satisfied by a single disabled control.
  // Here one enabled control is enough to fail.
  const auto disabled = [](std::initializer_list<QWidget*> widgets) {
    for (QWidget* widget : widgets) {
      if (widget->isEnabled()) return false;
    }
    return true;
  };
  // Get First is usable in Live mode too, although the file and start time edits beside it are
  // locked there.
  EXPECT_TRUE(enabled({w.Bus0RegEdit, w.Bus1CfgChangeButton, w.Bus1TxEnable, w.WriteNicIdsCheckBox, w.Bus0NicIdsEdit,
                       w.Bus1ExtractButton, w.LiveRadioButton, w.PlaybackRadioButton, w.ExtractIrigButton}));
  EXPECT_TRUE(disabled({w.PBFileEdit, w.PBFileChangeButton, w.IrigStartEdit}));
  Shot("AscbTxConfigForm1_idle_live");

  // The box starts checked, so this click clears it and locks the NIC ID groups of both buses; the
  // next click brings them back.
  w.WriteNicIdsCheckBox->click();
  EXPECT_TRUE(disabled({w.Bus0NicIdsGroupBox, w.Bus0NicIdsEdit, w.Bus0ExtractButton, w.Bus1NicIdsEdit}));
  w.WriteNicIdsCheckBox->click();
  EXPECT_TRUE(enabled({w.Bus1NicIdsGroupBox, w.Bus1NicIdsEdit, w.Bus1ExtractButton}));

  // The click stores the mode at once, without waiting for Start.
  w.PlaybackRadioButton->click();
  EXPECT_EQ(store_.ReadString("", "TxMode"), "Playback");
  EXPECT_TRUE(enabled({w.PBFileEdit, w.PBFileChangeButton, w.IrigStartEdit}));
  // In Playback the Write NIC IDs box is itself locked, along with the fields that depend on it.
  EXPECT_TRUE(disabled({w.Bus0RegEdit, w.Bus0CfgChangeButton, w.Bus0TxEnable, w.WriteNicIdsCheckBox,
                        w.Bus1NicIdsEdit, w.Bus0ExtractButton}));
  Shot("AscbTxConfigForm1_idle_playback");
}

TEST_F(AscbTxWindowTest, EditsChangeButtonsAndBoxesReachTheirSettingsAndControls) {
  TAscbTxConfigForm1& w = Window();
  Show();
  QTest::keyClicks(w.Bus1CfgEdit, "/cfg/b1.cfg");
  EXPECT_EQ(store_.ReadString("", "Bus1TxConfigFilePath"), "/cfg/b1.cfg");
  const std::string registry = folder_ + "/nic5.le_reg";
  // The NIC ID 5 sits in bits 16 to 23 of the sixth word. Its mask is bit 5 - 1 = 4, hence
  // 0x00000010 below. An ID in the range 1 to 32 belongs to bus 0, so extracting it for bus 1 also
  // raises the warning counted further down.
  const std::uint32_t words[6] = {kRegistryEndianMarker, 0, 0, 0, 0, 5u << 16};
  testing::WriteFileBytes(registry, words, sizeof words);
  // The answer has to be queued before the click, because the dialog is opened and answered within
  // it.
  dialogs_.ChooseFileNext(registry);
  w.Bus1RegChangeButton->click();
  EXPECT_EQ(dialogs_.FileRequests().back().title, "ASCB Bus 1 ESCAPE Registry File Select");
  EXPECT_EQ(dialogs_.FileRequests().back().filter, "ESCAPE Registry Files|*.le_reg|All Files|*");
  EXPECT_EQ(w.Bus1RegEdit->text(), QString::fromStdString(registry));
  EXPECT_EQ(store_.ReadString("", "Bus1TxRegistryPath"), registry);
  w.Bus1ExtractButton->click();
  EXPECT_EQ(w.Bus1NicIdsEdit->text(), "0x00000010");
  // An empty choice stands for a cancelled dialog.
  dialogs_.ChooseFileNext(std::nullopt);
  w.Bus0CfgChangeButton->click();
  EXPECT_EQ(dialogs_.FileRequests().back().title, "ASCB Bus 0 ZEB Configuration File Select");
  EXPECT_EQ(dialogs_.FileRequests().back().filter, "ZEB Configuration Files|*.cfg|All Files|*");
  EXPECT_TRUE(w.Bus0CfgEdit->text().isEmpty()) << "a cancelled dialog changes nothing";

  // A recording typed into the playback edit gives its start time when the edit is left.
  ASSERT_TRUE(testing::WriteTxSet(folder_, "Flight", R"("irig": {"start": "042:07:30:15.500000"})"));
  w.PlaybackRadioButton->click();
  // The edit must gain focus before the typing: the text it had on entry is what decides, on
  // leaving, whether a new file was entered.
  w.PBFileEdit->setFocus();
  QTest::keyClicks(w.PBFileEdit, QString::fromStdString(folder_ + "/Flight.01"));
  // Moving the focus away triggers the extraction. The start time 15.5 s appears as 15, because
  // the edit holds whole seconds and the fraction is dropped, which keeps the time no later than
  // the first frame.
  w.IrigStartEdit->setFocus();
  EXPECT_EQ(w.IrigStartEdit->text(), "042:07:30:15");
  EXPECT_EQ(store_.ReadString("", "TxPlaybackFile"), folder_ + "/Flight.01");
  w.IrigStartEdit->clear();
  QTest::keyClicks(w.IrigStartEdit, "042:07:30:16");
  EXPECT_EQ(store_.ReadString("", "IrigStartTime"), "042:07:30:16");
  // Get First overwrites a time typed by hand with the one from the file.
  w.ExtractIrigButton->click();
  EXPECT_EQ(w.IrigStartEdit->text(), "042:07:30:15");

  const char* const kGetFirstHelp =
      "Clicking this button will extract the first IRIG time out of the specified playback file. Note that it is "
      "automatically extracted when selecting a new file. ";
  // The order of these clicks fixes the order of the messages: index 1 is Live, 2 Playback and 3
  // Get First, after the warning at index 0.
  for (QPushButton* help : {w.LiveHelpBitBtn, w.PBHelpBitBtn, w.GetFirstBitBtn}) help->click();
  const std::vector<testing::ShownMessage> shown = dialogs_.Messages();
  ASSERT_EQ(shown.size(), 4u) << "the bus 1 registry's warning, then the three helps";
  EXPECT_EQ(shown[0].text, "Extracted NIC ID indicates registry is associated with ASCB Bus 0.");
  // Searching backwards from position 0 can match just at the beginning, so this tests for a
  // prefix.
  EXPECT_EQ(shown[1].text.rfind("Live Transmit Mode allows live simulation of any parameters on the ASCB bus.", 0), 0u);
  EXPECT_NE(shown[1].text.find("\n\nUse the Parameter Transmit Forms to change the actual parameter values"),
            std::string::npos);
  EXPECT_EQ(shown[2].text.rfind("Playback Transmit Mode allows transmission onto the ASCB bus from a previously "
                                "recorded file set.",
                                0),
            0u);
  EXPECT_NE(shown[2].text.find("order to reproduce the ASCB bus correctly."), std::string::npos);
  EXPECT_EQ(shown[3].text, kGetFirstHelp);
  // Starts at 1 because message 0 is the bus warning, not a help text.
  for (std::size_t i = 1; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].caption, "Corvexanth");
    EXPECT_EQ(shown[i].icon, DialogIcon::Information);
  }
}

TEST_F(AscbTxWindowTest, ARunningPlaybackLocksItsControlsGoesOnAfterExitAndEndsWithTheMainWindowsClose) {
  // The set has 2000 frames so that the playback is still going while the locked controls, the
  // screenshot and the hidden window are checked. An earlier end would unlock the controls and
  // show the end box.
  ASSERT_TRUE(testing::WriteTxSet(folder_, "Long", R"("nic": "zeros", "segments": [2000])"));
  store_.WriteString("", "TxMode", "Playback");
  store_.WriteString("", "TxPlaybackFile", folder_ + "/Long.01");
  TAscbTxConfigForm1& w = Window();
  Show();
  // Row 1 is adapter 201, whose level and capabilities are the modest ones; the start must work
  // with them.
  w.ActiveKestrelListBox->setCurrentRow(1);
  w.StartButton->click();
  // When the start was refused, the text of its box is printed as the reason.
  ASSERT_EQ(w.Logic().Mode(), AscbTxMode::Playback)
      << (dialogs_.Messages().empty() ? "" : dialogs_.Messages().back().text);
  EXPECT_EQ(w.StartButton->text(), "Stop");
  for (QWidget* locked : std::initializer_list<QWidget*>{w.LiveRadioButton, w.PlaybackRadioButton, w.PBFileEdit,
                                                         w.PBFileChangeButton, w.IrigStartEdit, w.Bus0RegEdit}) {
    EXPECT_FALSE(locked->isEnabled()) << locked->objectName().toStdString();
  }
  Shot("AscbTxConfigForm1_playback_running");
  w.ExitButton->click();
  EXPECT_FALSE(w.isVisible());
  const ASCBTxPlaybackThread* thread = w.Logic().PlaybackThread();
  ASSERT_NE(thread, nullptr);
  // A counter that grows after the window was hidden proves that the thread is still sending; a
  // thread object that merely exists would not.
  const std::uint32_t sent = thread->Counters().FramesSent;
  EXPECT_TRUE(QTest::qWaitFor([&] { return thread->Counters().FramesSent > sent; }, 10000)) << "Exit leaves it running";
  // Stops the playback through the command that the main window uses when it closes. The thread
  // pointer taken above must not be used after this, so the checks ask the logic again.
  WindowCommands.stopAscbTransmission();
  EXPECT_EQ(w.Logic().PlaybackThread(), nullptr);
  EXPECT_EQ(w.StartButton->text(), "Start");
  EXPECT_TRUE(w.PBFileEdit->isEnabled());
  EXPECT_TRUE(dialogs_.Messages().empty()) << "no end box when the program closes";
}

}  // namespace
}  // namespace cvx
