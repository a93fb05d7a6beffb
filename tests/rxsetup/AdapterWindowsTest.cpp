// The adapter windows as the program makes them at start, offscreen, with the refresh fed from adapters
// put into the adapter tables and the boxes scripted.
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QWindow>

#include "engine/adapter/AdapterStatusRefresh.h"
#include "engine/LastSettings.h"
#include "rxsetup/Kest10OldRecForm.h"
#include "rxsetup/Kest10RecForm.h"
#include "rxsetup/Kest10RecInfoForm.h"
#include "rxsetup/Kestrel10.h"
#include "tests/rxsetup/AdapterFixture.h"
#include "tests/ui/ProgramFixture.h"
#include "platform/ByteRecord.h"

namespace cvx::testing {
namespace {

// In the order of the program's start-up table.
const StartupWindow kWindows[] = {
    {"TMainForm", CreateMainForm},
    {"TAboutBox", CreateAboutBox},
    {"TKestrel10", CreateKestrel10},
    {"TKest10OldRecForm1", CreateKest10OldRecForm1},
    {"TKest10RecForm1", CreateKest10RecForm1},
    {"TKest10RecInfoForm1", CreateKest10RecInfoForm1},
};

// Reads the text through Qt's property system, so labels, edits, buttons and panels are handled
// alike without a cast. A name that is not found gives a marker text, so the comparison fails with
// a readable message instead of a crash.
QString Text(QWidget* window, const char* name) {
  QWidget* control = window->findChild<QWidget*>(QLatin1String(name));
  return control ? control->property("text").toString() : QStringLiteral("<no control>");
}

// The control must exist, as the result of the search is used without a null check.
QColor TextColour(QWidget* window, const char* name) {
  return window->findChild<QWidget*>(QLatin1String(name))->palette().color(QPalette::Text);
}

// Looks at the control's own hidden flag and not at isVisible, which is also false whenever the
// window around the control is hidden.
bool ShownInWindow(QWidget* window, const char* name) {
  return !window->findChild<QWidget*>(QLatin1String(name))->isHidden();
}

// A level-12 adapter with every capability, its two buses primary, at 45 degrees.
AdapterStatusRecord FullAdapter() {
  AdapterStatusRecord status = StatusOfLevel(12, 0xFF);
  status.LinkStreamFlags = 0x04;
  status.RecordingFlags = 0x80;
  status.BusMediaFlags = 0x03;
  status.ModeFlags = 0x03;
  status.TransmitFlags = 0x80;
  // 0x0001E240 is 123456 in decimal.
  status.FrameCount = 0x0001E240;
  status.IrigWord3 = 0x0200;
  status.IrigWord2 = 0x1230;
  status.IrigWord1 = 0x0512;
  status.IrigWord0 = 0x3456;
  status.Cpu0Load = 23;
  // The board temperature is in 1/128 degree: 45 * 128 = 5760 is shown as 45C and, by 45 * 9 / 5 +
  // 32, as 113.0F.
  status.BoardTemperature = 45 * 128;
  // The two buses get different packet counts, so a display that mixed them up would be noticed.
  status.Bus0Packets = 0x00A1B2C3;
  status.Bus1Packets = 0x00A1B2C0;
  status.Bus0CrcErrors = 2;
  status.Bus1RuntErrors = 1;
  status.Bus0NicIdMask = 0x0000F00F;
  status.FpgaConfigurationVersion = 0x20190412;
  status.MediaSizeMb = 7600;
  status.MediaRemainingMb = 5123;
  status.DecodeFrameExceedCount = 4;
  status.DecodeEngineLoad = 37;
  status.EncodeEngineLoad = 12;
  SetFixedText(status.Cpu0SoftwareVersion1, "KS10 CPU0 7.3");
  SetFixedText(status.Cpu0SoftwareVersion2, "2024-03-18");
  SetFixedText(status.Cpu1SoftwareVersion1, "KS10 CPU1 7.3");
  SetFixedText(status.Cpu1SoftwareVersion2, "2024-03-18");
  SetFixedText(status.EscapeRegistryInfo1, "ESCAPE_G650_V12.REG");
  SetFixedText(status.EscapeRegistryInfo2, "2024-02-01 10:15");
  SetFixedText(status.EscapeRegistryInfo3, "CRC 9A3F11C2");
  SetFixedText(status.NicRegistryInfo1, "NIC_MAU_A.REG");
  SetFixedText(status.NicRegistryInfo2, "2024-02-01 10:16");
  SetFixedText(status.NicRegistryInfo3, "CRC 01F2E3D4");
  return status;
}

// One datagram of a level-12 adapter reports one stream's figures, named by word 748.
AdapterStatusRecord ReportingStream(AdapterStatusRecord status, RecordingStream stream, const char* name,
                                    const char* extension, std::uint32_t size, std::uint32_t maxOccupancy) {
  // The status is taken by value, so one base record can serve for several streams without their
  // figures mixing.
  status.ReportedStream = static_cast<std::uint32_t>(stream);
  SetFixedText(status.FileName, name);
  SetFixedText(status.FileExtension, extension);
  status.RecordingFileSize = size;
  // The monitor's percentages are taken against this buffer size: a maximum of 3146000 out of
  // 4194304 is 75%, and 1258292 is 30%.
  status.StreamBufferSize = 4194304;
  status.StreamBufferOccupancy = maxOccupancy / 3;
  status.StreamMaxBufferOccupancy = maxOccupancy;
  return status;
}

// Starts the program's windows once per test and feeds them through the global adapter tables. A
// test puts a status record in with MakeLive and then calls Refresh itself, so each display pass
// happens at a known point.
class AdapterWindowsTest : public ProgramFixture {
 protected:
  AdapterWindowsTest() {
    // The adapter tables and command mailboxes are global and outlive a test, so they are emptied
    // on both sides of it.
    AdapterLink.Reset();
    AdapterCommandMailboxes.DisarmAll();
  }
  ~AdapterWindowsTest() override {
    // The windows go first, so none is still alive when the tables behind them are emptied.
    windows_.reset();
    AdapterCommandMailboxes.DisarmAll();
    AdapterLink.Reset();
  }

  void StartWithAdapterWindows() {
    PrepareProcess();
    windows_ = std::make_unique<ProgramWindows>(application_.Get(), kWindows);
    // Waits for the main window's first activation, so that start-up work is done before a test
    // touches a window. As the ASSERTs stand in a helper, a failure leaves only this function.
    ASSERT_TRUE(QTest::qWaitFor([] { return MainForm->FirstActivationDone(); }, 5000));
    ASSERT_TRUE(Kestrel10 && Kest10OldRecForm1 && Kest10RecForm1 && Kest10RecInfoForm1);
  }

  void Refresh(int times = 1) {
    // Each pass works on the same state_, so what the refresh counts or remembers carries on from
    // one call to the next, as it does in the running program.
    for (int i = 0; i < times; ++i) RefreshAdapterStatusDisplays(state_);
  }

  // The windows at start, adapter 3 live with FullAdapter and selected, and one refresh run.
  AdapterStatusRecord StartWithFullAdapterSelected() {
    StartWithAdapterWindows();
    const AdapterStatusRecord status = FullAdapter();
    MakeLive(3, status);
    // Selects the adapter directly in the table, without the status window's list, which is still
    // hidden.
    AdapterLink.SelectedAdapterId = 3;
    Refresh();
    // Returns a copy that the test can alter and hand to MakeLive again for the same adapter.
    return status;
  }

  void Screenshots(const std::string& state) {
    for (auto [window, name] : {std::pair<QWidget*, const char*>{Kestrel10, "kestrel10"},
                                {Kest10RecForm1, "multi-stream-recording"},
                                {Kest10OldRecForm1, "single-stream-recording"},
                                {Kest10RecInfoForm1, "performance-monitor"}}) {
      // The state becomes part of the picture's name, so the pictures of one test do not overwrite
      // each other.
      EXPECT_FALSE(SaveScreenshot(*window, std::string(name) + "-" + state).empty()) << name;
    }
  }

  // Belongs to the fixture so that it lasts through the whole test; a new state per refresh would
  // lose the refresh's memory between passes.
  StatusRefreshState state_;
};

TEST_F(AdapterWindowsTest, TheWindowsAreMadeAtStartHiddenAndOpenWhereTheirOptionsSay) {
  StartWithAdapterWindows();
  for (QWidget* window : {static_cast<QWidget*>(Kestrel10), static_cast<QWidget*>(Kest10OldRecForm1),
                          static_cast<QWidget*>(Kest10RecForm1), static_cast<QWidget*>(Kest10RecInfoForm1)}) {
    EXPECT_FALSE(window->isVisible()) << window->objectName().toStdString();
  }
  EXPECT_EQ(Kestrel10->windowTitle(), QStringLiteral("Kestrel-10 Status and Control "));
  EXPECT_EQ(Kest10OldRecForm1->windowTitle(), QStringLiteral("Kestrel-10 Removable Media Recording Control"));
  EXPECT_EQ(Kest10RecForm1->windowTitle(), QStringLiteral("Kestrel-10 Multi-Stream Recording Control Form"));
  EXPECT_EQ(Kest10RecInfoForm1->windowTitle(), QStringLiteral("Kestrel-10 Performance Monitor Form"));
  EXPECT_FALSE(Kestrel10->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(Kestrel10->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));

  // The main window's button shows the status window, which belongs to the main window; the monitor, with
  // its option on, has a task-bar button of its own.
  LastSettings.MiscFlags = kMiscOwnTaskbarPerfMonitor;
  ASSERT_TRUE(MainForm->Kestrel_Control->isEnabled());
  MainForm->Kestrel_Control->click();
  EXPECT_TRUE(Kestrel10->isVisible());
  Kestrel10->OpenRecInfoButtonClick();
  // Qt creates the window handle with the native window, so the handles can be compared only after
  // the windows have been shown.
  ASSERT_NE(Kestrel10->windowHandle(), nullptr);
  EXPECT_EQ(Kestrel10->windowHandle()->transientParent(), MainForm->windowHandle());
  EXPECT_EQ(Kest10RecInfoForm1->windowHandle()->transientParent(), nullptr);
  EXPECT_TRUE(Kest10RecInfoForm1->isVisible());
  for (QPushButton* button : {Kestrel10->ProgramButton, Kestrel10->PlaybackButton, Kestrel10->GetSysCfgButton,
                              Kestrel10->ReformatButton}) {
    EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();
  }
  // Hidden by the close box, shown again by the button.
  EXPECT_TRUE(Kestrel10->close());
  EXPECT_FALSE(Kestrel10->isVisible());
  MainForm->Kestrel_Control->click();
  EXPECT_TRUE(Kestrel10->isVisible());
}

TEST_F(AdapterWindowsTest, TheWindowsShowTwoRecordedStreamsPlaybackAndAGoneAdapter) {
  StartWithAdapterWindows();
  AdapterStatusRecord recording = FullAdapter();
  // The flags are added to those of FullAdapter, so its link bit 0x04 stays set.
  recording.LinkStreamFlags |= kLinkAscbRawRecording | kLinkA717Recording;
  // Adapter 17 goes in first, yet the list must show 003 above 017: the rows follow the id and not
  // the order of arrival.
  MakeLive(17, StatusOfLevel(5));
  // Two datagrams of the same adapter, each with one stream's figures. The second must not wipe
  // out the first's, as the monitor shows both streams afterwards.
  MakeLive(3, ReportingStream(recording, RecordingStream::A717, "K003_A717_0007", "717", 812345, 3146000));
  MakeLive(3, ReportingStream(recording, RecordingStream::Ascb, "K003_ASCB_RAW_0007", "RAW", 734003200, 1258292));
  ShowKestrel10();
  ASSERT_EQ(Kestrel10->ActiveKestrelListBox->count(), 2);
  EXPECT_EQ(Kestrel10->ActiveKestrelListBox->item(0)->text(), QStringLiteral("KestrelID: 003"));
  EXPECT_EQ(Kestrel10->ActiveKestrelListBox->item(1)->text(), QStringLiteral("KestrelID: 017"));
  EXPECT_EQ(Kestrel10->ActiveKestrelListBox->currentRow(), 0);
  // Nothing has selected an adapter before this; opening the window selects its first row.
  EXPECT_EQ(AdapterLink.SelectedAdapterId, 3);
  Kestrel10->RecCtlButtonClick();
  Kest10OldRecForm1->show();
  // The three other windows are opened before the refresh, so that this pass writes all four.
  Kestrel10->OpenRecInfoButtonClick();
  Refresh();

  EXPECT_EQ(Text(Kestrel10, "AscbVersionEdit"), QStringLiteral("eASCB-MAX"));
  EXPECT_EQ(Text(Kestrel10, "RecIndicator"), QStringLiteral("RECORDING"));
  // The ASCB stream is numbered first although the A717 datagram came in before it.
  EXPECT_EQ(Text(Kestrel10, "RecFilename"), QStringLiteral("(1) K003_ASCB_RAW_0007.RAW"));
  // A recording's size is counted in units of 1048576 bytes: 734003200 / 1048576 = 700.
  EXPECT_EQ(Text(Kestrel10, "RecFileSize"), QStringLiteral("700 MB"));
  EXPECT_EQ(Text(Kestrel10, "BoardTemp"), QStringLiteral("45C  113.0F"));
  EXPECT_EQ(TextColour(Kestrel10, "BoardTemp"), QColor(0, 255, 0));
  EXPECT_EQ(Text(Kestrel10, "ASCB0_switch"), QStringLiteral("PRIMARY"));
  EXPECT_EQ(Text(Kestrel10, "IrigLockedLabel"), QStringLiteral("Locked"));
  EXPECT_TRUE(ShownInWindow(Kestrel10, "IrigLockedLabel"));
  EXPECT_EQ(Text(Kest10RecForm1, "StatusPanel"), QStringLiteral("Recording"));
  EXPECT_EQ(Kest10RecForm1->StatusPanel->palette().color(QPalette::Window), QColor(0, 255, 0));
  EXPECT_EQ(Text(Kest10RecInfoForm1, "AscbFileEdit"), QStringLiteral("K003_ASCB_RAW_0007.RAW"));
  EXPECT_EQ(Text(Kest10RecInfoForm1, "A717BufMaxOccEdit"), QStringLiteral("75%"));
  EXPECT_EQ(Text(Kest10RecInfoForm1, "AscbBufMaxOccEdit"), QStringLiteral("30%"));
  // The A429 stream is not being recorded, so its file field stays empty.
  EXPECT_EQ(Text(Kest10RecInfoForm1, "A429FileEdit"), QString());
  EXPECT_EQ(Text(Kest10RecInfoForm1, "DecFrmExceedCntEdit"), QStringLiteral("4"));
  EXPECT_EQ(Kest10OldRecForm1->RecSelectButtons->checkedId(), 1) << "ASCB raw is recorded";
  // With the single pass above this makes thirty, by which time the one file line has moved on
  // from the first recorded stream to the second.
  Refresh(29);
  EXPECT_EQ(Text(Kestrel10, "RecFilename"), QStringLiteral("(2) K003_A717_0007.717"));
  Screenshots("recording");

  AdapterStatusRecord playback = FullAdapter();
  // Playback is one more bit on top of the two bus bits, so both buses remain primary.
  playback.BusMediaFlags |= 0x04;
  // A long file name arrives in two fields; the window joins them and adds the extension after a
  // dot.
  SetFixedText(playback.FileName, "FLIGHT_TEST_0412_LEG2");
  SetFixedText(playback.FileNameContinuation, "_CLIMB");
  SetFixedText(playback.FileExtension, "RAW");
  playback.RecordingFileSize = 1234567890;
  MakeLive(3, playback);
  Refresh();
  EXPECT_EQ(Text(Kestrel10, "RecIndicator"), QStringLiteral("RX PLAYBACK"));
  EXPECT_EQ(Text(Kestrel10, "RecFilename"), QStringLiteral("FLIGHT_TEST_0412_LEG2_CLIMB.RAW"));
  EXPECT_EQ(Kestrel10->findChild<QLabel*>(QStringLiteral("RecFilename"))->font().pointSize(), 8);
  // Playback sizes are counted in millions of bytes, unlike the recording size above: 1234567890
  // gives 1234, where units of 1048576 would give 1177.
  EXPECT_EQ(Text(Kestrel10, "RecFileSize"), QStringLiteral("1234 MB"));
  EXPECT_EQ(Text(Kestrel10, "RecStatus"), QStringLiteral("PBACK"));
  EXPECT_EQ(Text(Kest10RecForm1, "StatusPanel"), QStringLiteral("Playback"));
  Screenshots("playback");

  // When the selected adapter is gone the refresh clears some controls and leaves others. Version,
  // status and file name go blank, the recording indicator is hidden and the panel turns red,
  // while the packet counts keep their last values.
  LetEveryAdapterGo();
  Refresh();
  EXPECT_EQ(Text(Kestrel10, "AscbVersionEdit"), QString());
  EXPECT_EQ(Text(Kestrel10, "RecStatus"), QString());
  EXPECT_FALSE(ShownInWindow(Kestrel10, "RecIndicator"));
  EXPECT_EQ(Text(Kestrel10, "ASCB0_packets"), QStringLiteral(" 00A1B2C3 ")) << "the last values stay";
  EXPECT_EQ(Text(Kest10RecForm1, "StatusPanel"), QStringLiteral("Not Recording"));
  EXPECT_EQ(Kest10RecForm1->StatusPanel->palette().color(QPalette::Window), QColor(255, 0, 0));
  EXPECT_EQ(Text(Kest10RecInfoForm1, "AscbFileEdit"), QString());
  EXPECT_EQ(AdapterLink.SelectedAdapterAscbKind, 0);
  Screenshots("gone");
}

TEST_F(AdapterWindowsTest, TheMonitorIsWrittenOnlyWhileShownAndItsClearArmsExceedClear) {
  StartWithFullAdapterSelected();
  // The start helper has already run a refresh with a live adapter, but the monitor was hidden, so
  // its field is still empty.
  EXPECT_EQ(Text(Kest10RecInfoForm1, "DecFrmExceedCntEdit"), QString());
  Kest10RecInfoForm1->show();
  Refresh();
  EXPECT_EQ(Text(Kest10RecInfoForm1, "DecFrmExceedCntEdit"), QStringLiteral("4"));
  EXPECT_EQ(TextColour(Kest10RecInfoForm1, "DecFrmExceedCntEdit"), QColor(255, 0, 0));
  QTest::mouseClick(Kest10RecInfoForm1->ClearButton, Qt::LeftButton);
  // The button arms command 22 for adapter 3 with its three parameters at zero.
  EXPECT_EQ(TakeArmedCommands(), (std::vector<ArmedCommand>{{3, 22, {0, 0, 0}}}));
}

// A hidden window costs the refresh no text layout: its controls are written when it is shown, with what
// every view worked out while it was hidden left in them, as if each had been applied in turn.
TEST_F(AdapterWindowsTest, AHiddenWindowIsWrittenAtItsShowingWithEveryViewOfItsHiddenTime) {
  AdapterStatusRecord status = StartWithFullAdapterSelected();
  // The helper's refresh ran while the window was hidden, so the control is still blank although
  // the view has been worked out.
  EXPECT_EQ(Text(Kestrel10, "AscbVersionEdit"), QString());
  EXPECT_EQ(Text(Kest10RecForm1, "StatusPanel"), QStringLiteral("Not Recording"));
  // No speed bit keeps the last speed, which the earlier view set; the later view's texts and colours win.
  status.LinkStreamFlags = 0;
  status.BoardTemperature = 75 * 128;
  // Replaces adapter 3's status, so the next pass works out a second view before the window has
  // ever been shown.
  MakeLive(3, status);
  Refresh();
  EXPECT_EQ(Text(Kestrel10, "EthernetStatus"), QString());

  // Showing the window writes the kept views without another refresh. The speed comes from the
  // first view, as the second had none, and the temperature from the second: 75 * 9 / 5 + 32 =
  // 167.
  Kestrel10->show();
  EXPECT_EQ(Text(Kestrel10, "AscbVersionEdit"), QStringLiteral("eASCB-MAX"));
  EXPECT_EQ(Text(Kestrel10, "EthernetStatus"), QStringLiteral("1000 Mb/s"));
  EXPECT_EQ(Text(Kestrel10, "BoardTemp"), QStringLiteral("75C  167.0F"));
  EXPECT_EQ(TextColour(Kestrel10, "BoardTemp"), QColor(255, 0, 0));
  EXPECT_EQ(Text(Kestrel10, "IrigLockedLabel"), QStringLiteral("Locked"));
  EXPECT_TRUE(ShownInWindow(Kestrel10, "IrigLockedLabel"));
  Kest10RecInfoForm1->show();
  EXPECT_EQ(Text(Kest10RecInfoForm1, "DecFrmExceedCntEdit"), QStringLiteral("4"));

  // Once shown, a view is written at once; hidden again, the window keeps what it showed.
  status.BoardTemperature = 45 * 128;
  MakeLive(3, status);
  Refresh();
  EXPECT_EQ(Text(Kestrel10, "BoardTemp"), QStringLiteral("45C  113.0F"));
  Kestrel10->hide();
  status.BoardTemperature = 20 * 128;
  MakeLive(3, status);
  Refresh();
  // The 20 degree view is being held back, so the hidden window still has the 45 degree text.
  EXPECT_EQ(Text(Kestrel10, "BoardTemp"), QStringLiteral("45C  113.0F"));
  Kestrel10->show();
  EXPECT_EQ(Text(Kestrel10, "BoardTemp"), QStringLiteral("20C  68.0F"));
}

TEST_F(AdapterWindowsTest, ASwitchClickArmsTheOtherReceiverAndRecordControlPicksTheWindow) {
  StartWithAdapterWindows();
  MakeLive(17, StatusOfLevel(5));
  AdapterStatusRecord status = FullAdapter();
  // Just one of the two bus bits is set, so the two switches stand differently and each click asks
  // for its own change: parameter 1 from the bus 0 switch, 8 from the bus 1 switch.
  status.BusMediaFlags = 0x02;
  MakeLive(3, status);
  ShowKestrel10();
  QTest::mouseClick(Kestrel10->ASCB0_switch, Qt::LeftButton);
  QTest::mouseClick(Kestrel10->ASCB1_switch, Qt::LeftButton);
  EXPECT_EQ(TakeArmedCommands(), (std::vector<ArmedCommand>{{3, 2, {8, 0, 0}}})) << "one mailbox: the later request";
  // Taking the commands emptied the mailbox, so the bus 0 request, overwritten before, can now be
  // seen by itself.
  QTest::mouseClick(Kestrel10->ASCB0_switch, Qt::LeftButton);
  EXPECT_EQ(TakeArmedCommands(), (std::vector<ArmedCommand>{{3, 2, {1, 0, 0}}}));

  // The selected adapter decides which window opens: adapter 3 at level 12 gets the multi-stream
  // window, adapter 17 at level 5 the single-stream one.
  Kestrel10->RecCtlButton->click();
  EXPECT_TRUE(Kest10RecForm1->isVisible());
  EXPECT_FALSE(Kest10OldRecForm1->isVisible());
  QListWidget* list = Kestrel10->ActiveKestrelListBox;
  // Item rectangles are in viewport coordinates, so the click goes to the viewport and not to the
  // list widget.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
  EXPECT_EQ(AdapterLink.SelectedAdapterId, 17);
  Kestrel10->RecCtlButton->click();
  EXPECT_TRUE(Kest10OldRecForm1->isVisible());
  EXPECT_TRUE(dialogs_.Messages().empty());
}

TEST_F(AdapterWindowsTest, AStopRunsItsStepsWithStartAndStopDisabledUntilTheLastPause) {
  StartWithAdapterWindows();
  MakeLive(17, StatusOfLevel(5));
  AdapterLink.SelectedAdapterId = 17;
  Kest10OldRecForm1->show();
  // The click handler arms the first step and returns; the remaining steps need the event loop,
  // which runs in the wait below.
  QTest::mouseClick(Kest10OldRecForm1->StopButton, Qt::LeftButton);
  EXPECT_FALSE(Kest10OldRecForm1->StartButton->isEnabled());
  EXPECT_FALSE(Kest10OldRecForm1->StopButton->isEnabled());
  std::vector<std::uint32_t> codes;
  for (const ArmedCommand& c : TakeArmedCommands()) codes.push_back(c.code);
  EXPECT_EQ(codes, (std::vector<std::uint32_t>{15})) << "the first step at once, the others after pauses";
  ASSERT_TRUE(QTest::qWaitFor([&] {
    // Each poll empties the mailbox, so a later step cannot overwrite an earlier one unseen. The
    // commands are taken before the button is checked, so one armed just before Start comes back
    // is still collected.
    for (const ArmedCommand& c : TakeArmedCommands()) codes.push_back(c.code);
    return Kest10OldRecForm1->StartButton->isEnabled();
  }, 5000));
  // The order matters as much as the codes: 15, 20, 16 is the sequence a stop sends.
  EXPECT_EQ(codes, (std::vector<std::uint32_t>{15, 20, 16}));
  EXPECT_TRUE(Kest10OldRecForm1->StopButton->isEnabled());
}

TEST_F(AdapterWindowsTest, TheSingleStreamWindowEnablesItsA429ControlsAndFollowsTheRecordedStream) {
  StartWithAdapterWindows();
  TKest10OldRecForm1& form = *Kest10OldRecForm1;
  EXPECT_EQ(form.RecSelectButtons->checkedId(), 1);
  EXPECT_EQ(form.A429LabelEdit->text(), QStringLiteral("001"));
  EXPECT_FALSE(form.A429ChanGroup->isEnabled());
  EXPECT_FALSE(form.AllLabelsCheckBox->isEnabled());
  // Button 0 is the A429 choice; its channel, speed and label controls are enabled only with it.
  form.RecSelectButtons->button(0)->click();
  EXPECT_TRUE(form.A429ChanGroup->isEnabled());
  EXPECT_TRUE(form.A429SpeedGroup->isEnabled());
  EXPECT_TRUE(form.A429LabelEdit->isEnabled());
  // With all labels chosen a single label has no meaning, so the label edit and its octal hint are
  // disabled.
  form.AllLabelsCheckBox->click();
  EXPECT_FALSE(form.A429LabelEdit->isEnabled());
  EXPECT_FALSE(form.OctalLabel->isEnabled());
  EXPECT_FALSE(form.A429SpeedGroup->toolTip().isEmpty());

  AdapterStatusRecord status = FullAdapter();
  // Assigned and not added, so A717 is the one stream reported as recording and the choice has a
  // single stream to follow.
  status.LinkStreamFlags = kLinkA717Recording;
  MakeLive(3, status);
  AdapterLink.SelectedAdapterId = 3;
  Refresh();
  // The refresh moves the choice from A429 to button 3, A717, and the A429 controls are disabled
  // along with it, just as after a click.
  EXPECT_EQ(form.RecSelectButtons->checkedId(), 3);
  EXPECT_FALSE(form.A429ChanGroup->isEnabled());
  // While the multi-stream window's Start is disabled, the choice is left alone.
  Kest10RecForm1->StartButton->setEnabled(false);
  form.RecSelectButtons->button(0)->click();
  // The adapter still reports A717, so without the disabled Start this pass would set the choice
  // back to 3.
  Refresh();
  EXPECT_EQ(form.RecSelectButtons->checkedId(), 0);
}

TEST_F(AdapterWindowsTest, TheMultiStreamWindowSendsItsMaskAndShowsItsHelp) {
  StartWithAdapterWindows();
  MakeLive(3, FullAdapter());
  AdapterLink.SelectedAdapterId = 3;
  TKest10RecForm1& form = *Kest10RecForm1;
  EXPECT_TRUE(form.AscbCheckBox->isChecked() && form.A429CheckBox->isChecked() && form.A717CheckBox->isChecked());
  EXPECT_TRUE(form.RawTypeRadioButton->isChecked());
  EXPECT_EQ(form.StatusPanel->text(), QStringLiteral("Not Recording"));
  form.show();
  // All three streams start ticked, so this click takes A429 out of the mask.
  form.A429CheckBox->click();
  form.DecTypeRadioButton->click();
  QTest::mouseClick(form.StartButton, Qt::LeftButton);
  // Command 21 carries the mask as its second parameter: 0xA, two bits, for ASCB and A717 in the
  // decoded type.
  EXPECT_EQ(TakeArmedCommands(), (std::vector<ArmedCommand>{{3, 21, {1, 0xA, 0}}}));
  // Start is disabled for a while after a click, so the test waits for it to come back before
  // going on.
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.StartButton->isEnabled(); }, 2000));
  form.HelpButton->click();
  form.TypeHelpButton->click();
  // Each help button shows one message, so index 1 is the type help.
  ASSERT_EQ(dialogs_.Messages().size(), 2u);
  EXPECT_EQ(dialogs_.Messages()[1].icon, DialogIcon::Information);
}

}  // namespace
}  // namespace cvx::testing
