// The receive set-up without its window, on the demo workspace: the controls to and from the settings
// record, Config OK's refusals and acceptances, the boxes that act at once, the database, A/B/C and file
// choices, the adapter list and the help boxes.
#include "rxsetup/ConfigBusReaderCore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "engine/abc/AbcDefinition.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/channels/Channelmap.h"
#include "engine/FolderTree.h"
#include "engine/channels/MapEditState.h"
#include "engine/ascbd/PddDecoder.h"
#include "engine/recording/PlaybackFile.h"
#include "engine/recording/PlaybackPositionTable.h"
#include "engine/RunControl.h"
#include "platform/ByteRecord.h"
#include "platform/NamedMutex.h"
#include "tests/rxsetup/FakeMainForm.h"
#include "tests/rxsetup/ReceiveSetupFixture.h"
#include "tests/rxsetup/RecordingSets.h"
#include "tests/rxsetup/DemoWorkspace.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"
#include "ui/tree/AscbAbcCsvLoaderLogic.h"
#include "ui/tree/DataSourceTree.h"
#include "ui/tree/EnumStateLists.h"
#include "ui/tree/EscapeDatabase.h"

namespace cvx::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using ConfigBusReaderCoreTest = ReceiveSetupFixture;

TEST_F(ConfigBusReaderCoreTest, ARecordRoundTripsThroughTheControlsWithItsClamps) {
  // Each case changes one default record through set, and expect states how the trip through the
  // controls alters it. An empty expect means the value comes back as it went in.
  const struct {
    const char* name;
    void (*set)(LastSettingsRecord&);
    void (*expect)(LastSettingsRecord&);
  } cases[] = {
      {"limit 0", [](LastSettingsRecord& r) { r.FileLimitMinutes = 0; }, [](LastSettingsRecord& r) { r.FileLimitMinutes = 1; }},
      {"limit 12000", [](LastSettingsRecord& r) { r.FileLimitMinutes = 12000; },
       [](LastSettingsRecord& r) { r.FileLimitMinutes = 9999; }},
      {"limit 30", [](LastSettingsRecord& r) { r.FileLimitMinutes = 30; }, [](LastSettingsRecord&) {}},
      {"font 5", [](LastSettingsRecord& r) { r.FontSizeIndex = 5; }, [](LastSettingsRecord& r) { r.FontSizeIndex = 1; }},
      {"font 2", [](LastSettingsRecord& r) { r.FontSizeIndex = 2; }, [](LastSettingsRecord&) {}},
      {"mode 1", [](LastSettingsRecord& r) { r.AcquisitionMode = 1; }, [](LastSettingsRecord&) {}},
      {"mode 2", [](LastSettingsRecord& r) { r.AcquisitionMode = 2; }, [](LastSettingsRecord&) {}},
      {"mode 3", [](LastSettingsRecord& r) { r.AcquisitionMode = 3; }, [](LastSettingsRecord&) {}},
      // Only a byte of 1 checks the box; the others read any non-zero byte.
      {"continuous 2", [](LastSettingsRecord& r) { r.ContinuousPlayback = 2; },
       [](LastSettingsRecord& r) { r.ContinuousPlayback = 0; }},
      {"bytes", [](LastSettingsRecord& r) {
         // AutoFtpZebConfig goes in as 3 and comes back as 1, because a check box keeps only
         // whether the byte was non-zero. The other bytes are already 0 or 1 and survive
         // unchanged.
         r.UseRecordedRegistry = 0, r.AutoFtpZebConfig = 3, r.LegacyZebExtensionMode = 1, r.CircularRecording = 1;
         r.StrictParse = 1, r.CsvAddTimestamp = 1, r.MiscFlags = kMiscFastPlayback | kMiscInsertBlankRows;
       },
       [](LastSettingsRecord& r) { r.AutoFtpZebConfig = 1; }},
      {"no udp address", [](LastSettingsRecord& r) { SetFixedText(r.UdpBaseAddress, ""); },
       [](LastSettingsRecord& r) { SetFixedText(r.UdpBaseAddress, "192.168.1.1 "); }},
      {"paths", [](LastSettingsRecord& r) {
         SetFixedText(r.NicRegistryPath, "/n.reg"), SetFixedText(r.EscapeRegistryPath, "/e.le_reg");
         SetFixedText(r.MapFilePath, "/m.map"), SetFixedText(r.PlaybackFilePath, "/p.01");
         SetFixedText(r.RecordingBasePath, "/r.01"), SetFixedText(r.CsvFilePath, "/c.csv");
       },
       [](LastSettingsRecord&) {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LastSettingsRecord record = DefaultLastSettings();
    // A filled address and a limit within 1 to 9999 keep these two fields from changing in cases
    // that are about something else. An empty address would come back as the default one.
    SetFixedText(record.UdpBaseAddress, "10.0.0.1");
    record.FileLimitMinutes = 10;
    c.set(record);
    // The copy is taken after the case's change, so expect has to name only the difference.
    LastSettingsRecord expected = record;
    c.expect(expected);
    LastSettings = record;
    core_.LoadFormFromSettings(false);
    LastSettingsRecord stored = DefaultLastSettings();
    // The target starts as a byte copy of the source record. Whatever the controls do not carry
    // therefore matches already, and the byte comparison below shows any field that the store
    // changed without being meant to.
    std::memcpy(&stored, &record, sizeof stored);
    ASSERT_TRUE(core_.StoreFormToSettings(stored));
    EXPECT_EQ(RecordBytes(stored), RecordBytes(expected));
  }
}

TEST_F(ConfigBusReaderCoreTest, TypedLimitsAndRadiosAreStoredAsTheirFieldsTakeThem) {
  core_.LoadFormFromSettings(false);
  // Text is read as a number, with blanks around it allowed, and then held within 1 to 9999. A
  // negative entry ends at the upper bound: -5 taken as an unsigned 32-bit number is 4294967291,
  // far above 9999.
  const struct {
    const char* typed;
    std::uint32_t stored;
  } limits[] = {{"0", 1}, {"12000", 9999}, {"-5", 9999}, {" 45 ", 45}};
  for (const auto& limit : limits) {
    core_.Controls().UserMinuteLimitEdit = limit.typed;
    ASSERT_TRUE(core_.StoreFormToSettings(LastSettings));
    EXPECT_EQ(LastSettings.FileLimitMinutes, limit.stored) << limit.typed;
  }
  // With neither button of a pair checked, the mode is live ASCB-D and the buttons say so.
  core_.Controls().source = SourceChoice::None;
  // Only the source is left open here. The stored mode is still live ASCB-D, the source becomes
  // Live, and the bus choice stays as it was set.
  core_.Controls().bus = BusChoice::AscbAbc;
  ASSERT_TRUE(core_.StoreFormToSettings(LastSettings));
  EXPECT_EQ(LastSettings.AcquisitionMode, kModeAscbDLive);
  EXPECT_EQ(core_.Controls().source, SourceChoice::Live);
  EXPECT_EQ(core_.Controls().bus, BusChoice::AscbAbc);
}

TEST_F(ConfigBusReaderCoreTest, AFileLimitThatIsNoNumberRefusesBeforeAnythingIsStoredLockedOrSaved) {
  Open();
  // A changed path gives the record something to pick up: had any of the form been stored before
  // the limit was refused, the byte comparison below would fail.
  core_.Controls().ConfigSsdFile = "/elsewhere.01";
  const Bytes before = RecordBytes(LastSettings);
  // Letters and an empty edit are refused alike, and the message quotes the typed text, so the
  // empty one shows as two quotes with nothing between.
  for (const char* typed : {"abc", ""}) {
    core_.Controls().UserMinuteLimitEdit = typed;
    EXPECT_FALSE(core_.ConfigOkBtnClick());
    ASSERT_FALSE(dialogs_.Messages().empty());
    EXPECT_EQ(dialogs_.Messages().back().text,
              "File Limit (minutes): '" + std::string(typed) + "' is not a valid integer value");
    EXPECT_EQ(dialogs_.Messages().back().caption, "Corvexanth");
    EXPECT_EQ(dialogs_.Messages().back().icon, DialogIcon::Error);
  }
  EXPECT_EQ(RecordBytes(LastSettings), before);
  EXPECT_EQ(ReadFileBytes(Paths.settingsFile), demoSettings_);
  EXPECT_EQ(ChannelMap.Count(), 0);
}

// What the refusal table varies: a field of the settings and of the controls, and the answer to the
// recorded-registry question.
struct SetupCase {
  const char* name;
  // 0 is ASCB-D live, 1 ASCB-D playback, 2 A/B/C live and 3 A/B/C playback. The number also picks
  // the expected window caption.
  std::int32_t mode;
  const char* database;  // "" none, "demo"
  const char* registry;  // "" none, "demo", "missing", "garbage"
  bool useRecorded;
  const char* playback;  // "" none, "demo", "missing", "headerless"
  const char* map;       // "" none, "demo", "missing", "garbage"
  // Set only in the cases that reach the question. An accepted case with an answer is also checked
  // for having switched the recorded registry off.
  std::optional<DialogResult> answer;
  // The boxes that this one click shows, in their order; those of earlier cases and of the opening
  // are cut off before the comparison.
  std::vector<std::string> messages;
  bool accepted;
  // Whether acquisition may start after the click. In the table it goes together with acceptance.
  bool ready;
};

const char* const kRecordedQuestion =
    "Valid ESCAPE Registry not found in playback file header.\n\nUse specified ESCAPE Registry instead and continue?";
const char* const kPddFailed = "PDD initialization failed. Make sure Escape registry file is valid";

TEST_F(ConfigBusReaderCoreTest, ConfigOkRefusesWithItsMessageAndAcceptsWhatIsComplete) {
  WriteFileText(Demo("garbage.map"), "not a map");
  WriteFileText(Demo("garbage.le_reg"), "not a registry");
  const std::string headerless = Paths.recordingsFolder + "Adapter";
  // This recording has no header and so no registry inside, which is what brings up the
  // recorded-registry question.
  ASSERT_TRUE(WriteRecordingSet("{\"base\": \"" + headerless + "\", \"header\": \"none\", \"segments\": [160]}",
                                headerless + ".json"));
  // Named as a MAP, none of these may be opened: the load would block on the FIFO or never end.
  const std::string fifo = config_ + "pipe.map";
  // The name ends like a proper MAP file, so only the kind of file can give it away. The check for
  // a regular file has to come before the open, since opening a FIFO for reading waits for a
  // writer.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string device = config_ + "zero.map";
  // A link to an endless source of zero bytes: the check must look at what the link leads to, not
  // at the link.
  ASSERT_EQ(::symlink("/dev/zero", device.c_str()), 0);
  // Turns a case's word into a path. A word it does not know gives an empty path just as "" does,
  // so a misspelt kind would quietly test the case of no file chosen.
  const auto path = [&](const char* kind, const std::string& demo, const std::string& garbage) -> std::string {
    const std::string k = kind;
    if (k == "demo") return demo;
    if (k == "fifo") return fifo;
    if (k == "device") return device;
    if (k == "folder") return config_;
    if (k == "missing") return config_ + "missing.file";
    if (k == "garbage") return garbage;
    if (k == "headerless") return headerless + ".01";
    return "";
  };
  // A missing database is told before a missing registry file. The recorded registry replaces the
  // registry file in playback only; a live case with the box checked still needs one. The A/B/C
  // modes ask for neither database nor registry.
  const std::vector<SetupCase> cases = {
      {"live", 0, "demo", "demo", false, "", "demo", {}, {}, true, true},
      {"live without database", 0, "", "demo", false, "", "demo", {}, {"A Database File must be selected"}, false, false},
      {"playback without database", 1, "", "", true, "demo", "demo", {}, {"A Database File must be selected"}, false, false},
      {"A/B/C live without database", 2, "", "", false, "", "", {}, {}, true, true},
      {"live, recorded registry, no file", 0, "demo", "", true, "", "demo", {},
       {"An ESCAPE registry file must be selected"}, false, false},
      {"playback, recorded registry, no file", 1, "demo", "", true, "demo", "demo", {}, {}, true, true},
      {"playback, no registry at all", 1, "demo", "", false, "demo", "demo", {},
       {"An ESCAPE registry file must be selected"}, false, false},
      {"playback without file", 1, "demo", "demo", true, "", "demo", {}, {"A playback file must be selected"}, false,
       false},
      {"playback of a missing file", 1, "demo", "demo", true, "missing", "demo", {}, {"No such file or directory"},
       false, false},
      {"no recorded registry, No", 1, "demo", "demo", true, "headerless", "demo", DialogResult::No,
       {kRecordedQuestion}, false, false},
      {"no recorded registry, Yes", 1, "demo", "demo", true, "headerless", "demo", DialogResult::Yes,
       {kRecordedQuestion}, true, true},
      {"registry refused", 0, "demo", "garbage", false, "", "demo", {}, {kPddFailed}, false, false},
      {"MAP missing", 0, "demo", "demo", false, "", "missing", {}, {"Specified MAP file not found."}, false, false},
      {"MAP a FIFO", 0, "demo", "demo", false, "", "fifo", {}, {"Specified MAP file not found."}, false, false},
      {"MAP a device", 0, "demo", "demo", false, "", "device", {}, {"Specified MAP file not found."}, false, false},
      {"MAP a folder", 0, "demo", "demo", false, "", "folder", {}, {"Specified MAP file not found."}, false, false},
      {"MAP refused", 0, "demo", "demo", false, "", "garbage", {}, {"Unable to Determine MAP File Format"}, false,
       false},
      {"no MAP", 0, "demo", "demo", false, "", "", {}, {}, true, true},
      {"A/B/C playback", 3, "", "", false, "demo", "", {}, {}, true, true},
  };
  const char* const captions[] = {" Mode: ASCB DEMAX Live", " Mode: ASCB DEMAX Playback", " Mode: ASCB ABC Live",
                                  " Mode: ASCB ABC Playback"};
  for (const SetupCase& c : cases) {
    SCOPED_TRACE(c.name);
    // An accepted case saves its settings and leaves global state filled, so every case first puts
    // back the demo's file, the record, the channel map, the playback file and its index. Without
    // this a case would depend on the one before it.
    WriteFileBytes(Paths.settingsFile, demoSettings_.data(), demoSettings_.size());
    LoadLastSettings();
    ClearChannelMap();
    PlaybackFileHandle.Close();
    PlaybackPositions.Clear();
    // Cleared here because an accepted case leaves it true, which would hide whether the next
    // click set it.
    RunControl.AcquisitionReady = false;
    main_.modeCaption.clear();
    // The database goes into the record before the opening. The other choices are put into the
    // controls after it, as the opening fills the controls from the record.
    SetFixedText(LastSettings.DatabasePath, std::string(c.database) == "demo" ? Demo("escape_demo.db") : "");
    Open();
    ReceiveSetupControls& controls = core_.Controls();
    // Takes the mode number apart: 1 and 3 are playback, 0 and 1 are ASCB-D. Mode 2 thus gives
    // Live with A/B/C.
    controls.source = c.mode == 1 || c.mode == 3 ? SourceChoice::Playback : SourceChoice::Live;
    controls.bus = c.mode < 2 ? BusChoice::AscbD : BusChoice::AscbAbc;
    controls.EscapeRegFile = path(c.registry, Demo("Demo_Baseline.le_reg"), Demo("garbage.le_reg"));
    controls.UseRecREGCheckBox = c.useRecorded;
    controls.ConfigSsdFile = path(c.playback, Flight(), "");
    controls.ConfigMappingFile = path(c.map, Demo("Demo.map"), Demo("garbage.map"));
    if (c.answer) dialogs_.AnswerNext(*c.answer);
    // Boxes pile up over all cases, so the number shown so far marks where this click's own
    // messages begin.
    const std::size_t shown = dialogs_.Messages().size();

    const bool accepted = core_.ConfigOkBtnClick();
    EXPECT_EQ(accepted, c.accepted);
    const std::vector<std::string> all = Shown();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(shown), all.end()), c.messages);
    EXPECT_EQ(RunControl.AcquisitionReady, c.ready);
    EXPECT_FALSE(main_.readers.ascbdPlayback);
    // A refusal leaves the settings file as it was, no playback file open and the window's caption
    // unset, whichever check refused.
    if (!accepted) {
      EXPECT_EQ(ReadFileBytes(Paths.settingsFile), demoSettings_);
      EXPECT_FALSE(PlaybackFileHandle.Valid());
      EXPECT_TRUE(main_.modeCaption.empty());
      continue;
    }
    // The file must match the record byte for byte, so what was accepted has also been saved.
    EXPECT_EQ(ReadFileBytes(Paths.settingsFile), RecordBytes(LastSettings));
    EXPECT_EQ(LastSettings.AcquisitionMode, c.mode);
    EXPECT_EQ(main_.modeCaption, captions[c.mode]);
    EXPECT_EQ(RunControl.DisplayStopped, 0);
    // The address is the loopback base with the adapter's number in its low bits, here adapter 17.
    EXPECT_EQ(RunControl.SelectedAdapterAddress, kLoopback | 17);
    EXPECT_EQ(main_.fontPoints, 10);
    // Among the accepted cases the map is either the demo's or none, so channels exist exactly
    // when a map was named.
    EXPECT_EQ(ChannelMap.Count() > 0, std::string(c.map) == "demo");
    EXPECT_EQ(PlaybackFileHandle.Valid(), c.mode == 1 || c.mode == 3);
    // The Yes took the specified registry instead, and says so from now on.
    if (c.answer) {
      EXPECT_FALSE(controls.UseRecREGCheckBox || LastSettings.UseRecordedRegistry);
    }
    // A/B/C recordings are not indexed.
    EXPECT_EQ(PlaybackPositions.Count() > 0, c.mode == 1);
  }
}

TEST_F(ConfigBusReaderCoreTest, AStartTimeIsSoughtAndOneBeyondTheRecordingRefuses) {
  Open();
  core_.Controls().source = SourceChoice::Playback;
  core_.Controls().ConfigSsdFile = Flight();
  // The recording begins at 123:14:05:00, so this time lies two seconds in and the track bar goes
  // to 2, one position for each second.
  core_.Controls().IrigStartTimeEdit = "123:14:05:02";
  ASSERT_TRUE(core_.ConfigOkBtnClick());
  EXPECT_EQ(main_.view.trackBar, 2);
  EXPECT_EQ(Playback.TrackBarPosition, 2u);
  // The file stands at the offset the index holds for second 2, so reading continues from the
  // place the track bar shows.
  EXPECT_EQ(PlaybackFileHandle.Position(), static_cast<std::int64_t>(PlaybackPositions.Find(2)->FileOffset));

  // One minute after the recording's first second is past its end. The OK before this one had left
  // the file open and acquisition ready; the refusal takes both back.
  core_.Controls().IrigStartTimeEdit = "123:14:06:00";
  EXPECT_FALSE(core_.ConfigOkBtnClick());
  EXPECT_EQ(Shown().back(), "Specified IRIG time exceeds end of recording.");
  EXPECT_FALSE(RunControl.AcquisitionReady);
  EXPECT_FALSE(PlaybackFileHandle.Valid());
}

TEST_F(ConfigBusReaderCoreTest, AMutexThatStaysTakenRefusesConfigOkWithOneRunLogLineAndChangesNothing) {
  Open();
  // Two signals keep the order certain: taken says the mutex is held before the click begins, and
  // release keeps it held until the click has returned. Without the first, the click could get the
  // mutex before the holder does.
  std::promise<void> taken;
  std::promise<void> release;
  std::thread holder([&] {
    MutexLock lock("MappedParametersMutex", 1000ms);
    taken.set_value();
    release.get_future().wait();
  });
  taken.get_future().wait();
  // The click waits out its whole time limit for the mutex, so this test runs for about five
  // seconds.
  const bool accepted = core_.ConfigOkBtnClick();
  // Must come before the join: the holder waits for this signal, and joining first would never
  // return.
  release.set_value();
  holder.join();
  EXPECT_FALSE(accepted);
  // This refusal goes to the run log alone; the operator gets no box.
  EXPECT_TRUE(Shown().empty());
  EXPECT_FALSE(RunControl.AcquisitionReady);
  EXPECT_EQ(ChannelMap.Count(), 0);
  EXPECT_TRUE(MapEditing.CurrentMapFileName.empty());
  EXPECT_EQ(PddReceive.byteLength, 0u);
  const std::string line = "Receive set-up refused: MappedParametersMutex was not free within 5 s";
  const std::string log = RunLogText();
  EXPECT_NE(log.find(line), std::string::npos);
  // The first and the last occurrence are the same place, so the line was written exactly once.
  EXPECT_EQ(log.find(line), log.rfind(line));
  EXPECT_EQ(ReadFileBytes(Paths.settingsFile), demoSettings_);
}

TEST_F(ConfigBusReaderCoreTest, TheRecordingAndFastPlaybackBoxesStoreOnlyTheirOwnSettingAtOnce) {
  Open();
  // Edits that wait for OK: a running live reader keeps its mode and paths meanwhile.
  core_.Controls().source = SourceChoice::Playback;
  core_.Controls().ConfigRecFile = "/other/Recording.01";
  core_.Controls().LegacyZebFileExtCheckBox = true;
  core_.LegacyZebFileExtCheckBoxClick();
  core_.Controls().CircRecModeCheckBox = true;
  core_.CircRecModeCheckBoxClick();
  EXPECT_EQ(LastSettings.LegacyZebExtensionMode, 1);
  EXPECT_EQ(LastSettings.CircularRecording, 1);
  // The controls say playback and name another recording file, yet the record still has the live
  // mode and its old path. Storing the whole form on these clicks would have changed both.
  EXPECT_EQ(LastSettings.AcquisitionMode, kModeAscbDLive);
  EXPECT_NE(FixedText(LastSettings.RecordingBasePath), "/other/Recording.01");
  EXPECT_EQ(ReadFileBytes(Paths.settingsFile), RecordBytes(LastSettings));

  // Taken before the fast playback clicks. The box sets its flag in the record and clears it
  // again, and after the pair the file holds the same bytes as here.
  const Bytes saved = ReadFileBytes(Paths.settingsFile);
  core_.Controls().FastPlaybackCheckBox = true;
  core_.FastPlaybackCheckBoxClick();
  EXPECT_TRUE(LastSettings.MiscFlags & kMiscFastPlayback);
  core_.Controls().FastPlaybackCheckBox = false;
  core_.FastPlaybackCheckBoxClick();
  EXPECT_FALSE(LastSettings.MiscFlags & kMiscFastPlayback);
  EXPECT_EQ(ReadFileBytes(Paths.settingsFile), saved);
}

TEST_F(ConfigBusReaderCoreTest, ADatabaseChosenListsItsConfigurationsAndShowsTheChosenOnesFunctions) {
  Open();
  dialogs_.ChooseFileNext(Demo("escape_demo.db"));
  core_.ConfigDBSelectBtnClick();
  ASSERT_EQ(dialogs_.FileRequests().size(), 1u);
  EXPECT_EQ(dialogs_.FileRequests()[0].title, "Select Database File");
  EXPECT_EQ(dialogs_.FileRequests()[0].initialFolder, config_);
  const std::vector<std::string> names = core_.Controls().ConfigDBConfigComboBox;
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[0], "Demo Baseline");
  // The first entry is selected. The list, the chosen name and the configuration's id share one
  // index, so a change to entry 1 below has to move all three together.
  EXPECT_EQ(core_.Controls().ConfigDBConfigIndex, 0);
  EXPECT_EQ(SelectedConfigurationName, "Demo Baseline");
  EXPECT_EQ(CurrentConfigurationId, LastSettings.Configurations[0].ConfigurationId);
  EXPECT_GT(DataSourceNodes.ChildCount(DataSourceNodes.Root(DataSourceRoot::AscbD)), 0);
  EXPECT_EQ(FixedText(LastSettings.DatabasePath), Demo("escape_demo.db"));
  EXPECT_EQ(ReadFileBytes(Paths.settingsFile), RecordBytes(LastSettings));
  EXPECT_EQ(core_.LastFolder, config_);

  core_.ConfigDBConfigComboBoxChange(1);
  EXPECT_EQ(LastSettings.ConfigurationIndex, 1);
  EXPECT_EQ(SelectedConfigurationName, names[1]);
  EXPECT_EQ(CurrentConfigurationId, LastSettings.Configurations[1].ConfigurationId);

  // A stored index past a list that has changed since selects its last entry.
  LastSettings.ConfigurationIndex = 40;
  // Index 40 is beyond the list and is brought down to the last entry; with three names that would
  // be 2.
  ASSERT_EQ(core_.LoadDatabaseConfigurations(Demo("escape_demo.db")), 0);
  EXPECT_EQ(core_.Controls().ConfigDBConfigIndex, static_cast<int>(names.size()) - 1);
  // A database that cannot be read returns -1 and leaves the names of the last good one in the
  // list.
  EXPECT_EQ(core_.LoadDatabaseConfigurations(Demo("none.db")), -1);
  EXPECT_EQ(core_.Controls().ConfigDBConfigComboBox, names);
}

TEST_F(ConfigBusReaderCoreTest, TheAbcDefinitionIsLoadedChangedAndClearedWithTheSettings) {
  Open();
  const std::string definition = SourcePath("tests/e2e/abc_live/definition.csv");
  dialogs_.ChooseFileNext(definition);
  core_.ConfigCSVSelectButtonClick();
  // One choice has to reach four places: the edit, the settings record, the parsed definition and
  // the saved file.
  EXPECT_EQ(core_.Controls().ASCB_ABC_CSV_ConfigFileEdit, definition);
  EXPECT_EQ(FixedText(LastSettings.AbcDefinitionPath), definition);
  ASSERT_NE(AbcDefinitions.Current(), nullptr);
  EXPECT_EQ(AbcDefinitions.Current()->path, definition);
  EXPECT_EQ(ReadFileBytes(Paths.settingsFile), RecordBytes(LastSettings));

  // A refused file says why; the definition and its path stay.
  WriteFileText(config_ + "bad.csv", "MESSAGE,X,,,x\n");
  dialogs_.ChooseFileNext(config_ + "bad.csv");
  core_.ConfigCSVSelectButtonClick();
  EXPECT_EQ(dialogs_.Messages().back().caption, "Corvexanth");
  EXPECT_EQ(FixedText(LastSettings.AbcDefinitionPath), definition);
  EXPECT_EQ(AbcDefinitions.Current()->path, definition);

  // Clearing empties the edit and the stored path and saves the settings at once, without waiting
  // for OK.
  core_.ClearASCB_ABCButtonClick();
  EXPECT_TRUE(core_.Controls().ASCB_ABC_CSV_ConfigFileEdit.empty());
  EXPECT_TRUE(FixedText(LastSettings.AbcDefinitionPath).empty());
  EXPECT_EQ(ReadFileBytes(Paths.settingsFile), RecordBytes(LastSettings));

  // A reopening load parses the stored definition again.
  AbcDefinitions.Clear();
  // The parsed definition has just been dropped, so the one found after the load must have been
  // read again from this path.
  SetFixedText(LastSettings.AbcDefinitionPath, definition);
  core_.LoadFormFromSettings(true);
  ASSERT_NE(AbcDefinitions.Current(), nullptr);
  EXPECT_FALSE(core_.Controls().ConfigDBConfigComboBox.empty());
}

// One load serves both buttons: the loader's grid follows the set-up's "Load / Change", and the set-up's
// next showing names the file the loader's own button loaded.
TEST_F(ConfigBusReaderCoreTest, TheSetUpAndTheLoaderLoadADefinitionTheOneWay) {
  // The loader exists before anything is loaded, so its grid has to follow a load made elsewhere
  // afterwards.
  AscbAbcCsvLoaderLogic loader;
  const std::string first = SourcePath("tests/e2e/abc_live/definition.csv");
  const std::string second = config_ + "second.csv";
  WriteFileText(second, "BUS,LEFT SIDE,0\nMESSAGE,ADC1,,,20,,,,,12\n");
  Open();
  dialogs_.ChooseFileNext(first);
  core_.ConfigCSVSelectButtonClick();
  ASSERT_NE(AbcDefinitions.Current(), nullptr);
  // Compares the pointers, not the contents: the loader shows the shared definition itself.
  EXPECT_EQ(loader.Shown(), AbcDefinitions.Current());
  EXPECT_EQ(loader.CellText(3, 2), "SYNC_L");

  dialogs_.ChooseFileNext(second);
  loader.LoadCSVButtonClick();
  EXPECT_EQ(AbcDefinitions.Current()->path, second);
  EXPECT_EQ(FixedText(LastSettings.AbcDefinitionPath), second);
  EXPECT_EQ(ReadFileBytes(Paths.settingsFile), RecordBytes(LastSettings));
  // The edit is filled from the record at a showing, so the set-up has to be opened again before
  // it names the loader's file.
  Open();
  EXPECT_EQ(core_.Controls().ASCB_ABC_CSV_ConfigFileEdit, second);
}

TEST_F(ConfigBusReaderCoreTest, AShowingPicksTheLowestLiveAdapterAndLaterActivationsKeepTheOperatorsChoice) {
  AdapterLink.Reset();
  // Adapter 9 comes alive before 7, so the order of the list shows sorting by number and not by
  // arrival.
  MakeLive(9);
  MakeLive(7);
  Open();
  EXPECT_EQ(core_.Controls().ActiveKestrelListBox, (std::vector<std::string>{"KestrelID: 007", "KestrelID: 009"}));
  EXPECT_EQ(core_.Controls().ActiveKestrelIndex, 0);
  EXPECT_EQ(AdapterLink.SelectedAdapterId, 7);
  // Entry 1 of the sorted list is adapter 9, the one that would not be selected by itself.
  core_.OnListBoxClick(1);
  EXPECT_EQ(AdapterLink.SelectedAdapterId, 9);
  // The dialog active again after its own file dialog.
  core_.ConfigASCBDFormCreate();
  EXPECT_EQ(core_.Controls().ActiveKestrelIndex, 1);
  EXPECT_EQ(AdapterLink.SelectedAdapterId, 9);
  // A new showing begins with the lowest again.
  Open();
  EXPECT_EQ(AdapterLink.SelectedAdapterId, 7);
  // An adapter that stops living is not kept.
  core_.OnListBoxClick(1);
  // This many ticks end the life of both adapters. Only 7 is then brought back, so the operator's
  // choice of 9 has nothing left to stand on and the lowest live one takes over.
  for (std::uint32_t tick = 0; tick < kLivenessOnStatus; ++tick) AdapterLink.AgeLiveness();
  MakeLive(7);
  core_.ConfigASCBDFormCreate();
  EXPECT_EQ(core_.Controls().ActiveKestrelListBox, std::vector<std::string>{"KestrelID: 007"});
  EXPECT_EQ(AdapterLink.SelectedAdapterId, 7);
  // With no adapter alive the list is empty and the selected number goes to 0.
  for (std::uint32_t tick = 0; tick < kLivenessOnStatus; ++tick) AdapterLink.AgeLiveness();
  core_.ConfigASCBDFormCreate();
  EXPECT_TRUE(core_.Controls().ActiveKestrelListBox.empty());
  EXPECT_EQ(AdapterLink.SelectedAdapterId, 0);
}

TEST_F(ConfigBusReaderCoreTest, TheRemoteStartChecksLiveAndAppliesWithoutAShowing) {
  LastSettings.AcquisitionMode = kModeAscbDPlayback;
  // A number without a live adapter, together with a stored playback mode: the remote start has to
  // replace both, although no showing has filled the adapter list.
  AdapterLink.SelectedAdapterId = 200;
  core_.LoadFormFromSettings(false);
  ASSERT_TRUE(core_.ConfigOkLive());
  EXPECT_EQ(LastSettings.AcquisitionMode, kModeAscbDLive);
  EXPECT_EQ(AdapterLink.SelectedAdapterId, 17);
  EXPECT_EQ(RunControl.SelectedAdapterAddress, kLoopback | 17);
  EXPECT_TRUE(core_.Controls().recordingEnabled);
  EXPECT_FALSE(core_.Controls().playbackEnabled);
}

TEST_F(ConfigBusReaderCoreTest, EachFileDialogOpensWhereItShouldAndFillsItsEdit) {
  Open();
  // A Windows path left in the settings still has to lead somewhere useful: the recording dialog
  // is expected to open in the workspace's recordings folder.
  core_.Controls().ConfigRecFile = "C:\\CORVEXANTH\\RECORDINGS\\Recording.01";
  core_.Controls().ConfigCsvFile = config_ + "x.csv";
  const struct {
    // Pointers to the click method and to the edit let one loop serve all the dialogs, each row
    // naming the edit its dialog must fill.
    void (ConfigBusReaderCore::*click)();
    const char* title;
    const char* filter;
    const char* extension;
    std::string folder;
    std::string ReceiveSetupControls::*edit;
  } dialogs[] = {
      {&ConfigBusReaderCore::ConfigMapFileSelectBtnClick, "Select MAP File", "NVB Map Files|*.map|All Files|*", ".map",
       config_, &ReceiveSetupControls::ConfigMappingFile},
      {&ConfigBusReaderCore::NicRegSelectBtnClick, "Select NIC Registry", "NIC Registry Files|*.*reg|All Files|*",
       ".le_reg", config_, &ReceiveSetupControls::NicRegFile},
      {&ConfigBusReaderCore::EscapeRegSelectBtnClick, "Select ESCAPE Registry",
       "ESCAPE Registry Files|*.le_reg|All Files|*", ".le_reg", Paths.recordingsFolder,
       &ReceiveSetupControls::EscapeRegFile},
      {&ConfigBusReaderCore::ConfigRecFileBtnClick, "Select Recording File", "ZEB Recording Files|*.01|All Files|*",
       ".01", Paths.recordingsFolder, &ReceiveSetupControls::ConfigRecFile},
      {&ConfigBusReaderCore::ConfigCsvFileBtnClick, "", "CSV Files|*.csv|All Files|*", ".csv", config_,
       &ReceiveSetupControls::ConfigCsvFile},
      {&ConfigBusReaderCore::ConfigSsdFileSelectBtnClick, "Select Playback File", "All Files|*|ZEB Recording Files|*.01",
       ".01", Paths.recordingsFolder, &ReceiveSetupControls::ConfigSsdFile},
  };
  // The order of the rows matters, because the folder of one choice can decide where a later
  // dialog opens; the ESCAPE registry's row depends on the NIC registry's just before it.
  for (const auto& d : dialogs) {
    SCOPED_TRACE(d.title);
    // The NIC registry's folder is where the ESCAPE registry's dialog opens next.
    const std::string chosen = std::string(d.title) == "Select NIC Registry" ? Paths.recordingsFolder + "n.reg" : Flight();
    dialogs_.ChooseFileNext(chosen);
    (core_.*d.click)();
    const FileDialogRequest request = dialogs_.FileRequests().back();
    EXPECT_EQ(request.title, d.title);
    EXPECT_EQ(request.filter, d.filter);
    EXPECT_EQ(request.defaultExtension, d.extension);
    EXPECT_EQ(request.initialFolder, d.folder);
    EXPECT_EQ(core_.Controls().*d.edit, chosen);
    // The second click is cancelled and must leave the file chosen a moment ago in the edit.
    dialogs_.ChooseFileNext(std::nullopt);
    (core_.*d.click)();
    EXPECT_EQ(core_.Controls().*d.edit, chosen);
  }
  // The playback file's own first time is proposed, and Extract reads it again.
  EXPECT_EQ(core_.Controls().IrigStartTimeEdit, "123:14:05:00");
  core_.Controls().IrigStartTimeEdit = "001:00:00:00";
  core_.ExtractIrigButtonClick();
  EXPECT_EQ(core_.Controls().IrigStartTimeEdit, "123:14:05:00");
  const std::size_t shown = dialogs_.Messages().size();
  // A file that cannot be read does not leave the old time standing: the edit held 123:14:05:00
  // and goes back to 001:00:00:00.
  core_.Controls().ConfigSsdFile = Paths.recordingsFolder + "missing.01";
  core_.ExtractIrigButtonClick();
  ASSERT_EQ(dialogs_.Messages().size(), shown + 1);
  EXPECT_EQ(dialogs_.Messages().back().text, "Unable to extract IRIG time from file");
  EXPECT_EQ(core_.Controls().IrigStartTimeEdit, "001:00:00:00");
  // While a recording is being written the file may be the one held: Yes stops it and tries again.
  RunControl.AscbdLiveReaderExists = true;
  RunControl.RecordingActive = true;
  const int stops = main_.stops;
  dialogs_.AnswerNext(DialogResult::Yes);
  core_.ExtractIrigButtonClick();
  // Three boxes since the count was taken: the failure above, then the question, then a second
  // failure, because stopping the recording does not make the file exist.
  ASSERT_EQ(dialogs_.Messages().size(), shown + 3);
  EXPECT_EQ(dialogs_.Messages()[shown + 1].text, "File is in use. Stop recording or playback?");
  EXPECT_EQ(dialogs_.Messages()[shown + 1].buttons, DialogButtons::YesNo);
  EXPECT_EQ(dialogs_.Messages()[shown + 2].text, "Unable to extract IRIG time from file");
  EXPECT_EQ(main_.stops, stops + 1);
}

TEST_F(ConfigBusReaderCoreTest, EachHelpButtonShowsItsInformationBox) {
  ASSERT_EQ(kReceiveSetupHelp.size(), 12u);
  // This loop compares each box with the table it came from, so it shows that the right entry is
  // picked but not that the wording is right. The texts written out further down check the wording
  // of three of them.
  for (const ReceiveSetupHelp& help : kReceiveSetupHelp) {
    core_.HelpButtonClick(help.button);
    const ShownMessage shown = dialogs_.Messages().back();
    EXPECT_EQ(shown.text, help.text);
    EXPECT_EQ(shown.caption, "Corvexanth");
    EXPECT_EQ(shown.icon, DialogIcon::Information);
  }
  // An unknown button gives an empty text, so a renamed one fails the comparison instead of going
  // unnoticed.
  const auto text = [](std::string_view button) {
    for (const ReceiveSetupHelp& help : kReceiveSetupHelp) {
      if (button == help.button) return std::string(help.text);
    }
    return std::string();
  };
  EXPECT_EQ(text("CsvAddTsHelpButton"),
            "Check to automatically add a ZEB-style timestamp to the CSV filename in order to force it to always be "
            "unique.");
  EXPECT_EQ(text("UseRecRegHelpButton"),
            "Check to use the ESCAPE Registry embedded at the beginning of the recording file rather than the one "
            "specified below.");
  EXPECT_EQ(text("ContPbHelpButton"),
            "Check to automatically continue playback at the beginning of the recording once the end of the "
            "recording is reached.");
}

}  // namespace
}  // namespace cvx::testing
