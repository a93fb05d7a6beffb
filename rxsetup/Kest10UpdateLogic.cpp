#include "rxsetup/Kest10UpdateLogic.h"

#include <algorithm>
#include <optional>

#include "engine/TextUtil.h"
#include "platform/Dialogs.h"
#include "platform/RegularFile.h"
#include "platform/ftp/FtpSession.h"
#include "rxsetup/AdapterPresence.h"
#include "rxsetup/KestrelFtp.h"
#include "ui/ExclusiveFtpStep.h"
#include "ui/MainFormAccess.h"
#include "ui/WaitCursor.h"

namespace cvx {

namespace {

constexpr const char* kResetIssuedText = "\r\n\nReset issued to the Kestrel-10";
constexpr const char* kProgrammingText = " to initiate programming sequence.";
constexpr const char* kDefaultSetName = "DefaultSet";
constexpr const char* kNoSetsText = "No Sets Available to Update";
constexpr const char* kSystemConfigName = "system.cfg";
constexpr const char* kOpenForEditingText =
    "System configuration file retrieved successfully. Open for editing?\r\n\nNote: Use 'KS10 Update' to put the "
    "file back onto the Kestrel-10 once editing is complete.";

}  // namespace

void Kest10UpdateLogic::ChangeSlotFile(UpdateSlot slot) {
  const UpdateFileSlot& info = SlotInfo(slot);
  FileDialogRequest request;
  request.title = info.dialogTitle;
  request.fileName = info.initialFileName;
  request.filter = info.filter;
  request.filterIndex = 1;
  request.defaultExtension = info.defaultExtension;
  const std::optional<std::string> chosen = AppDialogs().OpenFile(request);
  if (!chosen) return;
  Slot(slot) = {*chosen, true};
}

bool Kest10UpdateLogic::SlotFileExists(UpdateSlot slot) const {
  const std::string& path = slots_[static_cast<std::size_t>(slot)].path;
  int error = 0;
  if (!path.empty() && FileHandle(OpenRegularFileStream(path, error, kMaxUploadBytes))) return true;
  const std::string file = std::string(SlotInfo(slot).messageName) + " File";
  // Checked here rather than by the upload, so that no file of the update goes before the refusal.
  const std::string refusal = error == kFileTooLarge ? file + " is " + OpenErrorText(error, kMaxUploadBytes) + "."
                                                     : file + " Not Found.";
  ShowAdapterError(refusal.c_str());
  return false;
}

void Kest10UpdateLogic::OkButtonClick(UpdateFormView& view) {
  SaveSetToRegistry(AppRegistry(), kLastSetName, slots_);
  if (AdapterForCommand(kAdapterNoLongerActiveText) == 0) return;
  int count = 0;
  for (const UpdateFileSlot& info : kUpdateFileSlots) {
    if (!Slot(info.slot).update) continue;
    if (!SlotFileExists(info.slot)) return;
    ++count;
  }
  if (count == 0) {
    ShowAdapterError(kNoFilesSelectedText);
    return;
  }
  std::optional<ExclusiveFtpStep> exclusive(std::in_place, "the KS10 Update FTP transfer");
  if (!*exclusive) return;
  view.BeginTransfer(count, 1);
  WaitCursor cursor;
  bool programming = false;
  const FtpStep sent = SendCheckedFiles(view, count, programming);
  const FtpStep reset = !sent || SkipReset ? FtpStep{} : UpdateFormFtp().ResetKestrel();
  exclusive.reset();
  if (!sent) {
    cursor.Restore();
    ShowFailureBoxes(sent);
    view.EndTransfer();
    return;
  }
  view.ShowProgress(count);
  std::string done = kFilesTransferredText;
  if (SkipReset) {
    SkipReset = false;
  } else if (!reset) {
    cursor.Restore();
    ShowFailureBoxes(reset);
    view.EndTransfer();
    return;
  } else {
    done += std::string(kResetIssuedText) + (programming ? kProgrammingText : ".");
  }
  view.EndTransfer();
  view.CloseForm();
  cursor.Restore();
  ShowAdapterInformation(done.c_str());
}

FtpStep Kest10UpdateLogic::SendCheckedFiles(UpdateFormView& view, int count, bool& programming) {
  int position = 1;
  for (const UpdateFileSlot& info : kUpdateFileSlots) {
    if (!Slot(info.slot).update) continue;
    const FtpStep put = UpdateFormFtp().PutFile(Slot(info.slot).path, info.remoteName,
                                                std::string("Error transferring ") + info.messageName + " File");
    if (!put) return put;
    programming = programming || info.programming;
    view.ShowProgress(std::min(++position, count));
  }
  return {};
}

std::optional<std::string> Kest10UpdateLogic::ChooseSavedSet(const std::string& caption) {
  const std::vector<std::string> names = ReadSetList(AppRegistry());
  if (names.empty()) ShowAdapterWarning(kNoSetsText);
  const int chosen = savedSets_.ChooseSet(caption, names);
  if (chosen < 0 || chosen >= static_cast<int>(names.size())) return std::nullopt;
  return names[static_cast<std::size_t>(chosen)];
}

void Kest10UpdateLogic::SaveSet1Click() {
  RegistryStore& store = AppRegistry();
  std::string name = kDefaultSetName;
  for (;;) {
    if (!AppDialogs().InputQuery("Enter the Set Name", "Set Name:", name)) return;
    name = std::string(TrimmedText(name));
    const std::optional<std::string> refusal = SetNameRefusal(name);
    if (!refusal) break;
    ShowAdapterError(refusal->c_str());
    name = kDefaultSetName;
  }
  std::vector<std::string> names = ReadSetList(store);
  const bool listed = std::ranges::find(names, name) != names.end();
  if (!listed && names.size() >= kMaxUpdateSets) {
    ShowAdapterError(("At most " + std::to_string(kMaxUpdateSets) + " sets are kept: delete one first.").c_str());
    return;
  }
  bool saved = true;
  if (!listed) {
    names.push_back(name);
    saved = WriteSetList(store, names);
  }
  if (saved && SaveSetToRegistry(store, name, slots_)) {
    ShowAdapterInformation("Set Saved Successfully");
  } else {
    ShowAdapterError("Error saving set.");
  }
}

void Kest10UpdateLogic::UpdateSet1Click() {
  if (const auto name = ChooseSavedSet("Select Set To Update")) {
    if (!SaveSetToRegistry(AppRegistry(), *name, slots_)) ShowAdapterError("Error saving set.");
  }
}

void Kest10UpdateLogic::LoadSet1Click() {
  if (const auto name = ChooseSavedSet("Select Set To Load")) LoadSetFromRegistry(AppRegistry(), *name, slots_);
}

void Kest10UpdateLogic::LoadLastSet1Click() { LoadSetFromRegistry(AppRegistry(), kLastSetName, slots_); }

void Kest10UpdateLogic::DeleteSet1Click() {
  const auto name = ChooseSavedSet("Select Set To Delete");
  if (!name) return;
  RegistryStore& store = AppRegistry();
  std::vector<std::string> names = ReadSetList(store);
  const std::size_t listed = std::erase(names, *name);
  if (listed > 0 && WriteSetList(store, names) && DeleteSetFromRegistry(store, *name)) {
    ShowAdapterInformation("Set Deleted Successfully");
  } else {
    ShowAdapterError("Error deleting set.");
  }
}

void Kest10UpdateLogic::ClearAllSets1Click() {
  if (!AskAdapterQuestion("Are you sure want to delete all sets?")) return;
  RegistryStore& store = AppRegistry();
  const std::vector<std::string> names = ReadSetList(store);
  bool deleted = true;
  for (const std::string& name : names) deleted = DeleteSetFromRegistry(store, name) && deleted;
  if (!names.empty()) deleted = store.DeleteValue(kUpdateKey, kSetListValue) && deleted;
  if (deleted) {
    ShowAdapterInformation("Sets Deleted Successfully");
  } else {
    ShowAdapterError("Error deleting set.");
  }
}

int Kest10UpdateLogic::GetSystemConfigFile(std::uint32_t address) {
  FileDialogRequest request;
  request.title = "Select Path to Save Kestrel-10 System Configuration File";
  request.defaultExtension = "*.cfg";
  request.filter = "System Configuration Files|*.cfg|All Files|*";
  request.fileName = kSystemConfigName;
  const std::optional<std::string> path = AppDialogs().SaveFile(request);
  if (!path) return -1;
  FtpStep got;
  {
    const ExclusiveFtpStep exclusive("the KS10 system configuration download");
    if (!exclusive) return -1;
    got = UpdateFormFtp().GetFile(address, kSystemConfigName, *path, "Error retrieving system configuration file.");
  }
  if (!got) {
    ShowFailureBoxes(got);
    return -1;
  }
  if (AskAdapterQuestion(kOpenForEditingText) && WindowCommands.openFileInNotepad) WindowCommands.openFileInNotepad(*path);
  return 0;
}

}  // namespace cvx
