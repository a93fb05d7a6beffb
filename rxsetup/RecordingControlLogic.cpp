#include "rxsetup/RecordingControlLogic.h"

#include "engine/adapter/AdapterTables.h"
#include "engine/adapter/KEST10Cmd.h"
#include "platform/Dialogs.h"
#include "rxsetup/AdapterPresence.h"

namespace cvx {

namespace {

constexpr std::uint32_t kStart = 1;
constexpr std::uint32_t kStop = 2;
constexpr std::uint32_t kAscbRaw = 1;
constexpr std::uint32_t kAscbDecoded = 2;
constexpr std::uint32_t kAllLabels = 0;

constexpr const char* kDecodedAbcText = "Decoded recording is not available for ASCB-C.";
constexpr const char* kNoA717RecordingText =
    "ARINC-717 recording not available for connected Kestrel-10. Please contact NVB.";
constexpr const char* kNothingSelectedText = "Nothing selected to record.";
constexpr const char* kNoMultiStreamText =
    "The Kestrel-10 currently selected does not support multi-stream recording. If this functionality is "
    "desired, please contact NVB for a software update, otherwise close this window and re-click the Recording "
    "Control button to open the old Recording Control window for single-stream recording.";
constexpr const char* kRecordingHelpText =
    "This form controls recording of data from the ASCB, ARINC-429, and/or ARINC-717 busses to the Kestrel-10's "
    "selected removable media card (microSD or optional CompactFlash).  Which media card type to record to must "
    "be specified in the Kestrel-10's system configuration file or it will default to microSD.  See the "
    "Kestrel-10 User's Manual for the recommended cards to use for recording.\n\nNote that recording can also be "
    "enabled automatically at power-up in the Kestrel-10's system configuration file, allowing the Kestrel-10 to "
    "be used in a stand-alone configuration.";
constexpr const char* kRecordTypeHelpText =
    "Raw ASCB recording records the entire ASCB bus to the Kestrel-10's selected media card.  Decoded ASCB "
    "recording records only the parameters specified in the Kestrel-10's ZEB Configuration file.  It is "
    "recommended to use the Raw ASCB recording because Corvexanth can then be used to extract any desired "
    "individual parameters at a later time.";

CommandStep Paused(std::function<void()> arm) { return {std::move(arm), kCommandStepWait}; }

// The label to send, or nothing after the box that names the text.
std::optional<std::uint32_t> LabelOrReport(const SingleStreamChoices& choices) {
  if (choices.allLabels) return kAllLabels;
  const std::optional<std::uint32_t> label = A429LabelNumber(choices.label);
  if (!label) ShowAdapterError(("'" + choices.label + "' is not a valid integer value.").c_str());
  return label;
}

// The stops of an adapter without multi-stream recording, each alone on the wire in this order.
void AddSingleStops(CommandSteps& steps, int id) {
  steps.push_back(Paused([id] { PostA717RecordControl(kStop, id); }));
  steps.push_back(Paused([id] { PostAscbRecordControl(kStop, 0, id); }));
}

CommandSteps A429Start(const SingleStreamChoices& choices, int id) {
  const std::optional<std::uint32_t> label = LabelOrReport(choices);
  if (!label) return {};
  const std::uint32_t channel = static_cast<std::uint32_t>(choices.channel);
  const std::uint32_t flags = A429SpeedFlags(choices.speed);
  return {Paused([=] { PostA429RxControl(channel, flags, 0, id); }),
          Paused([=] { PostA429RecordControl(kStart, channel, *label, id); })};
}

}  // namespace

SingleStreamControlStates SingleStreamStates(const SingleStreamChoices& choices) {
  const bool a429 = choices.item == SingleStreamItem::A429;
  return {a429, a429 && !choices.allLabels};
}

std::uint32_t A429SpeedFlags(A429Speed speed) {
  switch (speed) {
    case A429Speed::Keep: return 1;
    case A429Speed::High: return 7;
    case A429Speed::Low: return 11;
  }
  return 1;
}

std::optional<std::uint32_t> A429LabelNumber(const std::string& text) {
  if (text.empty() || text.size() > 3) return std::nullopt;
  std::uint32_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '7') return std::nullopt;
    number = number * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return number;
}

CommandSteps SingleStreamStart(const SingleStreamChoices& choices) {
  const int id = AdapterForCommand(kAdapterNoLongerActiveText);
  if (id == 0) return {};
  const AdapterStatusRecord status = AdapterLink.StatusSnapshot(id);
  switch (choices.item) {
    case SingleStreamItem::A429: return A429Start(choices, id);
    case SingleStreamItem::AscbRaw: return {Paused([id] { PostAscbRecordControl(kStart, kAscbRaw, id); })};
    case SingleStreamItem::AscbDecoded:
      if (status.ModeFlags & kModeAbcAdapter) {
        ShowAdapterError(kDecodedAbcText);
        return {};
      }
      return {Paused([id] { PostAscbRecordControl(kStart, kAscbDecoded, id); })};
    case SingleStreamItem::A717:
      // Software before level 6 records ARINC-717 without saying so in a capability bit.
      if (status.SoftwareLevel < 6 || (status.CapabilityBits & kCapabilityA717Recording)) {
        return {Paused([id] { PostA717RecordControl(kStart, id); })};
      }
      ShowAdapterError(kNoA717RecordingText);
      return {};
  }
  return {};
}

CommandSteps SingleStreamStop(const SingleStreamChoices& choices) {
  const int id = AdapterForCommand(kAdapterNoLongerConnectedText);
  if (id == 0) return {};
  CommandSteps steps;
  if (const std::optional<std::uint32_t> label = LabelOrReport(choices)) {
    const std::uint32_t channel = static_cast<std::uint32_t>(choices.channel);
    steps.push_back(Paused([=] { PostA429RecordControl(kStop, channel, *label, id); }));
  }
  AddSingleStops(steps, id);
  return steps;
}

std::uint32_t MultiStreamMask(const MultiStreamChoices& choices) {
  std::uint32_t mask = 0;
  if (choices.ascb) mask |= choices.decoded ? 0x2 : 0x1;
  if (choices.a429) mask |= 0x4;
  if (choices.a717) mask |= 0x8;
  return mask;
}

CommandSteps MultiStreamStart(const MultiStreamChoices& choices) {
  const int id = AdapterForCommand(kAdapterNoLongerActiveText);
  if (id == 0) return {};
  if (!choices.ascb && !choices.a429 && !choices.a717) {
    ShowAdapterError(kNothingSelectedText);
    return {};
  }
  if (!HasCapability(AdapterLink.StatusSnapshot(id), kCapabilityMultiStream)) {
    ShowAdapterError(kNoMultiStreamText);
    return {};
  }
  const std::uint32_t mask = MultiStreamMask(choices);
  return {{[=] { PostMultiRecordControl(kStart, mask, id); }, std::chrono::milliseconds(0)}};
}

CommandSteps MultiStreamStop() {
  const int id = AdapterForCommand(kAdapterNoLongerConnectedText);
  if (id == 0) return {};
  if (HasCapability(AdapterLink.StatusSnapshot(id), kCapabilityMultiStream)) {
    return {{[id] { PostMultiRecordControl(kStop, 0, id); }, std::chrono::milliseconds(0)}};
  }
  CommandSteps steps{Paused([id] { PostA429RecordControl(kStop, 0, kAllLabels, id); })};
  AddSingleStops(steps, id);
  return steps;
}

void ShowRecordingHelp() { ShowAdapterInformation(kRecordingHelpText); }

void ShowRecordTypeHelp() { ShowAdapterInformation(kRecordTypeHelpText); }

void ExceedClearClick() {
  if (const int id = AdapterForCommand(nullptr)) PostExceedClear(id);
}

}  // namespace cvx
