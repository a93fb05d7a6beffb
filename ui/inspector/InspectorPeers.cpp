/*
 * Holds the hooks and keep flag that the inspectors share, and turns the operator's reply to the
 * delete question into a close answer.
 */
#include "ui/inspector/InspectorPeers.h"

#include "platform/Dialogs.h"

namespace cvx {

InspectorPeerSet InspectorPeers;
int KeepInspectedParameter = 1;

InspectorCloseAnswer AskToDeleteInspectedParameter() {
  if (KeepInspectedParameter != 0) return InspectorCloseAnswer::Close;
  switch (AppDialogs().MessageBox("Are you Certain you wish to Delete this Parameter from the Channel MAP?", "Warning",
                                  DialogButtons::YesNoCancel, DialogIcon::Warning)) {
    case DialogResult::Yes: return InspectorCloseAnswer::CloseAndDelete;
    case DialogResult::No: return InspectorCloseAnswer::Close;
    // Any reply but Yes or No keeps the window open and the entry in place.
    default: return InspectorCloseAnswer::Stay;
  }
}

}  // namespace cvx
