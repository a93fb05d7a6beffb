// What the "Kestrel-10 Update Form" does, apart from its widgets: the ten slots and their "Change"
// dialogs, the update (every checked file put onto the selected adapter in transfer order, then its reset),
// the update sets of the "Set" menu, and the retrieval of the adapter's system configuration. Qt-free;
// user-interface thread.
#pragma once

#include <cstdint>

#include "rxsetup/KestrelFtp.h"
#include "rxsetup/SavedSetsPrompt.h"
#include "rxsetup/UpdateSetRegistry.h"

namespace cvx {

inline constexpr const char* kNoFilesSelectedText = "No files selected to update.";
inline constexpr const char* kFilesTransferredText = "Files transferred successfully.";

// The window while an update runs: its buttons give way to the progress bar, which counts the files.
class UpdateFormView {
 public:
  virtual ~UpdateFormView() = default;
  // OK, Cancel and Clear hidden; the bar shown from 0 to count, at position.
  virtual void BeginTransfer(int count, int position) = 0;
  // The bar at position, repainted at once.
  virtual void ShowProgress(int position) = 0;
  // The buttons back, the bar hidden.
  virtual void EndTransfer() = 0;
  virtual void CloseForm() = 0;
};

class Kest10UpdateLogic {
 public:
  explicit Kest10UpdateLogic(SavedSetsPrompt& savedSets) : savedSets_(savedSets) {}

  SlotEntries& Slots() { return slots_; }
  const SlotEntries& Slots() const { return slots_; }
  SlotEntry& Slot(UpdateSlot slot) { return slots_[static_cast<std::size_t>(slot)]; }
  // "Skip KS10 Reset after Update"; an update that skips the reset clears it.
  bool SkipReset = false;

  // FormShow and Clear: every path empty, every box unchecked.
  void ClearSlots() { slots_ = {}; }
  // The slot's "Change": a chosen file becomes its path and checks its box; a cancel changes nothing.
  void ChangeSlotFile(UpdateSlot slot);
  // True for a slot whose path names a regular file that an upload sends; else false after its box
  // ("System Configuration File Not Found.", or "... File is larger than 64 MiB.").
  bool SlotFileExists(UpdateSlot slot) const;

  // OK: the slots saved as the set "Last", whatever follows; the adapter and the checked files checked
  // before anything is sent; the files put in transfer order, the first failure ending the update
  // without a reset; then the reset (unless skipped) and the box that says what was done.
  void OkButtonClick(UpdateFormView& view);

  // The "Set" menu.
  void SaveSet1Click();
  void UpdateSet1Click();
  void LoadSet1Click();
  void LoadLastSet1Click();
  void DeleteSet1Click();
  void ClearAllSets1Click();

  // "Get Sys Config": the adapter's "system.cfg" into a file the operator picks, which is offered for
  // editing. 0, or -1 when cancelled or failed.
  int GetSystemConfigFile(std::uint32_t address);

 private:
  // The chosen set's name, after the list dialog under the caption; nothing when none was chosen.
  std::optional<std::string> ChooseSavedSet(const std::string& caption);
  // Puts every checked file in transfer order, the bar stepping after each, up to the first failure;
  // programming tells whether a file of the programming sequence went.
  FtpStep SendCheckedFiles(UpdateFormView& view, int count, bool& programming);

  SavedSetsPrompt& savedSets_;
  SlotEntries slots_{};
};

}  // namespace cvx
