/*
 * Moves the receive set-up between two shared places, the plain control values in controls_ and
 * the global LastSettings record, and starts a run from them. LoadFormFromSettings fills the
 * controls, the click handlers change them, and StoreFormToSettings writes them back.
 * ConfigOkBtnClick is the main path: it stops the running threads, stores the form, opens the
 * recording in a playback mode, applies registry and map, then saves the settings and presses
 * play. A step that fails ends that path, and from the playback step on Refuse undoes what was
 * opened. The adapter list, held in adapterIds_ beside its shown lines, gives the address that the
 * apply uses.
 */
#include "rxsetup/ConfigBusReaderCore.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "engine/FolderTree.h"
#include "engine/FormatText.h"
#include "engine/RunControl.h"
#include "engine/RunLog.h"
#include "engine/Socketclass.h"
#include "engine/TextUtil.h"
#include "engine/TypedNumber.h"
#include "engine/abc/AbcDefinition.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/ascbd/EscapeRegistry.h"
#include "engine/ascbd/PddDecoder.h"
#include "engine/ascbd/RegistryLoad.h"
#include "engine/channels/ChannelGrid.h"
#include "engine/channels/Channelmap.h"
#include "engine/channels/MapEditState.h"
#include "engine/channels/MapFile.h"
#include "engine/reception/AcquisitionThreads.h"
#include "engine/recording/PlaybackFile.h"
#include "platform/ByteRecord.h"
#include "platform/NamedMutex.h"
#include "platform/RegularFile.h"
#include "rxsetup/AutoFtpUploads.h"
#include "rxsetup/PlaybackPreparation.h"
#include "ui/MainFormAccess.h"
#include "ui/WaitCursor.h"
#include "ui/tree/AscbAbcCsvLoaderLogic.h"
#include "ui/tree/EscapeDatabase.h"

namespace cvx {

// Follows the configuration list: ConfigDBConfigComboBoxChange sets it, and empties it when the
// index lies outside the list.
std::string SelectedConfigurationName;

// The kinds of ESCAPE database the query layer opens, offered first.
const char* const kDatabaseFileFilter =
    "ESCAPE Database Files|*.mdb;*.accdb;*.db|MS Access Files|*.mdb;*.accdb|All Files|*";
// This and the requests below are constant patterns whose folder stays blank; ChooseFile copies
// one and fills in the folder at each use.
const FileDialogRequest kDatabaseOpenDialog{"Select Database File", "", "", kDatabaseFileFilter, 1, ".mdb"};
const FileDialogRequest kMapOpenDialog{"Select MAP File", "", "", "NVB Map Files|*.map|All Files|*", 1, ".map"};
const FileDialogRequest kNicRegOpenDialog{"Select NIC Registry", "", "", "NIC Registry Files|*.*reg|All Files|*", 1,
                                          ".le_reg"};
const FileDialogRequest kEscRegOpenDialog{"Select ESCAPE Registry", "", "",
                                          "ESCAPE Registry Files|*.le_reg|All Files|*", 1, ".le_reg"};
const FileDialogRequest kRecordingSaveDialog{"Select Recording File", "", "", "ZEB Recording Files|*.01|All Files|*",
                                             1, ".01"};
const FileDialogRequest kPlaybackOpenDialog{"Select Playback File", "", "", "All Files|*|ZEB Recording Files|*.01", 1,
                                            ".01"};
const FileDialogRequest kCsvSaveDialog{"", "", "", "CSV Files|*.csv|All Files|*", 1, ".csv"};

// Keyed by button name: HelpButtonClick searches for the first entry whose name equals the pressed
// button's. A button added to the dialog shows no box until it has an entry here.
const std::vector<ReceiveSetupHelp> kReceiveSetupHelp = {
    {"DataSrcHelpButton", "About Live Mode and Playback Mode",
     "Live Mode requires a live Ethernet connection to a Kestrel-10 that is configured to receive or play back "
     "ASCB data.\n\nPlayback Mode plays back a recording within Corvexanth only; ASCB data from any Kestrel-10 "
     "is ignored. It serves to monitor the parameter values of a recording."},
    {"FastPbHelpButton", "About Fast Playback",
     "Check to play back the recording as fast as possible, for example to monitor status errors or to "
     "generate a CSV file faster. CSV data are still written for each ASCB frame.\n\nThis box may be changed "
     "during playback without pressing OK."},
    {"ZebExtHelpButton", "About Legacy ZEB File Extension Mode",
     "Legacy ZEB File Extension Mode: when the file size limit is reached, recording goes on in a file with the "
     "next extension (.01, .02, ...), and playback continues with the next file. The header with the ESCAPE "
     "Registry is only in the .01 file.\n\nUnchecked, every file is a new .01 file with a new time stamp, and "
     ".01 files cannot be played back as one recording.\n\nRecordings made by the Kestrel-10 itself always use "
     "this mode."},
    {"CircRecHelpButton", "About Circular Recording Mode",
     "Circular Recording Mode: when the file size limit is reached in the first recording file, recording "
     "rewinds to just past the file header."},
    {"FtpZebHelpButton", "About putting the ZEB configuration file on the Kestrel-10",
     "Check to convert the MAP file into a ZEB configuration file and put it on the Kestrel-10 at OK. It is "
     "needed only for the Kestrel-10's parameter UDP output or its Telnet view, since Corvexanth decodes the raw "
     "ASCB frame datagrams itself."},
    {"FtpNicHelpButton", "About putting the NIC Registry on the Kestrel-10",
     "Check to put the NIC Registry on the Kestrel-10 at OK. The NIC Registry is the same for all modules on "
     "the bus and must be right for the Kestrel-10 to receive or transmit."},
    {"FtpEscHelpButton", "About putting the ESCAPE Registry on the Kestrel-10",
     "Check to put the ESCAPE Registry on the Kestrel-10 at OK. It is needed only for the Kestrel-10's "
     "parameter UDP output or its Telnet view."},
    {"CsvAddTsHelpButton", "About the timestamp in the CSV filename",
     "Check to automatically add a ZEB-style timestamp to the CSV filename in order to force it to always be "
     "unique."},
    {"UseRecRegHelpButton", "About Use Recorded Registry",
     "Check to use the ESCAPE Registry embedded at the beginning of the recording file rather than the one "
     "specified below."},
    {"StrictParseHelpButton", "About Strict Parse",
     "After OK in Playback Mode the whole recording is parsed for IRIG times, so that playback can start at any "
     "time and be positioned with the slider.\n\nStrict Parse reads the IRIG time of every 80th frame; it is "
     "recommended when the IRIG time locked after the recording began, and for circular recordings.\n\n"
     "Unchecked, only the first IRIG time of each file is read and the times in between are interpolated."},
    {"ContPbHelpButton", "About Continuous Playback",
     "Check to automatically continue playback at the beginning of the recording once the end of the recording "
     "is reached."},
    {"GenConsAllHelpButton", "About the Consume All ESCAPE Registry",
     "A Consume All ESCAPE Registry, generated from the selected database and configuration, lets every "
     "parameter on the bus be decoded, unlike an aircraft-load registry, which serves the subset of one MAU "
     "module."},
};

namespace {

using namespace std::chrono_literals;

constexpr const char* kCaption = "Corvexanth";
constexpr const char* kDefaultUdpAddress = "192.168.1.1 ";
constexpr std::size_t kShortPathCharacters = 249;
constexpr std::uint32_t kMostFileLimitMinutes = 9999;

void Refusal(const std::string& text) { ShowError(text, kCaption); }

// The limit a whole number gives: above 9999 taken unsigned (so negative ones too) 9999, 0 gives 1.
std::uint32_t ClampedFileLimit(std::uint32_t minutes) {
  return minutes > kMostFileLimitMinutes ? kMostFileLimitMinutes : std::max<std::uint32_t>(minutes, 1);
}

bool IsPlaybackMode(std::int32_t mode) { return mode == kModeAscbDPlayback || mode == kModeAbcPlayback; }
bool IsAscbdMode(std::int32_t mode) { return mode == kModeAscbDLive || mode == kModeAscbDPlayback; }

// The database path keeps room for its terminator and a few characters more.
template <std::size_t N>
void SetShortPath(char (&field)[N], std::string_view path) {
  SetFixedText(field, path.substr(0, std::min(path.size(), kShortPathCharacters)));
}

// The result ends in a slash, so "/data/maps/a.map" gives "/data/maps/".
std::string FolderOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string() + "/";
}

// Only a regular file: a FIFO or a device named as the MAP would hang the load that follows.
bool FileOpensForReading(const std::string& path) {
  // The caller needs only yes or no, so the error number is dropped.
  int error = 0;
  return FileHandle(OpenRegularFileStream(path, error)) != nullptr;
}

// The default branch serves ASCB-D live and also any value that is none of the four modes.
const char* ModeCaption(std::int32_t mode) {
  switch (mode) {
    case kModeAscbDPlayback: return " Mode: ASCB DEMAX Playback";
    case kModeAbcLive: return " Mode: ASCB ABC Live";
    case kModeAbcPlayback: return " Mode: ASCB ABC Playback";
    default: return " Mode: ASCB DEMAX Live";
  }
}

// Index 0 gives 10 points, 1 gives 12 and 2 gives 14; any other index falls back to 10.
int FontPoints(std::int32_t index) { return index == 1 ? 12 : index == 2 ? 14 : 10; }

// Sets or clears one bit only, since MiscFlags carries other flags that must keep their values.
void SetFastPlayback(LastSettingsRecord& record, bool fast) {
  if (fast) {
    record.MiscFlags |= kMiscFastPlayback;
  } else {
    record.MiscFlags &= ~kMiscFastPlayback;
  }
}

// Tells whether this program itself may be what keeps a recording from being read: one of the two
// playback threads, or a live reader while recording is active. ExtractIrigButtonClick offers to
// stop the run only then.
bool ReaderMayHoldPlaybackFile() {
  return SsdReadThreadRunning() || SsdABCReadThreadRunning() ||
         (RunControl.AscbdLiveReaderExists && RunControl.RecordingActive);
}

}  // namespace

ConfigBusReaderCore::ConfigBusReaderCore(MainFormAccess& main) : LastFolder(Paths.configFolder), main_(main) {}

// Returns false only when reopen is set and the stored database does not open; the remaining
// controls are filled all the same. Without reopen the database and the A/B/C definition are shown
// by path and not read again. Out-of-range settings are corrected in LastSettings itself, not just
// on the form.
bool ConfigBusReaderCore::LoadFormFromSettings(bool reopen) {
  ReceiveSetupControls& c = controls_;
  const std::string database(FixedText(LastSettings.DatabasePath));
  bool databaseOpened = true;
  if (!database.empty()) {
    c.ConfigDBFile = database;
    if (reopen) databaseOpened = LoadDatabaseConfigurations(database) == 0;
  }
  // The default goes into the settings too, so code that reads the address from there does not
  // meet an empty one.
  if (FixedText(LastSettings.UdpBaseAddress).empty()) SetFixedText(LastSettings.UdpBaseAddress, kDefaultUdpAddress);
  c.UDPAddress = FixedText(LastSettings.UdpBaseAddress);
  c.ConfigMappingFile = FixedText(LastSettings.MapFilePath);
  c.ConfigCsvFile = FixedText(LastSettings.CsvFilePath);
  c.ConfigRecFile = FixedText(LastSettings.RecordingBasePath);
  c.ConfigSsdFile = FixedText(LastSettings.PlaybackFilePath);
  c.NicRegFile = FixedText(LastSettings.NicRegistryPath);
  c.EscapeRegFile = FixedText(LastSettings.EscapeRegistryPath);
  // A stored 0 becomes 1 and a stored 20000 becomes 9999, so the text shown next is already within
  // the limits.
  LastSettings.FileLimitMinutes = ClampedFileLimit(LastSettings.FileLimitMinutes);
  c.UserMinuteLimitEdit = FormatText("%u", static_cast<std::uint32_t>(LastSettings.FileLimitMinutes));
  const std::int32_t mode = LastSettings.AcquisitionMode;
  // The range test takes the four modes as one run of numbers from ASCB-D live to A/B/C playback.
  // A mode outside it leaves source, bus and the enabled groups as they were.
  if (mode >= kModeAscbDLive && mode <= kModeAbcPlayback) {
    const bool playback = IsPlaybackMode(mode);
    c.source = playback ? SourceChoice::Playback : SourceChoice::Live;
    c.bus = IsAscbdMode(mode) ? BusChoice::AscbD : BusChoice::AscbAbc;
    c.recordingEnabled = !playback;
    c.playbackEnabled = playback;
  }
  // An index outside 0 to 2 becomes 1, which FontPoints turns into 12 points.
  if (LastSettings.FontSizeIndex < 0 || LastSettings.FontSizeIndex > 2) LastSettings.FontSizeIndex = 1;
  c.FontSizeRadioGrp = LastSettings.FontSizeIndex;
  c.ContinuousPlaybackCheckBox = LastSettings.ContinuousPlayback == 1;
  c.AutoFTPNICCheckBox1 = LastSettings.AutoFtpNicRegistry != 0;
  c.AutoFTPESCCheckBox1 = LastSettings.AutoFtpEscapeRegistry != 0;
  c.AutoFTPZEBCheckBox1 = LastSettings.AutoFtpZebConfig != 0;
  c.UseRecREGCheckBox = LastSettings.UseRecordedRegistry != 0;
  c.FastPlaybackCheckBox = (LastSettings.MiscFlags & kMiscFastPlayback) != 0;
  c.LegacyZebFileExtCheckBox = LastSettings.LegacyZebExtensionMode != 0;
  c.CircRecModeCheckBox = LastSettings.CircularRecording != 0;
  c.StrictParseCheckBox = LastSettings.StrictParse != 0;
  c.AddTstampCheckBox = LastSettings.CsvAddTimestamp != 0;
  const std::string definition(FixedText(LastSettings.AbcDefinitionPath));
  if (!definition.empty()) {
    c.ASCB_ABC_CSV_ConfigFileEdit = definition;
    if (reopen) ParseDefinitionFile(definition);
  }
  // Makes the next ConfigASCBDFormCreate take the first adapter listed instead of keeping the
  // earlier choice.
  choosingFirstAdapter_ = true;
  return databaseOpened;
}

// The file limit is the one typed value that can be refused, so it is read before anything is
// written: on false the record is unchanged. On true all the fields handled here have been
// replaced.
bool ConfigBusReaderCore::StoreFormToSettings(LastSettingsRecord& record) {
  ReceiveSetupControls& c = controls_;
  const std::optional<std::int32_t> limit = TypedInteger(c.UserMinuteLimitEdit);
  if (!limit) {
    Refusal("File Limit (minutes): " + NotAnIntegerMessage(c.UserMinuteLimitEdit));
    return false;
  }
  SetFixedText(record.NicRegistryPath, c.NicRegFile);
  SetFixedText(record.EscapeRegistryPath, c.EscapeRegFile);
  SetFixedText(record.PlaybackFilePath, c.ConfigSsdFile);
  SetFixedText(record.MapFilePath, c.ConfigMappingFile);
  SetFixedText(record.RecordingBasePath, c.ConfigRecFile);
  SetFixedText(record.CsvFilePath, c.ConfigCsvFile);
  record.FontSizeIndex = c.FontSizeRadioGrp;
  if (c.source == SourceChoice::None || c.bus == BusChoice::None) {
    c.source = SourceChoice::Live;
    c.bus = c.bus == BusChoice::AscbAbc ? BusChoice::AscbAbc : BusChoice::AscbD;
    record.AcquisitionMode = kModeAscbDLive;
  } else {
    const bool live = c.source == SourceChoice::Live;
    record.AcquisitionMode = c.bus == BusChoice::AscbD ? (live ? kModeAscbDLive : kModeAscbDPlayback)
                                                       : (live ? kModeAbcLive : kModeAbcPlayback);
  }
  SetFixedText(record.UdpBaseAddress, c.UDPAddress);
  record.ContinuousPlayback = c.ContinuousPlaybackCheckBox ? 1 : 0;
  record.AutoFtpNicRegistry = c.AutoFTPNICCheckBox1 ? 1 : 0;
  record.AutoFtpEscapeRegistry = c.AutoFTPESCCheckBox1 ? 1 : 0;
  record.AutoFtpZebConfig = c.AutoFTPZEBCheckBox1 ? 1 : 0;
  record.UseRecordedRegistry = c.UseRecREGCheckBox ? 1 : 0;
  SetFastPlayback(record, c.FastPlaybackCheckBox);
  record.LegacyZebExtensionMode = c.LegacyZebFileExtCheckBox ? 1 : 0;
  record.CircularRecording = c.CircRecModeCheckBox ? 1 : 0;
  record.StrictParse = c.StrictParseCheckBox ? 1 : 0;
  record.CsvAddTimestamp = c.AddTstampCheckBox ? 1 : 0;
  // The cast makes a negative entry very large, so -5 becomes 4294967291 and is stored as 9999,
  // while 0 is stored as 1. The edit keeps the typed text until the form is loaded again.
  record.FileLimitMinutes = ClampedFileLimit(static_cast<std::uint32_t>(*limit));
  return true;
}

// Returns true only once the run has been started. The refusals before PreparePlayback return a
// plain false, as nothing has been opened or applied yet; later ones go through Refuse.
// LastSettings already holds the form's values after any refusal but that of the file limit.
bool ConfigBusReaderCore::ConfigOkBtnClick() {
  // Forgets a recording opened by an earlier OK, so that a refusal now closes only what this one
  // opened.
  recordingOpenedHere_ = false;
  // Comes first because the steps below replace the settings, the playback file, the registry and
  // the map that a running reader may be using.
  main_.StopAcquisitionThreads();
  if (!StoreFormToSettings(LastSettings)) return false;
  const std::int32_t mode = LastSettings.AcquisitionMode;
  // The A/B/C modes pass without a database; only the two ASCB-D modes need one.
  if (FixedText(LastSettings.DatabasePath).empty() && IsAscbdMode(mode)) {
    Refusal("A Database File must be selected");
    return false;
  }
  // Live ASCB-D always needs a registry file; its playback only when the recorded registry is not used.
  const bool recordedRegistry = mode == kModeAscbDPlayback && LastSettings.UseRecordedRegistry;
  if (FixedText(LastSettings.EscapeRegistryPath).empty() && IsAscbdMode(mode) && !recordedRegistry) {
    Refusal("An ESCAPE registry file must be selected");
    return false;
  }
  if (IsPlaybackMode(mode)) {
    // Has to run before the apply, because it may switch UseRecordedRegistry off when the
    // recording holds no valid registry.
    if (!PreparePlayback(mode)) return Refuse();
  } else {
    main_.HideFrameAdvanceControls();
  }
  main_.SetDisplayFontSize(FontPoints(LastSettings.FontSizeIndex));
  if (!ApplyFullConfiguration()) return Refuse();
  // The apply sets this flag directly only for the A/B/C modes. For ASCB-D it rests on the calls
  // made there, so it is tested once more before anything is saved or started.
  if (!RunControl.AcquisitionReady) {
    RunLogWrite("\n%-25s Receive set-up refused: not ready after its apply", LogTimeNow().text);
    return Refuse();
  }
  // Reached only after every step has succeeded, so this method does not write a refused set-up to
  // the settings file.
  SaveLastSettings();
  // The frame numbers and times of the previous run are cleared before the start, so that the new
  // run does not begin with them.
  Frames.DisplayFrameNumber = 0;
  Frames.CurrentFrameNumber = 0;
  Frames.FormatterIrig = 0;
  Frames.PlaybackIrig = 0;
  main_.SetModeIndicatorCaption(ModeCaption(mode));
  main_.StartPlayBtnClick();
  return true;
}

// Opens the recording and brings it to its start position. A false return leaves the closing to
// the caller's Refuse, which relies on recordingOpenedHere_ being set as soon as the open has
// succeeded.
bool ConfigBusReaderCore::PreparePlayback(std::int32_t mode) {
  const std::string path(FixedText(LastSettings.PlaybackFilePath));
  if (path.empty()) {
    Refusal("A playback file must be selected");
    return false;
  }
  WaitCursor cursor;
  if (OpenRecordingForPlayback(path) != 0) return false;
  recordingOpenedHere_ = true;
  // A/B/C recordings have no ASCB-D records to index: they play from their first record.
  const bool ascbd = mode == kModeAscbDPlayback;
  if (ascbd) BuildPlaybackPositionTable(path, main_);
  // A negative check means that no valid registry image was found. Yes clears both the control and
  // the setting, so the form and the apply agree on the specified registry; any other answer
  // refuses the OK.
  if (ascbd && LastSettings.UseRecordedRegistry && CheckRegistryImage(*PddReceive.staging) < 0) {
    // The wait cursor must end before the box, which stays until the user answers.
    cursor.Restore();
    const DialogResult answer = AppDialogs().MessageBox(
        "Valid ESCAPE Registry not found in playback file header.\n\nUse specified ESCAPE Registry instead and "
        "continue?",
        kCaption, DialogButtons::YesNo, DialogIcon::Question);
    if (answer != DialogResult::Yes) return false;
    controls_.UseRecREGCheckBox = false;
    LastSettings.UseRecordedRegistry = 0;
  }
  // A segment number above 1 has the playback file opened again before the run; otherwise the file
  // opened above is used as it stands.
  if (Playback.PlaybackSegment > 1 && !OpenPlaybackFile(false)) {
    RunLogWrite("\n%-25s Receive set-up refused: playback file %s did not open again", LogTimeNow().text,
                path.c_str());
    return false;
  }
  cursor.Restore();
  main_.HideFrameAdvanceControls();
  const std::string& start = controls_.IrigStartTimeEdit;
  // The untouched default text and an all-zero time both mean the beginning, so neither seeks. A
  // seek is made for ASCB-D only, the one kind whose position table was built above.
  if (ascbd && start != kDefaultIrigStartText && start != "000:00:00:00") {
    WaitCursor seeking;
    // A start time that cannot be reached refuses the whole OK rather than playing from another
    // place.
    if (SeekPlaybackToIrig(start, main_) != 0) return false;
  }
  return true;
}

// Works in three stages: checks and staging without the lock, the exchange of registry and map
// under MappedParametersMutex, then messages and uploads after its release. Keep boxes out of the
// locked block, or the mutex stays held for as long as the user takes to answer.
bool ConfigBusReaderCore::ApplyFullConfiguration() {
  const std::uint32_t address = AdapterLink.Address(AdapterLink.SelectedAdapterId);
  RunControl.SelectedAdapterAddress = address;
  const std::string addressText = FormatIpv4(address);

  const std::int32_t mode = LastSettings.AcquisitionMode;
  const bool ascbd = IsAscbdMode(mode);
  const std::string mapPath(FixedText(LastSettings.MapFilePath));
  // Tested before the registry is touched, so a wrong MAP path leaves the registry and map in use
  // as they were. An empty path is allowed and leads to an empty map further down.
  if (!mapPath.empty() && !FileOpensForReading(mapPath)) {
    Refusal("Specified MAP file not found.");
    return false;
  }
  const char* pddFailure = "PDD initialization failed. Make sure Escape registry file is valid";
  // Staging is kept apart from installing, so an unusable registry file is refused before the
  // mutex is taken and before the one in use is replaced.
  if (ascbd && !StageEscapeRegistry()) {
    Refusal(pddFailure);
    return false;
  }
  // Both results are declared outside the locked block so that they can be shown after it. The map
  // result starts as Loaded, which lets a set-up without a MAP file pass ShowMapLoadResult.
  std::optional<RegistryRefusal> registryRefusal;
  MapLoadResult mapLoad{MapLoadStatus::Loaded};
  {
    // Waits at most 5 seconds. A timeout is written to the run log with no box from here, and
    // neither registry nor map has been exchanged at that point.
    MutexLock lock("MappedParametersMutex", 5000ms);
    if (!lock) {
      RunLogWrite("\n%-25s Receive set-up refused: MappedParametersMutex was not free within 5 s", LogTimeNow().text);
      return false;
    }
    if (ascbd) {
      // An empty result means installed; a refusal also skips both map branches below.
      registryRefusal = InstallStagedRegistry();
    } else {
      // The A/B/C modes have no ESCAPE registry to install, so nothing else here would mark them
      // ready.
      RunControl.AcquisitionReady = true;
    }
    if (!registryRefusal && !mapPath.empty()) {
      // The reload takes no path of its own, so the name has to be set first.
      MapEditing.CurrentMapFileName = mapPath;
      mapLoad = main_.ReloadMapIntoGrid();
    } else if (!registryRefusal) {
      // No later step may save this empty map over the MAP that was in use.
      MapEditing.CurrentMapFileName.clear();
      // Clearing comes first so that the sort and the grid are made from the empty map and not
      // from the former entries.
      ClearChannelMap();
      SortChannelMap();
      BuildChannelGrid();
    }
  }
  // The mutex is free by now. The particular reason is shown first, then the general message.
  if (registryRefusal) {
    ShowRegistryRefusal(*registryRefusal);
    Refusal(pddFailure);
    return false;
  }
  if (!ShowMapLoadResult(mapLoad)) return false;
  // Comes last, so files go to the adapter only after registry and map have been accepted here.
  // Its result is the result of the whole apply.
  return AutoFtpUploads(addressText, controls_, ShowUploadBoxes);
}

// Rebuilding the adapter list first gives the apply a current adapter id. The radio handler is
// called by hand because setting the source alone does not change which groups are enabled. The
// bus is not touched, so an A/B/C choice starts A/B/C live.
bool ConfigBusReaderCore::ConfigOkLive() {
  ConfigASCBDFormCreate();
  controls_.source = SourceChoice::Live;
  ConfigLiveRadioBtnClick();
  return ConfigOkBtnClick();
}

// Always returns false, so a caller can refuse and leave in one statement. Clearing the ready flag
// keeps a half-applied set-up from counting as ready.
bool ConfigBusReaderCore::Refuse() {
  RunControl.AcquisitionReady = false;
  CloseRecordingOpenedHere();
  return false;
}

// Acts only if PreparePlayback opened a recording during the present OK. The flag is dropped
// before the closing, so a second call does nothing.
void ConfigBusReaderCore::CloseRecordingOpenedHere() {
  if (!recordingOpenedHere_) return;
  recordingOpenedHere_ = false;
  MutexLock lock("ProtectSsdFile", 1000ms);
  PlaybackFileHandle.Close();
  Playback.PlaybackOpen = false;
}

// Returns 0 when the list was rebuilt and -1 when the file is absent or does not open; the former
// list then stays.
int ConfigBusReaderCore::LoadDatabaseConfigurations(const std::string& path) {
  if (!FileExistsOrLocked(path) || !OpenEscapeDatabase(path)) return -1;
  // Ties the list to its database. GenConsAllButtonEnabled compares this path with the one in the
  // edit, so configurations of another database cannot be used for a Consume-All registry.
  listedDatabase_ = path;
  // The clamp keeps the loop inside the fixed Configurations array even if the stored count is
  // negative or too large.
  const int count = std::clamp(LastSettings.ConfigurationCount, 0, kMaxDatabaseConfigurations);
  controls_.ConfigDBConfigComboBox.clear();
  for (int i = 0; i < count; ++i) {
    controls_.ConfigDBConfigComboBox.emplace_back(FixedText(LastSettings.Configurations[i].Name));
  }
  // An index from a settings file or a snapshot may lie outside a list that has changed since.
  const int index = count == 0 ? -1 : std::clamp(LastSettings.ConfigurationIndex, 0, count - 1);
  // With 3 configurations a stored index of 7 becomes 2, and an empty list gives -1. Going through
  // the change handler keeps the selected name and the function nodes in step with the list.
  ConfigDBConfigComboBoxChange(index);
  return 0;
}

// Accepts an index outside the list, such as -1 for an empty one: the name is cleared, while
// LastSettings keeps its last valid index.
void ConfigBusReaderCore::ConfigDBConfigComboBoxChange(int index) {
  controls_.ConfigDBConfigIndex = index;
  if (index < 0 || index >= static_cast<int>(controls_.ConfigDBConfigComboBox.size())) {
    SelectedConfigurationName.clear();
    return;
  }
  LastSettings.ConfigurationIndex = index;
  const DatabaseConfigurationEntry& entry = LastSettings.Configurations[index];
  // The nodes are looked up by the configuration's own id, which need not equal its place in the
  // list.
  AddAscbdFunctionNodes(entry.ConfigurationId);
  SelectedConfigurationName = FixedText(entry.Name);
}

// A cancelled dialog and an empty file name both come back as no value, so callers have one case
// to test. The constant request is copied because only the folder differs from call to call.
std::optional<std::string> ConfigBusReaderCore::ChooseFile(const FileDialogRequest& request, const std::string& folder,
                                                           bool save) {
  FileDialogRequest shown = request;
  shown.initialFolder = folder;
  std::optional<std::string> chosen = save ? AppDialogs().SaveFile(shown) : AppDialogs().OpenFile(shown);
  if (chosen && chosen->empty()) chosen.reset();
  return chosen;
}

// Starts the dialog beside the present file if its drive is mounted, and otherwise in the
// recordings folder, so that a path on a removed drive is not used.
std::string ConfigBusReaderCore::RecordingsDialogFolder(const std::string& path) {
  return IsPathDriveMounted(path) ? FolderOf(path) : Paths.recordingsFolder;
}

// Unlike the other file choices this one takes effect at once: the list is reloaded and the
// settings are saved without waiting for OK. The threads are stopped even if the dialog is then
// cancelled.
void ConfigBusReaderCore::ConfigDBSelectBtnClick() {
  main_.StopAcquisitionThreads();
  const std::optional<std::string> chosen = ChooseFile(kDatabaseOpenDialog, LastFolder, false);
  if (!chosen) return;
  controls_.ConfigDBFile = *chosen;
  SetShortPath(LastSettings.DatabasePath, *chosen);
  // The old index belonged to the former database, so the new list starts at its first
  // configuration.
  LastSettings.ConfigurationIndex = 0;
  LoadDatabaseConfigurations(*chosen);
  LastFolder = FolderOf(*chosen);
  SaveLastSettings();
}

// As with the two registry choices below, the path goes only into the control and reaches the
// settings at OK. This one uses LastFolder but does not move it.
void ConfigBusReaderCore::ConfigMapFileSelectBtnClick() {
  if (const auto chosen = ChooseFile(kMapOpenDialog, LastFolder, false)) controls_.ConfigMappingFile = *chosen;
}

void ConfigBusReaderCore::NicRegSelectBtnClick() {
  const std::optional<std::string> chosen = ChooseFile(kNicRegOpenDialog, LastFolder, false);
  if (!chosen) return;
  controls_.NicRegFile = *chosen;
  // LastFolder is shared, so the next database, MAP or registry dialog opens in this folder.
  LastFolder = FolderOf(*chosen);
}

void ConfigBusReaderCore::EscapeRegSelectBtnClick() {
  const std::optional<std::string> chosen = ChooseFile(kEscRegOpenDialog, LastFolder, false);
  if (!chosen) return;
  controls_.EscapeRegFile = *chosen;
  LastFolder = FolderOf(*chosen);
}

void ConfigBusReaderCore::ConfigRecFileBtnClick() {
  std::string& edit = controls_.ConfigRecFile;
  // The reference serves twice: the present path gives the starting folder, and the choice then
  // replaces it. A cancelled dialog leaves it unchanged.
  if (const auto chosen = ChooseFile(kRecordingSaveDialog, RecordingsDialogFolder(edit), true)) edit = *chosen;
}

void ConfigBusReaderCore::ConfigCsvFileBtnClick() {
  std::string& edit = controls_.ConfigCsvFile;
  if (const auto chosen = ChooseFile(kCsvSaveDialog, RecordingsDialogFolder(edit), true)) edit = *chosen;
}

void ConfigBusReaderCore::ConfigSsdFileSelectBtnClick() {
  main_.StopAcquisitionThreads();
  std::string& edit = controls_.ConfigSsdFile;
  const std::optional<std::string> chosen = ChooseFile(kPlaybackOpenDialog, RecordingsDialogFolder(edit), false);
  if (!chosen) return;
  edit = *chosen;
  // The start time is taken anew from the chosen file, so that one belonging to the former
  // recording is not used for the seek at OK.
  controls_.IrigStartTimeEdit = IrigStartText(ExtractFirstIrigTime(edit).time);
}

// Reads the first IRIG time, and tries once more if the file was unreadable and the user agrees to
// stop the run. The edit is set in every case, so after a failure it holds whatever IrigStartText
// gives for the marker value.
void ConfigBusReaderCore::ExtractIrigButtonClick() {
  std::uint64_t time = ExtractFirstIrigTime(controls_.ConfigSsdFile).time;
  // The order of the tests matters: the question appears only if the read failed and a reader of
  // this program may hold the file.
  if (time == kIrigUnreadable && ReaderMayHoldPlaybackFile() &&
      AppDialogs().MessageBox("File is in use. Stop recording or playback?", kCaption, DialogButtons::YesNo,
                              DialogIcon::Question) == DialogResult::Yes) {
    main_.StopAcquisitionThreads();
    time = ExtractFirstIrigTime(controls_.ConfigSsdFile).time;
  }
  if (time == kNoIrigTime || time == kIrigUnreadable) Refusal("Unable to extract IRIG time from file");
  controls_.IrigStartTimeEdit = IrigStartText(time);
}

// Changes only which groups can be used. The acquisition mode itself is worked out from source and
// bus in StoreFormToSettings.
void ConfigBusReaderCore::ConfigLiveRadioBtnClick() {
  controls_.playbackEnabled = false;
  controls_.recordingEnabled = true;
}

void ConfigBusReaderCore::ConfigSsdRadioBtnClick() {
  controls_.playbackEnabled = true;
  controls_.recordingEnabled = false;
}

// Goes straight into the settings in memory, because the box may be changed during playback
// without OK. It is not written to the settings file here.
void ConfigBusReaderCore::FastPlaybackCheckBoxClick() { SetFastPlayback(LastSettings, controls_.FastPlaybackCheckBox); }

// The rest of the dialog waits for Config OK: a running reader keeps the mode and the paths it started with.
void ConfigBusReaderCore::LegacyZebFileExtCheckBoxClick() {
  LastSettings.LegacyZebExtensionMode = controls_.LegacyZebFileExtCheckBox ? 1 : 0;
  SaveLastSettings();
}

void ConfigBusReaderCore::CircRecModeCheckBoxClick() {
  // Stored and saved at once, as with the legacy extension box, so the choice is kept even if the
  // dialog is cancelled.
  LastSettings.CircularRecording = controls_.CircRecModeCheckBox ? 1 : 0;
  SaveLastSettings();
}

void ConfigBusReaderCore::ConfigCSVSelectButtonClick() {
  // A refused file has said why; the definition in use and its path stay.
  if (const std::optional<std::string> loaded = LoadChosenAbcDefinition()) {
    controls_.ASCB_ABC_CSV_ConfigFileEdit = *loaded;
  }
}

// Removes the stored path and saves that, so the next load finds no definition to parse. The
// definition already parsed is not touched here.
void ConfigBusReaderCore::ClearASCB_ABCButtonClick() {
  SetFixedText(LastSettings.AbcDefinitionPath, "");
  controls_.ASCB_ABC_CSV_ConfigFileEdit.clear();
  SaveLastSettings();
}

void ConfigBusReaderCore::ConfigASCBDFormCreate() {
  const int line = controls_.ActiveKestrelIndex;
  const bool listed = line >= 0 && line < static_cast<int>(adapterIds_.size());
  // Has to be read before adapterIds_ is replaced below, as the line number refers to the old
  // list. 0 stands for nothing to keep.
  const int kept = choosingFirstAdapter_ || !listed ? 0 : adapterIds_[static_cast<std::size_t>(line)];
  choosingFirstAdapter_ = false;
  adapterIds_ = AdapterLink.LiveIds();
  controls_.ActiveKestrelListBox.clear();
  for (const int id : adapterIds_) controls_.ActiveKestrelListBox.push_back(KestrelIdText(id));
  const auto keptAt = std::find(adapterIds_.begin(), adapterIds_.end(), kept);
  if (keptAt != adapterIds_.end()) {
    SelectAdapterLine(static_cast<int>(keptAt - adapterIds_.begin()));
  } else {
    // If the kept adapter is gone, the first one is taken; an empty list gives -1.
    SelectAdapterLine(adapterIds_.empty() ? -1 : 0);
  }
}

// A click that hits no entry is ignored, so the present selection stays.
void ConfigBusReaderCore::OnListBoxClick(int line) {
  if (line >= 0 && line < static_cast<int>(adapterIds_.size())) SelectAdapterLine(line);
}

// Sets the shown line and the global adapter id together, so that the two cannot differ. Callers
// pass -1 or a line within adapterIds_; -1 selects id 0.
void ConfigBusReaderCore::SelectAdapterLine(int line) {
  controls_.ActiveKestrelIndex = line;
  AdapterLink.SelectedAdapterId = static_cast<std::uint8_t>(line < 0 ? 0 : adapterIds_[static_cast<std::size_t>(line)]);
}

// A name without an entry in the table ends the loop with no box shown.
void ConfigBusReaderCore::HelpButtonClick(std::string_view button) {
  for (const ReceiveSetupHelp& help : kReceiveSetupHelp) {
    if (button == help.button) {
      AppDialogs().MessageBox(help.text, kCaption, DialogButtons::Ok, DialogIcon::Information);
      return;
    }
  }
}

}  // namespace cvx
