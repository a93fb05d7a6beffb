// The "Corvexanth ASCB Receive Configuration" dialog: how ASCB data reaches the program, live from an
// adapter or from a recording. Its logic is ConfigBusReaderCore; this class binds it to the controls and
// serves run control as its receive set-up.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "rxsetup/ConfigBusReaderCore.h"
#include "ui/main/ReceiveSetupLink.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace cvx {

class AscbHwUpdateClass;

class TConfigBusReader final : public QDialog, public ReceiveSetupDialog {
 public:
  explicit TConfigBusReader(MainFormAccess& main);
  ~TConfigBusReader() override;

  // ReceiveSetupDialog.
  void LoadFormFromSettings(bool reloadDatabase) override;
  void SetFullSetup(bool fullSetup) override { core_.FullSetup = fullSetup; }
  ModalResult ShowModal() override;
  // Closing is refused while a Consume-All run goes: the dialog waits for its end and its boxes.
  void reject() override;

  // The remote start's Config OK, the dialog not shown.
  bool ConfigOkLive() override;
  void FormShow();
  // The dialog's activation: the adapter list rebuilt.
  void ConfigASCBDFormCreate();

  ConfigBusReaderCore& Core() { return core_; }
  // The core's state back into the controls.
  void ShowControls();

  // "Options": the settings snapshots and the tab tool.
  void SaveSettingsClick();
  void LoadSavedSettingsClick();
  void OpenTabConfigurationTool1Click();

  QTabWidget* ASCB_Page_Control = nullptr;
  // One tab for each saved hardware set that read, in the file's order; made here only, so a change
  // in the tool shows after the next start.
  std::vector<AscbHwUpdateClass*> HardwareSetTabs;
  QWidget* ASCBDE = nullptr;
  QPushButton* ConfigOkBtn = nullptr;
  QPushButton* ConfigCancelBtn = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QWidget* MakeSourceBox();
  QWidget* MakeDatabaseBox();
  QWidget* MakeRegistryBox();
  QWidget* MakeMapBox();
  QWidget* MakeRecordingBox();
  QWidget* MakePlaybackBox();
  QWidget* MakeCsvBox();
  QWidget* MakeAbcBox();
  QWidget* MakeFontBox();
  QWidget* MakeButtons();
  void MakeOptionsMenu();
  void MakeHardwareSetTabs();
  void ShowUploadBoxes();
  void ShowConsumeAllRun();

  QLineEdit* FileEdit(QWidget* parent, const char* name, bool readOnly);
  QPushButton* Button(QWidget* parent, const char* name, const QString& caption, void (ConfigBusReaderCore::*handler)());
  QPushButton* HelpButton(QWidget* parent, const char* name);
  QCheckBox* CheckBox(QWidget* parent, const char* name, const QString& caption);
  // A row of a group: caption, edit and its Change button.
  void AddFileRow(QGridLayout* layout, int row, const QString& caption, QLineEdit* edit, QPushButton* change);

  // Every handler runs between ReadControls and ShowControls: the controls into the core, its state back.
  void ReadControls();
  void ShowAdapterList();
  void Run(void (ConfigBusReaderCore::*handler)());
  void ConfigOkBtnClick();

  ConfigBusReaderCore core_;

  QButtonGroup* source_ = nullptr;
  QButtonGroup* bus_ = nullptr;
  QButtonGroup* fontSize_ = nullptr;
  QListWidget* ActiveKestrelListBox = nullptr;
  QLineEdit* ConfigDBFile = nullptr;
  QComboBox* ConfigDBConfigComboBox = nullptr;
  QPushButton* GenConsAllButton = nullptr;
  QCheckBox* eASCBMAXCheckBox = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QLineEdit* NicRegFile = nullptr;
  QLineEdit* EscapeRegFile = nullptr;
  QCheckBox* AutoFTPNICCheckBox1 = nullptr;
  QCheckBox* AutoFTPESCCheckBox1 = nullptr;
  QLineEdit* ConfigMappingFile = nullptr;
  QCheckBox* AutoFTPZEBCheckBox1 = nullptr;
  QLineEdit* ConfigRecFile = nullptr;
  QPushButton* ConfigRecFileBtn = nullptr;
  QLineEdit* UserMinuteLimitEdit = nullptr;
  QCheckBox* LegacyZebFileExtCheckBox = nullptr;
  QCheckBox* CircRecModeCheckBox = nullptr;
  QLineEdit* ConfigSsdFile = nullptr;
  QPushButton* ConfigSsdFileSelectBtn = nullptr;
  QLineEdit* IrigStartTimeEdit = nullptr;
  QPushButton* ExtractIrigButton = nullptr;
  QCheckBox* UseRecREGCheckBox = nullptr;
  QCheckBox* StrictParseCheckBox = nullptr;
  QCheckBox* ContinuousPlaybackCheckBox = nullptr;
  QCheckBox* FastPlaybackCheckBox = nullptr;
  QLineEdit* ConfigCsvFile = nullptr;
  QCheckBox* AddTstampCheckBox = nullptr;
  QLineEdit* UDPAddress = nullptr;
  QLineEdit* ASCB_ABC_CSV_ConfigFileEdit = nullptr;
};

// The one receive set-up dialog, made at start after the main window and hidden until used.
extern TConfigBusReader* ConfigBusReader;
QWidget* CreateConfigBusReader();

}  // namespace cvx
