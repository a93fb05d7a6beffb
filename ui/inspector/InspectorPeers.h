// The inspector windows that the grid's "Inspect" opens beside the ASCB-D inspector, which the ARINC-429
// and analog windows install when they are made, and what all three inspectors share: the keep flag and
// the question their close asks after "Delete This Parameter". Qt-free; user-interface thread.
#pragma once

#include <cstdint>

namespace cvx {

struct InspectorPeerSet {
  // TARINC429InteractiveForm, modeless, for the channel-map entry (source kind 100..199) on
  // SelectedGridRow. Absent: Inspect on such a row opens nothing.
  void (*showArinc429Interactive)(std::int32_t entry) = nullptr;
  // TAnalogInspectorForm, modeless, for the entry (source kind 200..299) on SelectedGridRow. Absent: the
  // same.
  void (*showAnalogInspector)(std::int32_t entry) = nullptr;
};

extern InspectorPeerSet InspectorPeers;

// 1: an inspector closes normally; 0: its "Delete This Parameter" asked for the close, which then asks
// whether to delete the entry. Initially 1.
extern int KeepInspectedParameter;

enum class InspectorCloseAnswer {
  Stay,            // Cancel: the window stays open
  Close,           // the window closes, the entry stays
  CloseAndDelete,  // Yes: the window closes and its entry is deleted
};

// FormCloseQuery of the three inspectors: Close while KeepInspectedParameter is not 0, else the answer to
// "Are you Certain you wish to Delete this Parameter from the Channel MAP?" (caption "Warning", warning
// icon, Yes/No/Cancel). Asks with no mutex held; the caller takes it for the delete afterwards.
InspectorCloseAnswer AskToDeleteInspectedParameter();

}  // namespace cvx
