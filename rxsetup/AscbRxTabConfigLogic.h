// What the "ASCB Rx Tab Configuration Form" does, apart from its widgets: the saved hardware sets of
// "AscbRxTabSettings.log" loaded into its edits, saved as a new set, updated and deleted, the file and
// database choices, and the configurations of the set's database listed through the receive set-up.
// Qt-free; user-interface thread.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/Dialogs.h"
#include "rxsetup/ConfigBusReaderCore.h"
#include "rxsetup/HardwareSets.h"
#include "rxsetup/SavedSetsPrompt.h"

namespace cvx {

// What the form's controls hold: the fourteen edits by SetField, and ConfigComboBox.
struct AscbRxTabConfigControls {
  std::array<std::string, kSetFieldCount> edits;
  std::vector<std::string> configurations;
  int configurationIndex = -1;
  std::string configurationText;

  std::string& Edit(SetField field) { return edits[static_cast<std::size_t>(field)]; }
};

// The "Change" buttons of the files, each with its edit and its open dialog.
struct SetFileButton {
  const char* button;
  SetField field;
  FileDialogRequest dialog;
};
extern const std::vector<SetFileButton> kSetFileButtons;
extern const FileDialogRequest kSetDatabaseDialog;

inline constexpr const char* kSetListCaption = "Saved Sets";
inline constexpr const char* kRestartNote = " Corvexanth must be restarted for changes to take effect.";

class AscbRxTabConfigLogic {
 public:
  // The sets read from the file at once.
  AscbRxTabConfigLogic(ConfigBusReaderCore& receive, SavedSetsPrompt& sets, std::string path);

  AscbRxTabConfigControls& Controls() { return controls_; }
  const HardwareSetTable& Table() const { return table_; }

  // The file into the table (what the list offers).
  void ReadHardwareSets();
  // The table into the file; -1 after "Error opening settings file.", the table keeping the change.
  int WriteHardwareSets();
  // The edits, trimmed (and shown so), into set index under name. A text too long for its field refuses
  // with a box naming it, the set unchanged.
  bool StoreFormToSet(int index, const std::string& name);

  void LoadSetButtonClick();
  void SaveSetButtonClick();
  void UpdateSetButtonClick();
  void DeleteSetButtonClick();
  // The configurations of the database in EscapeDbEdit into ConfigComboBox ("Database does not exist."
  // when it is not there).
  void ListDatabaseConfigurations();
  void EscDbButtonClick();
  void FileButtonClick(const SetFileButton& button);
  void ConfigComboBoxDropDown();
  void FormShow();
  // After a listing, the receive set-up, the data-source tree and the settings' configuration show the
  // settings' database again.
  void FormClose();

 private:
  // The set chosen from the list after the file was read again, or nothing.
  std::optional<int> ChooseSet();
  void ListConfigurationsOf(const std::string& database);
  void ShowSet(const HardwareSetRecord& record);
  void Told(const char* text);

  ConfigBusReaderCore& receive_;
  SavedSetsPrompt& sets_;
  std::string path_;
  HardwareSetTable table_;
  AscbRxTabConfigControls controls_;
  bool configurationsListed_ = false;
  // The settings' configuration while the receive set-up shows a set's database.
  std::optional<std::int32_t> settingsConfiguration_;
  std::string lastFolder_;
};

}  // namespace cvx
