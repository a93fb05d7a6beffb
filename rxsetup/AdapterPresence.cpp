#include "rxsetup/AdapterPresence.h"

#include "platform/Dialogs.h"

namespace cvx {

bool HasCapability(const AdapterStatusRecord& status, std::uint8_t capability) {
  return status.SoftwareLevel >= 6 && (status.CapabilityBits & capability) != 0;
}

bool MediaIsCompactFlash(const AdapterStatusRecord& status) { return (status.BusMediaFlags & kMediaIsCompactFlash) != 0; }

int AdapterForCommand(const char* goneText) {
  const int id = AdapterLink.SelectedAdapterId.load();
  if (!IsAdapterId(id)) {
    ShowAdapterError(kNoAdapterText);
    return 0;
  }
  if (goneText && !AdapterLink.IsLive(id)) {
    ShowAdapterError(goneText);
    return 0;
  }
  return id;
}

void ShowAdapterError(const char* text) { ShowError(text, kAdapterBoxCaption); }

void ShowAdapterInformation(const char* text) {
  AppDialogs().MessageBox(text, kAdapterBoxCaption, DialogButtons::Ok, DialogIcon::Information);
}

bool AskAdapterQuestion(const char* text) {
  return AppDialogs().MessageBox(text, kAdapterBoxCaption, DialogButtons::YesNo, DialogIcon::Question) ==
         DialogResult::Yes;
}

void ShowAdapterWarning(const char* text) {
  AppDialogs().MessageBox(text, kAdapterBoxCaption, DialogButtons::Ok, DialogIcon::Warning);
}

}  // namespace cvx
