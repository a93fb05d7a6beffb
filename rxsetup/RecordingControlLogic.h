// What the recording windows and the performance monitor do, apart from their widgets: the checks before
// a start or a stop, the command steps each one arms, and the texts they show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "rxsetup/CommandSequence.h"

namespace cvx {

// The single-stream window's Record Select items, in their order.
enum class SingleStreamItem : int { A429 = 0, AscbRaw = 1, AscbDecoded = 2, A717 = 3 };
// The A429 Speed items.
enum class A429Speed : int { Keep = 0, High = 1, Low = 2 };

struct SingleStreamChoices {
  SingleStreamItem item = SingleStreamItem::AscbRaw;
  int channel = 0;  // 0..3
  A429Speed speed = A429Speed::Keep;
  std::string label = "001";
  bool allLabels = false;
};

// Which of the single-stream window's ARINC-429 controls are enabled for the choices.
struct SingleStreamControlStates {
  bool a429Controls = false;  // A429 Channel, A429 Speed, "Rec All Labels"
  bool labelEdit = false;     // the label edit and "(Octal)"
};
SingleStreamControlStates SingleStreamStates(const SingleStreamChoices& choices);

// The A429RxControl speed flags of the A429 Speed item.
std::uint32_t A429SpeedFlags(A429Speed speed);

// The label number the text stands for: one to three digits 0-7, sent as the decimal number they read
// ("377" is 377); nothing for any other text.
std::optional<std::uint32_t> A429LabelNumber(const std::string& text);

// Each checks first and, when it refuses, shows why and returns no steps; a returned list is armed step
// by step with its pauses.
CommandSteps SingleStreamStart(const SingleStreamChoices& choices);
// A label text that is no number is reported and only the ARINC-429 stop is left out.
CommandSteps SingleStreamStop(const SingleStreamChoices& choices);

struct MultiStreamChoices {
  bool ascb = true;
  bool a429 = true;
  bool a717 = true;
  bool decoded = false;  // "ASCB Record Type": Raw or Decoded
};

// The MultiRecordControl stream mask: 1 raw or 2 decoded ASCB, 0x4 ARINC-429, 0x8 ARINC-717.
std::uint32_t MultiStreamMask(const MultiStreamChoices& choices);
CommandSteps MultiStreamStart(const MultiStreamChoices& choices);
// One MultiRecordControl stop for an adapter that records several streams, else the three single stops.
CommandSteps MultiStreamStop();

// The help boxes of the multi-stream window.
void ShowRecordingHelp();
void ShowRecordTypeHelp();

// The performance monitor's Clear: arms ExceedClear for the selected adapter.
void ExceedClearClick();

}  // namespace cvx
