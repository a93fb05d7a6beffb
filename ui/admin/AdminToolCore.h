// The administration tool's logic without Qt: its tree of nodes and panels, the settings its controls
// show and edit, the checks of its typed fields, and what Apply, Exit and the boxes that act at once do.
// TAdministrataionForm (ui/admin/AdministrataionForm.h) binds it to the controls. User-interface thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ui/admin/AdminFileList.h"

namespace cvx {

// The right-hand panels, one shown at a time.
enum class AdminPanel { Blank, FileSettings, CsvFields, CsvOptions, ViewSetting, Status, Command, MiscSettings };
inline constexpr int kAdminPanelCount = 8;

enum class AdminFolder { None, Config, Recordings, Output };

struct AdminNode {
  const char* text;
  // The node it hangs under, null for a top node.
  const char* parent;
  AdminPanel panel;
  // What a file node lists.
  AdminFolder folder;
  const char* pattern;
};
// In tree order.
extern const std::span<const AdminNode> kAdminNodes;

// The folder's path in the base folder, ending in '/'; empty for None.
std::string AdminFolderPath(AdminFolder folder);

// A check box and the bit of the settings field it stands for.
struct AdminCheckBox {
  const char* name;
  const char* caption;
  std::uint32_t bit;
};
// CsvFieldMask ("CSV File Fields"), MapCsvFieldMask ("CSV MapFile Fields"), DisplayColumnFlags ("Select
// Display Columns"; the first, cbDispParamName, is disabled and keeps the stored bit), and the MiscFlags
// boxes whose captions are their label texts.
extern const std::span<const AdminCheckBox> kCsvFieldBoxes;
extern const std::span<const AdminCheckBox> kMapCsvFieldBoxes;
extern const std::span<const AdminCheckBox> kDisplayColumnBoxes;
extern const std::span<const AdminCheckBox> kMiscBoxes;

// A radio group: its items are the values 0, 1, ... of its settings field.
struct AdminRadioGroup {
  const char* name;
  const char* title;
  std::span<const char* const> items;
};
extern const AdminRadioGroup kNameFormatRadio;
extern const AdminRadioGroup kStatusFormatRadio;
extern const AdminRadioGroup kIntegerFormatRadio;

// What the controls hold: check boxes as the bits of their fields, radio groups as their item index,
// edits as typed.
struct AdminControls {
  std::uint32_t csvFields = 0;
  std::uint32_t mapCsvFields = 0;
  bool csvAtAscbRate = false;
  std::uint32_t displayColumns = 0;
  int nameDisplayFormat = 0;
  int statusDisplayFormat = 0;
  int integerDisplayFormat = 0;
  // The four misc boxes and MapChannelToRowNumCheckBox, as MiscFlags bits.
  std::uint32_t miscFlags = 0;
  bool saveWindowSize = false;
  std::string commandPort;
  std::string statusAddress;
  std::string statusPort;
  std::string statusPeriod;
};

// The captions of the edits, which the checks' messages name.
inline constexpr const char* kCommandPortCaption = "Incoming UDP Port";
inline constexpr const char* kStatusAddressCaption = "Destination IP Address";
inline constexpr const char* kStatusPortCaption = "Destination UDP Port";
inline constexpr const char* kStatusPeriodCaption = "Output Rate (msec)";

// The edits' values once every one is valid.
struct AdminTypedFields {
  std::uint32_t commandPort = 0;
  std::string statusAddress;
  std::uint32_t statusPort = 0;
  std::uint32_t statusPeriodMs = 0;
};
struct AdminFieldCheck {
  std::optional<AdminTypedFields> fields;
  // Names the first bad field and why, when fields is empty.
  std::string error;
};
// Ports are whole numbers 1..65535 (the command port none the system binds for itself), the period a
// whole number of milliseconds from 0 up, the address a dotted IPv4 address that reaches one receiver.
// Blanks around a text are ignored.
AdminFieldCheck CheckAdminFields(const AdminControls& controls);

// What the tool asks of the main window.
class AdminMainWindow {
 public:
  // The grid shows again what its rows and the settings' columns hold.
  virtual void ShowChannelGrid() = 0;
  virtual void SetChannelGridColumnWidths() = 0;
  // The thread re-created from the settings (none for a status period of 0).
  virtual void RestartCommandPortThread() = 0;
  virtual void RestartStatusSendThread() = 0;
  // The main window's save-size flag, which it writes to the settings store when it closes.
  virtual bool SaveWindowSizeEnabled() const = 0;
  virtual void SetSaveWindowSizeEnabled(bool enabled) = 0;
  // Normal state (not maximized), 1280 x 600.
  virtual void ResetWindowSize() = 0;

 protected:
  ~AdminMainWindow() = default;
};

class AdminToolCore {
 public:
  explicit AdminToolCore(AdminMainWindow& main) : main_(main) {}

  // The settings into every control but the edits and the window-size box; remembers the name mode,
  // column count and column flags, against which Apply tells whether the grid must be built again.
  void LoadSettingsToControls(AdminControls& controls);
  // The edits ("%i" for the numbers) and the window-size box.
  void FormShow(AdminControls& controls) const;

  // The panel a click on the node of that text (without regard to case) shows, nothing for another
  // text. The file list is emptied; a file node lists its folder; "CSV File Fields" loads the controls
  // from the settings again, dropping edits of the other pages that were not applied.
  std::optional<AdminPanel> AdminTreeViewClick(std::string_view nodeText, AdminControls& controls);

  // The CSV page's Apply: both masks from their boxes and the CSV-rate byte; nothing is saved. A
  // running capture keeps the mask it started with.
  void csvFieldsApplyBtnClick(const AdminControls& controls);
  // The bottom Apply. A bad field gets an error box naming it and nothing is applied or saved. Else,
  // under "MappedParametersMutex", the display settings are taken and the grid is built again when the
  // name mode, the column count or the shown columns changed; the command port and the status sender
  // are re-created when their settings changed, once the lock is released; then the column widths are
  // set and the settings saved (a failed save is told by SaveLastSettings, the settings stay in use).
  // True when applied.
  bool AdminViewApplyBtnClick(const AdminControls& controls);
  // Exit: the CSV page's Apply and the bottom one as one, so a refusal leaves both pages unapplied; true
  // when the tool may close.
  bool AdminToolCloseBtnClick(const AdminControls& controls);

  // A misc box: its MiscFlags bit at once, saved by the next Apply or Exit.
  void MiscBoxClick(std::uint32_t bit, bool checked);
  // "Insert Blank Rows for Unoccupied Channels": bit 0x400 at once and the grid built again, with the
  // hourglass, under the lock (5,000 ms). When the lock is not had the bit stays as it was, the operator
  // is told, and the result is false.
  bool MapChannelToRowNumCheckBoxClick(bool checked);
  void SaveWindowSizeCheckBoxClick(bool checked) { main_.SetSaveWindowSizeEnabled(checked); }
  void ResetSizeToDefButtonClick() { main_.ResetWindowSize(); }

  AdminFileList& Files() { return files_; }

 private:
  struct AppliedChanges {
    bool gridBuilt = false;
    bool commandPort = false;
    bool statusSender = false;
  };
  bool ApplySettings(const AdminControls& controls, bool withCsvFields);
  // Apply's changes of the settings, under the lock.
  AppliedChanges StoreSettings(const AdminControls& controls, const AdminTypedFields& typed);

  AdminMainWindow& main_;
  AdminFileList files_;
  std::int32_t nameMode_ = 0;
  std::int32_t columnCount_ = 0;
  std::uint32_t columnFlags_ = 0;
};

}  // namespace cvx
