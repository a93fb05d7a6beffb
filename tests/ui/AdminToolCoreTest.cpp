/*
 * Drives the admin tool's logic without its window, against real settings files, UDP sockets and
 * threads, while dialogs are scripted and the main window is replaced by a journal. A typical test
 * loads the controls from LastSettings, edits that copy, calls a click handler, then compares the
 * journal, LastSettings, the saved file and the messages shown. LastSettings, Paths and the
 * running threads are shared by the whole process, so the fixture resets the settings before each
 * test and stops the threads and the recording after it. The last group of tests lists and deletes
 * real files in the temporary folders through the tool's tree and file list.
 */
#include "ui/admin/AdminToolCore.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/FolderTree.h"
#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/Socketclass.h"
#include "engine/recording/Recording.h"
#include "engine/remote/CmdMonitorThread.h"
#include "engine/remote/StatusSendThread.h"
#include "platform/ByteRecord.h"
#include "platform/RegistryStore.h"
#include "tests/engine/RemoteCommandPeers.h"
#include "tests/support/MutexHeldElsewhere.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"
#include "tests/support/TestUiDispatcher.h"

namespace cvx::testing {
namespace {

using namespace std::chrono_literals;

// The main window as the tool sees it: each call written down, the restarts carried out by the real
// threads' own functions, which the display refresh must not wait for.
class JournalMain final : public AdminMainWindow {
 public:
  // Tests compare the whole list of calls, so an extra call or a changed order fails as surely as
  // a missing one.
  void ShowChannelGrid() override { calls.push_back("grid"); }
  void SetChannelGridColumnWidths() override { calls.push_back("widths"); }
  void RestartCommandPortThread() override {
    calls.push_back("command port");
    // The caller must have let go of the lock before it restarts a thread. A failure is only
    // noted, so the restart still happens and the test can go on.
    EXPECT_TRUE(MutexFreeForOthers("MappedParametersMutex"));
    // The qualified name reaches the free function; without it the call would find this member and
    // recurse without end.
    cvx::RestartCommandPortThread();
  }
  void RestartStatusSendThread() override {
    calls.push_back("status sender");
    EXPECT_TRUE(MutexFreeForOthers("MappedParametersMutex"));
    cvx::RestartStatusSendThread();
  }
  bool SaveWindowSizeEnabled() const override { return saveSize; }
  // Not written to the journal, so a step that only passes this flag on still matches its expected
  // list of calls.
  void SetSaveWindowSizeEnabled(bool enabled) override { saveSize = enabled; }
  void ResetWindowSize() override { calls.push_back("reset size"); }

  std::vector<std::string> calls;
  bool saveSize = true;
};

// Binding to port 0 lets the system pick an unused port. The number is reported, not reserved:
// whoever uses it has to bind it again.
int FreeUdpPort() {
  SocketClass probe(SocketClass::kUdp);
  probe.Bind(0);
  return probe.LocalPort();
}

// Members are built in the order declared and destroyed in reverse, so the temporary folder exists
// before everything else and goes last, and main is ready before core takes it.
class AdminToolCoreTest : public ::testing::Test {
 protected:
  AdminToolCoreTest() {
    ReplaceLastSettings(DefaultLastSettings());
    UpdateGridColumnNumbers();
  }
  // Runs also when a failed ASSERT ends a test early, so no thread or recording carries over into
  // the next test. The recording is waited for, not just told to stop, because its folder is
  // removed right after this body.
  ~AdminToolCoreTest() override {
    StopCommandPortThread();
    StopStatusSendThread();
    AscbdRecording.Stop();
    AscbdRecording.WaitClosed();
    ResetRunControlState();
  }

  // The controls as the tool shows them when opened.
  AdminControls Opened() {
    // Returned by value: what a test edits in it reaches LastSettings only when the test passes it
    // to a handler of core.
    AdminControls controls;
    core.LoadSettingsToControls(controls);
    core.FormShow(controls);
    return controls;
  }

  TempBaseFolder folder;
  ScriptedDialogs dialogs;
  // Outlive the threads, which the destructor stops.
  TestUiDispatcher ui;
  RecordingCommandTarget target;
  JournalMain main;
  AdminToolCore core{main};
};

// The steps build on each other with one set of controls, so each list of calls shows only what
// differs from the Apply before it. In the step "period 0" the period goes from 500 to 0 and the
// sender restarts, but the Group Status box cleared one step earlier does not rebuild the grid
// again.
TEST_F(AdminToolCoreTest, ApplyRebuildsAndRestartsOnlyWhatChangedAndAlwaysSetsWidthsAndSaves) {
  UdpPeer statusReceiver("127.0.0.1");
  UdpPeer commandSender("127.0.0.1");
  const int firstCommandPort = FreeUdpPort();
  const int secondCommandPort = FreeUdpPort();
  LastSettings.StatusPort = statusReceiver.Port();
  LastSettings.CommandPort = static_cast<std::uint32_t>(firstCommandPort);
  ASSERT_TRUE(SaveLastSettings());
  RestartCommandPortThread();
  RestartStatusSendThread();
  // The first port must really be in use before the steps start, or the last step would not show a
  // move from one port to another.
  ASSERT_TRUE(CommandPortClaimed());
  AdminControls controls = Opened();
  EXPECT_EQ(controls.statusPeriod, "1000");
  EXPECT_EQ(controls.commandPort, std::to_string(firstCommandPort));

  const struct {
    const char* name;
    // A plain function pointer takes only lambdas without captures, so the second port is handed
    // in as an argument.
    void (*edit)(AdminControls&, int secondPort);
    std::vector<std::string> calls;
  } steps[] = {
      {"unchanged", [](AdminControls&, int) {}, {"widths"}},
      {"period 1000 to 500", [](AdminControls& c, int) { c.statusPeriod = "500"; }, {"status sender", "widths"}},
      {"Group Status unchecked", [](AdminControls& c, int) { c.displayColumns &= ~kColumnGroupStatus; },
       {"grid", "widths"}},
      {"period 0", [](AdminControls& c, int) { c.statusPeriod = "0"; }, {"status sender", "widths"}},
      {"new command port", [](AdminControls& c, int port) { c.commandPort = std::to_string(port); },
       {"command port", "widths"}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    main.calls.clear();
    // Datagrams from an earlier step's sender are thrown away, so that the silence checked after
    // the loop is that of the current settings.
    statusReceiver.Drain();
    // With the old file gone, the comparison below proves that this very Apply wrote it, even in
    // the step that changes nothing.
    std::filesystem::remove(Paths.settingsFile);
    step.edit(controls, secondCommandPort);
    if (std::string_view(step.name) == "new command port") {
      // The new port's thread reads the protocol word afresh.
      ASSERT_TRUE(AppRegistry().WriteString("", "CommandPortMagic", "0x11223344"));
    }
    ASSERT_TRUE(core.AdminViewApplyBtnClick(controls));
    EXPECT_EQ(main.calls, step.calls);
    // The file is the byte image of the whole record, so every field is compared, not just the
    // edited one.
    EXPECT_EQ(ReadFileBytes(Paths.settingsFile),
              std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(&LastSettings),
                                        reinterpret_cast<const std::uint8_t*>(&LastSettings) + sizeof LastSettings));
  }
  EXPECT_EQ(LastSettings.GridColumnCount, 6);
  EXPECT_EQ(LastSettings.StatusPeriodMs, 0u);
  // Period 0 means no sender thread at all, and the port change that followed it did not bring one
  // back.
  EXPECT_FALSE(StatusSendThreadExists());
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(statusReceiver.Receive().empty());

  EXPECT_EQ(CommandPortNumber(), static_cast<std::uint32_t>(secondCommandPort));
  // The old port can be bound again, so the previous command thread has given it up.
  EXPECT_TRUE(UdpPeer("0.0.0.0", static_cast<std::uint16_t>(firstCommandPort)).Bound());
  // The command carries the same word as the registry value written before the last Apply. Its
  // arrival shows that the new thread listens on the second port and accepts that word.
  ASSERT_TRUE(commandSender.SendTo("127.0.0.1", static_cast<std::uint16_t>(secondCommandPort),
                                   CommandBytes(kRemoteStopRecording, 0x11223344)));
  // The command arrives on another thread, so the dispatcher is run until the target has been
  // called, for five seconds at most.
  EXPECT_TRUE(ui.RunUntil([&] { return !target.calls.empty(); }, 5s));
  EXPECT_EQ(target.calls, std::vector<std::string>{"stop recording"});
  AppRegistry().WriteString("", "CommandPortMagic", "");
}

TEST_F(AdminToolCoreTest, ThePeriodChangeAloneMakesANewSenderThatSendsAtOnceAndLeavesTheCommandPort) {
  UdpPeer statusReceiver("127.0.0.1");
  LastSettings.StatusPort = statusReceiver.Port();
  LastSettings.StatusPeriodMs = 3'600'000;
  LastSettings.CommandPort = static_cast<std::uint32_t>(FreeUdpPort());
  RestartCommandPortThread();
  RestartStatusSendThread();
  // Takes the first sender's opening datagram off the socket, so that the next one received can
  // only come from the new sender.
  ASSERT_FALSE(statusReceiver.Receive().empty());
  AdminControls controls = Opened();
  controls.statusPeriod = "500";
  ASSERT_TRUE(core.AdminViewApplyBtnClick(controls));
  // The old sender would wait an hour for its next datagram.
  EXPECT_EQ(statusReceiver.Receive().size(), sizeof(StatusDatagram));
  EXPECT_EQ(main.calls, (std::vector<std::string>{"status sender", "widths"}));
  EXPECT_TRUE(CommandPortClaimed());
}

TEST_F(AdminToolCoreTest, ABadFieldOrABusyLockAppliesAndSavesNothingAndHoldsNoLockWhileItsBoxShows) {
  ASSERT_TRUE(SaveLastSettings());
  // The baseline for every case below: no refused Apply or Exit may change a byte of the file.
  const std::vector<std::uint8_t> fileBefore = ReadFileBytes(Paths.settingsFile);
  struct Case {
    const char* name;
    // Names the control that gets the bad text; null marks the case where the fields are good and
    // the lock is held instead.
    std::string AdminControls::*field;
    const char* text;
    const char* message;
  };
  const Case badFields[] = {
      {"command port not a number", &AdminControls::commandPort, "51x01",
       "Incoming UDP Port: \"51x01\" is not a UDP port; enter a whole number from 1 to 65535."},
      {"command port empty", &AdminControls::commandPort, "  ", "Incoming UDP Port: \"\" is not a UDP port"},
      {"command port 0", &AdminControls::commandPort, "0", "Incoming UDP Port: \"0\" is not a UDP port"},
      {"command port above 16 bits", &AdminControls::commandPort, "116837", "\"116837\" is not a UDP port"},
      {"command port of ASCB-D frames", &AdminControls::commandPort, "51008",
       "Incoming UDP Port: 51008 is the port of ASCB-D frames; enter another port."},
      {"address cut to 15 characters elsewhere", &AdminControls::statusAddress, "192.168.100.1000",
       "Destination IP Address: \"192.168.100.1000\" is not an IPv4 address; enter a dotted address such as "
       "127.0.0.1."},
      {"address of three parts", &AdminControls::statusAddress, "10.0.0", "\"10.0.0\" is not an IPv4 address"},
      {"address a host name", &AdminControls::statusAddress, "localhost", "\"localhost\" is not an IPv4 address"},
      {"address broadcast", &AdminControls::statusAddress, "10.1.1.255",
       "Destination IP Address: \"10.1.1.255\" is a broadcast address; enter the address of one receiver."},
      {"address of no receiver", &AdminControls::statusAddress, "0.0.0.0", "\"0.0.0.0\" names no receiver"},
      {"address multicast", &AdminControls::statusAddress, "239.1.2.3", "\"239.1.2.3\" is a multicast address"},
      {"status port negative", &AdminControls::statusPort, "-1", "Destination UDP Port: \"-1\" is not a UDP port"},
      {"status port 65536", &AdminControls::statusPort, "65536", "Destination UDP Port: \"65536\" is not a UDP port"},
      {"period negative", &AdminControls::statusPeriod, "-5",
       "Output Rate (msec): \"-5\" is not a whole number of milliseconds; enter 0 (no status messages) or more."},
      {"period fraction", &AdminControls::statusPeriod, "1.5", "\"1.5\" is not a whole number of milliseconds"},
      {"period beyond 32 bits", &AdminControls::statusPeriod, "4294967296", "is not a whole number of milliseconds"},
      {"busy lock", nullptr, "",
       "The settings were not applied: the channel display kept its lock for more than a second. Click Apply again."},
  };
  for (const Case& c : badFields) {
    for (const bool exit : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (exit ? ", Exit" : ", Apply"));
      const LastSettingsRecord before = LastSettings;
      AdminControls controls = Opened();
      // Good edits go along with the bad field, so settings applied before the refusal would show
      // up in the comparison of the record.
      controls.displayColumns &= ~kColumnUnits;
      controls.csvFields = kCsvHeaderRow;
      controls.miscFlags = 0;
      MutexHeldElsewhere holder;
      if (c.field != nullptr) {
        controls.*c.field = c.text;
      } else {
        // Held by someone other than the caller, so the handler has to give up waiting and report
        // it.
        holder.Hold("MappedParametersMutex");
      }
      // The dialogs belong to the fixture and gather messages over all the cases, so only the
      // increase by one counts.
      const std::size_t shownBefore = dialogs.Messages().size();
      EXPECT_FALSE(exit ? core.AdminToolCloseBtnClick(controls) : core.AdminViewApplyBtnClick(controls));
      // Must come before the checks: the one on the mutex below would otherwise find this holder's
      // lock, not one left behind by the handler.
      holder.Release();
      const auto shown = dialogs.Messages();
      ASSERT_EQ(shown.size(), shownBefore + 1);
      EXPECT_NE(shown.back().text.find(c.message), std::string::npos) << shown.back().text;
      EXPECT_EQ(shown.back().caption, "ASCB Corvexanth");
      EXPECT_EQ(shown.back().icon, DialogIcon::Error);
      EXPECT_EQ(std::memcmp(&before, &LastSettings, sizeof before), 0);
      EXPECT_EQ(ReadFileBytes(Paths.settingsFile), fileBefore);
      EXPECT_TRUE(MutexFreeForOthers("MappedParametersMutex"));
      // Never cleared in this test, so it covers every case so far: no grid, width or restart call
      // at all.
      EXPECT_TRUE(main.calls.empty());
    }
  }
}

TEST_F(AdminToolCoreTest, FieldsWithBlanksAroundThemAreTakenAsTheirNumbersAndAddress) {
  AdminControls controls = Opened();
  controls.statusAddress = " 10.20.30.40 ";
  controls.statusPort = " 40001";
  controls.statusPeriod = "250 ";
  controls.commandPort = "\t40002";
  const AdminFieldCheck check = CheckAdminFields(controls);
  // The check yields either the parsed fields or an error text, which is printed if the fields are
  // missing.
  ASSERT_TRUE(check.fields) << check.error;
  EXPECT_EQ(check.fields->statusAddress, "10.20.30.40");
  EXPECT_EQ(check.fields->statusPort, 40001u);
  EXPECT_EQ(check.fields->statusPeriodMs, 250u);
  EXPECT_EQ(check.fields->commandPort, 40002u);
}

TEST_F(AdminToolCoreTest, TheCsvApplyRebuildsBothMasksFromZeroAndSavesNothing) {
  // Starting with all bits set shows that the masks are rebuilt, not merged: a bit that no box
  // stands for would survive a merge.
  LastSettings.CsvFieldMask = 0xFFFFFFFF;
  LastSettings.MapCsvFieldMask = 0xFFFFFFFF;
  AdminControls controls = Opened();
  controls.csvFields = kCsvIrigTime | kCsvParameterName;
  controls.csvAtAscbRate = true;
  core.csvFieldsApplyBtnClick(controls);
  EXPECT_EQ(LastSettings.CsvFieldMask, kCsvIrigTime | kCsvParameterName);
  // Every box of the MAP listing was checked: the bits beyond the thirteen boxes go.
  EXPECT_EQ(LastSettings.MapCsvFieldMask, 0x1FFFu);
  EXPECT_EQ(LastSettings.CsvAtAscbRate, 1);
  EXPECT_FALSE(std::filesystem::exists(Paths.settingsFile));
}

TEST_F(AdminToolCoreTest, BlankRowsActAtOnceUnlessTheGridStaysLocked) {
  EXPECT_TRUE(core.MapChannelToRowNumCheckBoxClick(true));
  EXPECT_EQ(LastSettings.MiscFlags & kMiscInsertBlankRows, kMiscInsertBlankRows);
  // The click redraws the grid by itself, with no Apply and no column widths.
  EXPECT_EQ(main.calls, std::vector<std::string>{"grid"});

  main.calls.clear();
  MutexHeldElsewhere holder;
  holder.Hold("MappedParametersMutex");
  EXPECT_FALSE(core.MapChannelToRowNumCheckBoxClick(false));
  holder.Release();
  // Clearing was asked for and refused, so the bit set by the first click is still there.
  EXPECT_EQ(LastSettings.MiscFlags & kMiscInsertBlankRows, kMiscInsertBlankRows);
  EXPECT_TRUE(main.calls.empty());
  ASSERT_EQ(dialogs.Messages().size(), 1u);
  EXPECT_EQ(dialogs.Messages()[0].text, "The channel grid is busy; the blank rows setting stays as it was. Try again.");
}

TEST_F(AdminToolCoreTest, TreeNodesAreFoundWithoutRegardToCaseAndTheCsvNodeReloadsTheControls) {
  AdminControls controls = Opened();
  const AdminControls stored = controls;
  // Edits not yet applied. The view node must leave them alone, while the CSV node loads the
  // stored settings over them.
  controls.displayColumns = 0;
  controls.nameDisplayFormat = 3;
  controls.miscFlags = kMiscOwnTaskbarKestrel;
  EXPECT_EQ(core.AdminTreeViewClick("view SETTINGS", controls), AdminPanel::ViewSetting);
  EXPECT_EQ(controls.displayColumns, 0u);
  EXPECT_EQ(core.AdminTreeViewClick("csv file fields", controls), AdminPanel::CsvFields);
  EXPECT_EQ(controls.displayColumns, stored.displayColumns);
  EXPECT_EQ(controls.nameDisplayFormat, stored.nameDisplayFormat);
  EXPECT_EQ(controls.miscFlags, stored.miscFlags);
  // A node without a panel of its own gives no value, and "Settings" is not taken for a part of
  // "View Settings".
  EXPECT_EQ(core.AdminTreeViewClick("Settings", controls), std::nullopt);
}

class AdminFileListTest : public AdminToolCoreTest {
 protected:
  void Touch(const std::string& path) { WriteFileText(path, "x"); }
  std::vector<std::string> Listed() { return core.Files().Names(); }
  // Handlers take a row of the current list, and rows shift after a deletion, so the row is looked
  // up anew before each click; -1 means the name is not listed.
  int IndexOf(const std::string& name) {
    const auto names = Listed();
    const auto at = std::find(names.begin(), names.end(), name);
    return at == names.end() ? -1 : static_cast<int>(at - names.begin());
  }
  AdminControls controls;
};

TEST_F(AdminFileListTest, ListsMatchingFilesSortedWithoutFoldersAndLeavesTheWorkingDirectory) {
  // The names probe the match: case does not count, "xreg" is listed though it has no dot, and
  // "reg.map" is not a registry file.
  for (const char* name : {"b.REG", "a.reg", "Zed.Reg", "xreg", "notes.txt", "reg.map"}) Touch(Paths.configFolder + name);
  std::filesystem::create_directory(Paths.configFolder + "old.reg");
  const std::filesystem::path workingDirectory = std::filesystem::current_path();
  EXPECT_EQ(core.AdminTreeViewClick("registry files", controls), AdminPanel::FileSettings);
  // Sorted without regard to case; by byte value "Zed.Reg" would come first.
  EXPECT_EQ(Listed(), (std::vector<std::string>{"a.reg", "b.REG", "xreg", "Zed.Reg"}));
  EXPECT_EQ(std::filesystem::current_path(), workingDirectory);
  EXPECT_EQ(core.AdminTreeViewClick("Map Files", controls), AdminPanel::FileSettings);
  EXPECT_EQ(Listed(), std::vector<std::string>{"reg.map"});
  EXPECT_EQ(core.AdminTreeViewClick("View Settings", controls), AdminPanel::ViewSetting);
  // A panel without files empties the list, so no row of the previous folder can still be deleted.
  EXPECT_TRUE(Listed().empty());
}

TEST_F(AdminFileListTest, DeleteAsksFirstRemovesTheFileAndRefusesAMissingOne) {
  for (const char* name : {"a.csv", "b.csv", "c.csv"}) Touch(Paths.outputFolder + name);
  core.AdminTreeViewClick("CSV Files", controls);

  // Answers are queued before the click, since the handler asks its question during the call.
  dialogs.AnswerNext(DialogResult::No);
  EXPECT_FALSE(core.Files().DeleteFileBtnClick(IndexOf("b.csv")));
  dialogs.AnswerNext(DialogResult::Cancel);
  EXPECT_FALSE(core.Files().DeleteFileBtnClick(IndexOf("b.csv")));
  dialogs.AnswerNext(DialogResult::Yes);
  EXPECT_TRUE(core.Files().DeleteFileBtnClick(IndexOf("b.csv")));
  EXPECT_FALSE(std::filesystem::exists(Paths.outputFolder + "b.csv"));
  EXPECT_EQ(Listed(), (std::vector<std::string>{"a.csv", "c.csv"}));

  // The file vanishes behind the list's back, so the confirmed deletion fails; the row stays, as
  // the list is not read again after a failure.
  std::filesystem::remove(Paths.outputFolder + "c.csv");
  dialogs.AnswerNext(DialogResult::Yes);
  EXPECT_FALSE(core.Files().DeleteFileBtnClick(IndexOf("c.csv")));
  EXPECT_EQ(Listed(), (std::vector<std::string>{"a.csv", "c.csv"}));

  const auto shown = dialogs.Messages();
  // Four questions, answered No, Cancel, Yes and Yes, and one failure message, which comes last.
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[0].text, "Are you sure you want to delete this file?");
  EXPECT_EQ(shown[0].caption, "ASCB Corvexanth");
  EXPECT_EQ(shown[0].buttons, DialogButtons::YesNoCancel);
  EXPECT_EQ(shown[0].icon, DialogIcon::Warning);
  EXPECT_EQ(shown[4].text, "Failed to delete the file");
  EXPECT_EQ(shown[4].caption, "ASCB Corvexanth");
  EXPECT_EQ(shown[4].buttons, DialogButtons::Ok);
}

TEST_F(AdminFileListTest, TheRecordingBeingWrittenIsNotDeleted) {
  // The recording has to be written into the recordings folder for the playback node to list it.
  SetFixedText(LastSettings.RecordingBasePath, Paths.recordingsFolder + "Rec.01");
  ASSERT_EQ(AscbdRecording.StartAbc(), RecordingStart::Started);
  const std::string recording = RunControl.RecordingFileName.Load();
  core.AdminTreeViewClick("Playback Files", controls);
  const std::string name = std::filesystem::path(recording).filename();
  ASSERT_EQ(Listed(), std::vector<std::string>{name});

  dialogs.AnswerNext(DialogResult::Yes);
  // Refused even though the user said Yes, because the recording is still open.
  EXPECT_FALSE(core.Files().DeleteFileBtnClick(0));
  EXPECT_TRUE(std::filesystem::exists(recording));
  EXPECT_EQ(dialogs.Messages().back().text, "Failed to delete the file");

  AscbdRecording.Stop();

  // Stopping alone does not promise that the file is closed; the second deletion has to wait for
  // that. Row 0 still names the recording, since the refused deletion left the list as it was.
  AscbdRecording.WaitClosed();
  dialogs.AnswerNext(DialogResult::Yes);
  EXPECT_TRUE(core.Files().DeleteFileBtnClick(0));
  EXPECT_FALSE(std::filesystem::exists(recording));
}

}  // namespace
}  // namespace cvx::testing
