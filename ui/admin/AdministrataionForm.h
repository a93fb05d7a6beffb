// "[ASCB-D Diz Adazez]  Admin Tool": the modal administration tool of Tools "Administration" (F9), with its
// file manager and the CSV, display, status, command-port and misc settings. Its logic is AdminToolCore
// (ui/admin/AdminToolCore.h); this class binds it to the controls. Made once, at its first use, hidden; Tools
// "Administration" runs WindowCommands.openAdministration, which it installs.
#pragma once

#include <QDialog>
#include <string>
#include <utility>
#include <vector>

#include "ui/StartupWindows.h"
#include "ui/admin/AdminToolCore.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace cvx {

// The main window as the tool reaches it; nothing while there is none.
class MainFormAdminLink final : public AdminMainWindow {
 public:
  void ShowChannelGrid() override;
  void SetChannelGridColumnWidths() override;
  void RestartCommandPortThread() override;
  void RestartStatusSendThread() override;
  bool SaveWindowSizeEnabled() const override;
  void SetSaveWindowSizeEnabled(bool enabled) override;
  void ResetWindowSize() override;
};

class TAdministrataionForm final : public QDialog {
 public:
  TAdministrataionForm();
  ~TAdministrataionForm() override;

  // Tools "Administration": the settings into the controls, every panel hidden, shown modally.
  void AdminMenuClick();
  void LoadSettingsToControls();
  void HideAllPanels();
  void ListFolderFiles(const std::string& folder, const std::string& pattern);
  void FormShow();
  void AdminTreeViewClick(QTreeWidgetItem* node);
  void DeleteFileBtnClick();
  void csvFieldsApplyBtnClick();
  void AdminViewApplyBtnClick();
  void AdminToolCloseBtnClick();
  void SaveWindowSizeCheckBoxClick(bool checked);
  void ResetSizeToDefButtonClick();
  void MapChannelToRowNumCheckBoxClick(bool checked);

  // The panel shown, null while all are hidden.
  QWidget* ShownPanel() const;

  QTreeWidget* AdminTreeView = nullptr;
  QWidget* BlankPanel = nullptr;
  QWidget* FileSettingsPanel = nullptr;
  QWidget* CSVFieldsPanel = nullptr;
  QWidget* CSVOptionsPanel = nullptr;
  QWidget* ViewSettingPanel = nullptr;
  QWidget* StatusPanel = nullptr;
  QWidget* CommandPanel = nullptr;
  QWidget* MiscSettingsPanel = nullptr;
  QPushButton* AdminViewApplyBtn = nullptr;
  QPushButton* AdminToolCloseBtn = nullptr;

  QListWidget* FileListBox = nullptr;
  QPushButton* DeleteFileBtn = nullptr;
  QPushButton* csvFieldsApplyBtn = nullptr;
  QCheckBox* CSVOutputRateAscbCheckBox = nullptr;
  QButtonGroup* AdminParamNameRadio = nullptr;
  QButtonGroup* AdminStatusRadio = nullptr;
  QButtonGroup* AdminIntFormatRadio = nullptr;
  QCheckBox* MapChannelToRowNumCheckBox = nullptr;
  QCheckBox* SaveWindowSizeCheckBox = nullptr;
  QPushButton* ResetSizeToDefButton = nullptr;
  QLineEdit* StsIpAddrEdit = nullptr;
  QLineEdit* StsUdpPortEdit = nullptr;
  QLineEdit* StsOutputRateEdit = nullptr;
  QLineEdit* CmdUdpPortEdit = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  using BoundBoxes = std::vector<std::pair<const AdminCheckBox*, QCheckBox*>>;

  QWidget* Panel(const char* name);
  QWidget* BuildFilePanel();
  QWidget* BuildCsvFieldsPanel();
  QWidget* BuildCsvOptionsPanel();
  QWidget* BuildViewPanel();
  QWidget* BuildStatusPanel();
  QWidget* BuildCommandPanel();
  QWidget* BuildMiscPanel();
  void AddTreeNodes();
  QWidget* PanelOf(AdminPanel panel) const;

  AdminControls ReadControls() const;
  void ShowControls(const AdminControls& controls);
  void ShowFileList();

  MainFormAdminLink mainLink_;
  AdminToolCore core_{mainLink_};
  QStackedWidget* panels_ = nullptr;
  // Shown while every panel is hidden.
  QWidget* noPanel_ = nullptr;
  BoundBoxes csvFieldBoxes_;
  BoundBoxes mapCsvFieldBoxes_;
  BoundBoxes displayColumnBoxes_;
  BoundBoxes miscBoxes_;
};

// The one administration tool, made at its first use.
extern FirstUseWindow<TAdministrataionForm> AdministrataionForm;
// Tools, "Administration", put in at start: its first use makes the window.
void InstallAdministrataionCommands();
QWidget* CreateAdministrataionForm();
// Tools "Administration" on the one tool.
void ShowAdministrataionForm();

}  // namespace cvx
