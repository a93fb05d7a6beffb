// The windows that the main window's editing commands open: the channel-number editor and the file pick
// list, which install themselves when they are made, and the windows of other parts, whose hooks those
// parts fill at start. While a hook is empty its command does nothing and its menu item is disabled. (The
// query-results import is reached through WindowCommands of ui/MainFormAccess.h.)
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cvx {

// TChangeChannelNumberForm as "Change Channel" uses it.
class ChannelNumberPrompt {
 public:
  virtual ~ChannelNumberPrompt() = default;
  // Shown modally for the entry, its edit holding the entry's channel; the new channel once OK took a
  // number that overlaps no other entry, nothing when the dialog was closed otherwise.
  virtual std::optional<std::uint32_t> AskChannelNumber(std::int32_t entry, std::uint32_t channel) = 0;
};

// TSelectFileForm as its callers use it.
class FileListPrompt {
 public:
  virtual ~FileListPrompt() = default;
  virtual void SetTitle(const std::string& title) = 0;
  // Lists the folder's files whose names match the pattern; false when none does.
  virtual bool FillFileList(const std::string& folder, const std::string& pattern) = 0;
  // Shown modally; the path of the file chosen, nothing when the list was closed without a choice.
  virtual std::optional<std::string> ChooseFile() = 0;
};

struct MainWindowHookSet {
  ChannelNumberPrompt* channelNumber = nullptr;
  FileListPrompt* selectFile = nullptr;

  // "ARINC-429" double-clicked in the data-source tree: TAddARINC429Parameter, modally.
  void (*showAddArinc429Parameter)() = nullptr;
  // "ANALOG INPUT" double-clicked: TAddAnalogForm, modally.
  void (*showAddAnalogForm)() = nullptr;
  // The grid's "Inspect": TInspector::InspectorGadget, for the entry of SelectedGridRow.
  void (*inspectorGadget)() = nullptr;
  // The tree's "Search ...": TAscbSearchForm1, modeless.
  void (*showAscbSearchForm)() = nullptr;
};

// Set on the user-interface thread and read there.
extern MainWindowHookSet MainWindowHooks;

}  // namespace cvx
