/*
 * Checks the playback entries and turns them into commands for the selected adapter.
 * StartButtonClick saves the entries, finds the adapter, looks for a reason to refuse and posts
 * the playback command only when there is none; stopping and switching to live mode need no
 * entries. The file list comes over the shared FTP link, which PlaybackFileDropDown claims first.
 * The load and save functions carry the same entries to and from the settings store.
 */
#include "rxsetup/PlaybackControlLogic.h"

#include <charconv>

#include "engine/IrigTime.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/channels/AscbdEntry.h"
#include "platform/Dialogs.h"
#include "rxsetup/AdapterPresence.h"
#include "rxsetup/KestrelFtp.h"
#include "ui/WaitCursor.h"

namespace cvx {

const char* const kPlaybackTypeHelpText =
    "ASCB Rx and Tx Raw Playback plays back the specified recording set from the Kestrel-10's selected media card "
    "(microSD or CompactFlash).  An IRIG time can be specified as a point at which to begin playback within the "
    "recording.  Note that the recording set must exist on the selected media card.  In either of these modes, it "
    "will look to Corvexanth as if the data is coming off of a live bus.  As such, Corvexanth should be configured "
    "for Live Mode in the ASCB Rx Configuration Window.\n\nASCB Rx Raw Playback synchronously feeds the recorded "
    "data into the Receive Engine of the Kestrel-10.  It does not result in any transmission onto the ASCB bus.  "
    "With the exception of the Decoded Parameter UDP Output Datagrams (which can intentionally be changed using the "
    "Consume ZEB Configuration File), this mode results in identical UDP output from the Kestrel-10 as when the "
    "recording was taken.  The ESCAPE Registry used during recording must first be programmed into the Kestrel-10 "
    "if wishing to view parameter values over Telnet or use the Parameter UDP Output Datagrams.  Note that "
    "Corvexanth does not use the Parameter UDP Output Datagrams.\n\nASCB Tx Raw Playback plays back the recorded "
    "data onto the ASCB bus with the exact timing and data as when the recording was taken.  Because the Kestrel-10 "
    "receives its own transmissions, the data will also be fed into the Receive Engine as it is received off of the "
    "bus.  No other transmitting NICs should be on the ASCB bus when in this mode.  This mode requires that the "
    "transmission hardware be installed on the Kestrel-10 and that the NIC Registry used during recording be "
    "programmed into the Kestrel-10 in order to reproduce the ASCB bus correctly.";
const char* const kPlaybackFileHelpText =
    "Clicking on the down arrow in this box will automatically fetch all recording filenames currently on the "
    "Kestrel-10's selected media card (microSD or CompactFlash).";
const char* const kLiveModeHelpText =
    "Clicking on this button will force the Kestrel-10 to exit Playback Mode and enter Live mode.";

namespace {

// These names are how saved entries are found again, so renaming one loses what is already in the
// store.
constexpr const char* kIrigTimeValue = "IrigTime";
constexpr const char* kPlaybackNameValue = "PlaybackName";
constexpr const char* kFileTypeValue = "FileType";

// The mode values go into the command and are separate from PlaybackType, whose 0 and 1 are what
// the settings keep.
constexpr std::uint32_t kRxRawPlaybackMode = 1;
constexpr std::uint32_t kStopPlaybackMode = 4;
constexpr std::uint32_t kTxRawPlaybackMode = 16;

constexpr const char* kRxNotSupportedText = "Raw Playback is not supported in this version of the Kestrel-10.";
constexpr const char* kTxNotSupportedText = "Tx Raw Playback is not supported in this version of the Kestrel-10.";
constexpr const char* kTxAbcText = "Tx Raw Playback is not supported for ASCB-C.";
constexpr const char* kLiveModeNotSupportedText =
    "Switch to Live Mode is not supported in this version of the Kestrel-10 software.  Please update the "
    "Kestrel-10 to the latest Kestrel-10 software.";

// The selected adapter when there is one, else 0 after "No Kestrel-10s connected.".
int SelectedOrNone() { return AdapterForCommand(nullptr); }

}  // namespace

void LoadPlaybackSettings(RegistryStore& store, PlaybackEntries& entries) {
  if (!store.KeyExists(kPlaybackKey)) return;
  if (auto irig = store.ReadString(kPlaybackKey, kIrigTimeValue)) entries.irigTime = *irig;
  entries.fileName = store.ReadString(kPlaybackKey, kPlaybackNameValue).value_or("");
  entries.type = store.ReadUint(kPlaybackKey, kFileTypeValue, 0) == 1 ? PlaybackType::TxRaw : PlaybackType::RxRaw;
}

bool SavePlaybackSettings(RegistryStore& store, const PlaybackEntries& entries) {
  // The three results are collected before they are combined; joining the calls with && would skip
  // the later writes after the first failure.
  const bool irig = store.WriteString(kPlaybackKey, kIrigTimeValue, entries.irigTime);
  const bool name = store.WriteString(kPlaybackKey, kPlaybackNameValue, entries.fileName);
  const bool type = store.WriteString(kPlaybackKey, kFileTypeValue, std::to_string(static_cast<int>(entries.type)));
  return irig && name && type;
}

// Walks the text once, one field at a time. The width of a field is not checked, so "1:2:3:4"
// gives the same start as "001:02:03:04".
std::optional<IrigStart> ParseIrigStart(std::string_view text) {
  int fields[4] = {};
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      // The end is tested before the character is read, because a string_view need not be followed
      // by a terminator.
      if (at == end || *at != ':') return std::nullopt;
      ++at;
    }
    // Digits only: from_chars would take a sign.
    if (at == end || *at < '0' || *at > '9') return std::nullopt;
    const auto [next, error] = std::from_chars(at, end, fields[i]);
    // A digit string too large for an int ends here as an error instead of wrapping into a
    // valid-looking number.
    if (error != std::errc()) return std::nullopt;
    at = next;
  }
  // Refuses whatever follows the seconds, such as a trailing space or a fifth field.
  if (at != end) return std::nullopt;
  std::uint32_t low = 0, high = 0;
  // Called only for its range check; the two words are dropped, and StartButtonClick converts the
  // fields again for the command.
  if (IrigTimeToBcd(fields[0], fields[1], fields[2], fields[3], 0, low, high) != 0) return std::nullopt;
  return IrigStart{fields[0], fields[1], fields[2], fields[3]};
}

bool PlaybackControlLogic::StartButtonClick(const PlaybackEntries& entries) {
  // The result is not looked at, so a failed save does not keep the playback from starting.
  SavePlaybackSettings(AppRegistry(), entries);
  const int id = AdapterForCommand(kAdapterNoLongerActiveText);
  if (id == 0) return false;
  const AdapterStatusRecord status = AdapterLink.StatusSnapshot(id);
  const bool transmit = entries.type == PlaybackType::TxRaw;
  // Holds the first reason found and is not overwritten by later checks, so one click gives one
  // box: first what the adapter supports, then the time, then the file name.
  const char* refusal = nullptr;
  if (!transmit && !HasCapability(status, kCapabilityRxRawPlayback)) {
    refusal = kRxNotSupportedText;
  } else if (transmit && !HasCapability(status, kCapabilityTxRawPlayback)) {
    refusal = kTxNotSupportedText;
  } else if (transmit && (status.ModeFlags & kModeAbcAdapter)) {
    refusal = kTxAbcText;
  }
  const std::optional<IrigStart> start = ParseIrigStart(entries.irigTime);
  if (!refusal && !start) refusal = kInvalidIrigText;
  // Tests the form of the name only: "Rec1.01" passes and "Rec1.cfg" does not, and whether the
  // recording is on the card is not asked.
  if (!refusal && !IsRecordingName(entries.fileName)) refusal = kInvalidPlaybackFileText;
  if (refusal) {
    ShowAdapterError(refusal);
    return false;
  }
  std::uint32_t secondWord = 0, dayWord = 0;
  // start holds a value here, because an empty one would have set a refusal above.
  IrigTimeToBcd(start->day, start->hour, start->minute, start->second, 0, secondWord, dayWord);
  PostPlaybackControl(transmit ? kTxRawPlaybackMode : kRxRawPlaybackMode, secondWord, dayWord, AnsiText(entries.fileName), id);
  // True says that the command was posted, not that the adapter has begun to play.
  return true;
}

void PlaybackControlLogic::StopButtonClick() {
  // A stop has no start time and no recording, hence the zero words and the empty name.
  if (const int id = SelectedOrNone()) PostPlaybackControl(kStopPlaybackMode, 0, 0, "", id);
}

void PlaybackControlLogic::LiveModeButtonClick() {
  const int id = SelectedOrNone();
  if (id == 0) return;
  // Unlike Stop, the switch depends on the adapter's software, so the capability is checked before
  // anything is sent.
  if (!HasCapability(AdapterLink.StatusSnapshot(id), kCapabilitySwitchToLive)) {
    ShowAdapterError(kLiveModeNotSupportedText);
    return;
  }
  // Not acknowledged: the adapter's status shows what it does, and a failed send is in the run log.
  SendSwitchToLiveMode(id, commandPort_);
}

std::vector<std::string> PlaybackControlLogic::PlaybackFileDropDown() {
  std::vector<std::string> names;
  const int id = SelectedOrNone();
  if (id == 0) return names;
  // Lives until the method returns, so the link stays claimed while a box below is open, unlike in
  // the media format flow.
  const ExclusiveFtpStep exclusive;
  if (!exclusive) return names;
  WaitCursor cursor;
  const FtpStep listed = UpdateFormFtp().ListRecordings(AdapterLink.Address(id), names);
  // The hourglass goes before a box can open, as the operator has to answer it.
  cursor.Restore();
  // ListRecordings counts a card without recordings as success, so the empty list needs its own
  // warning.
  if (!listed) {
    ShowFailureBoxes(listed);
  } else if (names.empty()) {
    ShowAdapterWarning(kNoRecordingsText);
  }
  return names;
}

}  // namespace cvx
