// What the ASCB transmit configuration window does apart from its widgets: its controls and their
// settings, the adapter list and the enabled states, Live and Playback start and stop with their boxes, the
// NIC IDs of registries and the first IRIG time of a recording. Every box goes through the Dialogs service,
// caption "Corvexanth"; the window owns the transmissions through this class.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/adapter/KEST10Cmd.h"
#include "platform/Dialogs.h"
#include "transmit/AscbTxSettings.h"
#include "transmit/TransmitBus.h"
#include "transmit/windows/ASCBTxPlaybackThread.h"

namespace cvx {

inline constexpr std::string_view kAscbTxCaption = "Corvexanth";

// The file dialogs of the Change buttons.
FileDialogRequest PlaybackFileRequest();
FileDialogRequest RegistryFileRequest(int bus);
FileDialogRequest ConfigFileRequest(int bus);

// A typed IRIG start time: exactly four fields of decimal digits separated by ':', read as BCD, with the
// day 1..366, hours below 24, minutes and seconds below 60. The seek key day << 48 | hours << 40 |
// minutes << 32 | seconds << 24, or nothing.
std::optional<std::uint64_t> ParseTxIrigStart(std::string_view text);

// The time of the first frame the playback of the path would send, when it is a valid IRIG time.
std::optional<std::uint64_t> FirstTxPlaybackIrig(const std::string& path);

// The edit names a regular file that opens for reading.
bool FileCanBeOpened(const std::string& path);

// The host NIC ID of an ESCAPE registry file (the middle byte of header word 5, 1..63), or -1 after its
// error box.
std::int32_t ReadRegistryNicId(const std::string& path);

struct AscbTxAdapterItem {
  int id = 0;
  std::string text;  // "KestrelID: %3d   [%s]"
};

// Which controls are enabled (the list, the help buttons, Get First, Start and Exit always are).
struct AscbTxControlStates {
  bool modeButtons = true;
  // PBFileEdit and PBFileChangeButton.
  bool playbackFile = false;
  bool irigStart = false;
  // The Transmit Enable boxes, the four path edits with their Change buttons and WriteNicIdsCheckBox.
  bool liveSetup = true;
  // The NIC ID edits, their Extract buttons and group boxes.
  bool nicIds = true;
};

// The ports a transmission uses; tests move them.
struct AscbTxPorts {
  std::array<TransmitBusPorts, 2> bus{DefaultTransmitBusPorts(0), DefaultTransmitBusPorts(1)};
  std::uint16_t playback = kTxPlaybackPort;
  std::uint16_t command = kAdapterCommandPort;
};

enum class AscbTxMode { Idle, Live, Playback };

class AscbTxConfigLogic {
 public:
  // The controls as the stored settings leave them.
  explicit AscbTxConfigLogic(const AscbTxPorts& ports = {});
  // Ends what runs, without a box.
  ~AscbTxConfigLogic();
  AscbTxConfigLogic(const AscbTxConfigLogic&) = delete;
  AscbTxConfigLogic& operator=(const AscbTxConfigLogic&) = delete;

  // The window writes a control's new value here before it calls the control's handler.
  AscbTxControls& Controls() { return controls_; }
  const AscbTxControls& Controls() const { return controls_; }

  // Running: everything but the list, the buttons that only inform, Get First, Start and Exit disabled;
  // idle: the mode buttons and the checked mode's controls, the NIC ID controls only while
  // WriteNicIdsCheckBox is checked.
  AscbTxControlStates UpdateControlStates() const;
  // The live adapters with a known address, lowest id first; the window selects the first.
  const std::vector<AscbTxAdapterItem>& FillAdapterList();
  const std::vector<AscbTxAdapterItem>& AdapterItems() const { return adapters_; }

  AscbTxMode Mode() const { return mode_; }
  // "Start" while idle, else "Stop".
  std::string StartCaption() const;
  // Start with the adapter of the selected item (-1 for none), or Stop.
  void StartButtonClick(int selectedItem);
  // The end of a played recording, queued from its thread: acts only while that playback is the current
  // one. The listener hears of the change before the end box shows.
  void PlaybackFinished(std::uint64_t playback);
  void SetChangeListener(std::function<void()> listener) { listener_ = std::move(listener); }
  // Ends the playback and both buses (the main window's close); no box.
  void StopTransmission();

  const PddTransmitThread* BusThread(int bus) const { return buses_[static_cast<std::size_t>(bus)].get(); }
  const ASCBTxPlaybackThread* PlaybackThread() const { return playback_.get(); }
  // The number of the playback that runs (0 while none does).
  std::uint64_t CurrentPlayback() const { return currentPlayback_; }

  // Edits: each writes its value to its setting.
  void RegistryEditChange(int bus);
  void ConfigEditChange(int bus);
  void IrigStartEditChange();
  void PBFileEditEnter() { playbackFileEdited_ = false; }
  void PBFileEditChange();
  // After an edit: the first IRIG time of the new file, "001:00:00:00" when it has none; no box.
  void PBFileEditExit();
  // Live or Playback clicked: TxMode written.
  void ModeButtonClick();

  // The Change buttons: the dialog, and on OK its file into the edit.
  void RegistryChangeButtonClick(int bus);
  void ConfigChangeButtonClick(int bus);
  void PBFileChangeButtonClick();
  // "Extract From Reg": the registry's NIC ID as the bus's mask, after a warning when it belongs to the
  // other bus.
  void ExtractButtonClick(int bus);
  // Get First: the first IRIG time, or "Unable to extract IRIG time.".
  void ExtractIrigButtonClick();
  void LiveHelpBitBtnClick() const;
  void PBHelpBitBtnClick() const;
  void GetFirstBitBtnClick() const;

  // 0 with IrigStartEdit holding the playback file's first IRIG time, else -1.
  std::int32_t ExtractFirstIrigTime();

 private:
  void Start(int selectedItem);
  bool StartLive(int id);
  bool StartPlayback(int id, const std::string& address);
  void Stop(bool recordingEnded);
  void SetIrigStart(std::string text);
  void SetPlaybackFile(std::string path);

  AscbTxControls controls_;
  AscbTxPorts ports_;
  std::vector<AscbTxAdapterItem> adapters_;
  AscbTxMode mode_ = AscbTxMode::Idle;
  std::array<std::unique_ptr<PddTransmitThread>, 2> buses_;
  std::unique_ptr<ASCBTxPlaybackThread> playback_;
  std::uint64_t currentPlayback_ = 0;
  std::uint64_t lastPlayback_ = 0;
  bool playbackFileEdited_ = false;
  std::function<void()> listener_;
};

}  // namespace cvx
