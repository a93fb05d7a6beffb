// What the "Corvexanth ASCB Receive Configuration" dialog does, apart from its widgets: its controls to
// and from the settings record, Config OK and the apply that configures reception or playback, the
// database, file and definition choices, Gen Consume All, the adapter list and the help boxes. Qt-free;
// user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbtools/ConsumeAllThread.h"
#include "engine/LastSettings.h"
#include "platform/Dialogs.h"
#include "ui/main/MainRepaint.h"

namespace cvx {

class MainFormAccess;

// The configuration chosen in the database, for the configuration verifier.
extern std::string SelectedConfigurationName;

// The two radio-button pairs, by the button checked; None when neither of the pair is.
enum class SourceChoice { None, Live, Playback };
enum class BusChoice { None, AscbD, AscbAbc };

// What the dialog's controls hold, by their names.
struct ReceiveSetupControls {
  std::string ConfigDBFile;
  std::vector<std::string> ConfigDBConfigComboBox;
  int ConfigDBConfigIndex = -1;
  std::string NicRegFile;
  std::string EscapeRegFile;
  std::string ConfigMappingFile;
  std::string ConfigRecFile;
  std::string ConfigSsdFile;
  std::string ConfigCsvFile;
  std::string UDPAddress;
  std::string UserMinuteLimitEdit;
  SourceChoice source = SourceChoice::Live;
  BusChoice bus = BusChoice::AscbD;
  // ConfigRecFile with its Change button, ConfigSsdFile with ConfigSsdFileSelectBtn.
  bool recordingEnabled = true;
  bool playbackEnabled = false;
  int FontSizeRadioGrp = 1;  // 0 Small, 1 Medium, 2 Large
  bool ContinuousPlaybackCheckBox = false;
  bool AutoFTPNICCheckBox1 = false;
  bool AutoFTPESCCheckBox1 = false;
  bool AutoFTPZEBCheckBox1 = false;
  // Lime while its upload runs, then silver when sent or red when it failed.
  IndicatorColour AutoFTPNICColour = IndicatorColour::Normal;
  IndicatorColour AutoFTPESCColour = IndicatorColour::Normal;
  IndicatorColour AutoFTPZEBColour = IndicatorColour::Normal;
  bool UseRecREGCheckBox = false;
  bool FastPlaybackCheckBox = false;
  bool LegacyZebFileExtCheckBox = false;
  bool CircRecModeCheckBox = false;
  bool StrictParseCheckBox = false;
  bool AddTstampCheckBox = false;
  std::string ASCB_ABC_CSV_ConfigFileEdit;
  std::string IrigStartTimeEdit = "001:00:00:00";
  bool eASCBMAXCheckBox = false;
  // Gen Consume All: the bar shows from 0 while a run goes, each step's number as it succeeds, and the
  // dialog stays disabled until the run ends.
  bool consumeAllRunning = false;
  bool ProgressBar1Visible = false;
  int ProgressBar1Position = 0;
  std::vector<std::string> ActiveKestrelListBox;
  int ActiveKestrelIndex = -1;
};

// The file dialogs of the dialog's "Change" buttons.
extern const char* const kDatabaseFileFilter;
extern const FileDialogRequest kDatabaseOpenDialog;
extern const FileDialogRequest kMapOpenDialog;
extern const FileDialogRequest kNicRegOpenDialog;
extern const FileDialogRequest kEscRegOpenDialog;
extern const FileDialogRequest kRecordingSaveDialog;
extern const FileDialogRequest kPlaybackOpenDialog;
extern const FileDialogRequest kCsvSaveDialog;
extern const FileDialogRequest kRegSaveDialog;

struct ReceiveSetupHelp {
  const char* button;
  const char* tip;  // what the button explains, also its name to a screen reader
  const char* text;
};
// The help buttons, their tool tips and the texts of their boxes.
extern const std::vector<ReceiveSetupHelp> kReceiveSetupHelp;

class ConfigBusReaderCore {
 public:
  explicit ConfigBusReaderCore(MainFormAccess& main);
  // A Consume-All run still going ends before its next step and writes nothing.
  ~ConfigBusReaderCore();

  ReceiveSetupControls& Controls() { return controls_; }
  const ReceiveSetupControls& Controls() const { return controls_; }

  // The controls from the live settings record, a showing beginning; with reopen the database and the
  // A/B/C definition named there are loaded again. The first activation after it selects the adapter of
  // the lowest live id. False when the database named was to be reopened and did not open.
  bool LoadFormFromSettings(bool reopen);
  // The controls into a record. A file limit that is no whole number refuses with its box and leaves the
  // record as it was.
  [[nodiscard]] bool StoreFormToSettings(LastSettingsRecord& record);

  // Stops acquisition, stores the controls, checks them, prepares a recording for playback and applies
  // the configuration; then saves the settings, clears the frame counters, names the mode on the main
  // window and starts the display. True when accepted; a refusal has shown why (or, for the recording's
  // open, the open did), clears AcquisitionReady once the recording or the registry was touched, closes a
  // recording it opened and leaves "LastSettings.log" as it was.
  bool ConfigOkBtnClick();
  // The selected adapter, the registry with the decoder and the MAP with the channel map replaced under
  // one wait for "MappedParametersMutex" (5 s, a time-out refuses with one run-log line and changes
  // none of them), then the checked uploads (AutoFtpUploads). True when all succeeded.
  bool ApplyFullConfiguration();
  // The remote start, after LoadFormFromSettings: the adapter list's opening step, Live checked and
  // Config OK, the dialog not shown.
  bool ConfigOkLive();

  // 0 when the database's configurations are listed and the selected one's functions shown in the tree;
  // -1 when the file is not there or does not open as a database, the list left as it was.
  int LoadDatabaseConfigurations(const std::string& path);

  void ConfigDBSelectBtnClick();
  void ConfigDBConfigComboBoxChange(int index);
  void ConfigMapFileSelectBtnClick();
  void NicRegSelectBtnClick();
  void EscapeRegSelectBtnClick();
  void ConfigRecFileBtnClick();
  void ConfigCsvFileBtnClick();
  void ConfigSsdFileSelectBtnClick();
  void ExtractIrigButtonClick();
  void ConfigLiveRadioBtnClick();
  void ConfigSsdRadioBtnClick();
  // The three act on the settings at once, the others of the dialog only at Config OK.
  void FastPlaybackCheckBoxClick();
  void LegacyZebFileExtCheckBoxClick();
  void CircRecModeCheckBoxClick();
  // The A/B/C definition loader's load (LoadChosenAbcDefinition); the path into the edit once in use.
  void ConfigCSVSelectButtonClick();
  void ClearASCB_ABCButtonClick();
  // Enabled while the configuration list has a selected entry and was read from the database the dialog
  // shows, and no run goes.
  bool GenConsAllButtonEnabled() const;
  // Asks for the registry's name and starts the Consume-All run of the selected configuration on its own
  // thread (eASCB-MAX: bus-2 base 0x1800, other-bus displacement 0x3C00; else 0x3000 and 0x3000). When
  // it ends, the generator's boxes in order, "Consume All Registry Generation Complete." on success, then
  // the bar hidden at 0.
  void GenConsAllButtonClick();
  // The adapter list: rebuilt at every activation; a showing's first selects the lowest live id, later
  // ones keep the operator's choice while that adapter lives.
  void ConfigASCBDFormCreate();
  void OnListBoxClick(int line);
  void HelpButtonClick(std::string_view button);

  // Set by each user before its use; the full apply is the only one.
  bool FullSetup = true;
  // Shows the upload boxes' colours while the uploads block the window; set by the window.
  std::function<void()> ShowUploadBoxes;
  // Shows the Consume-All run's state (the bar, the dialog enabled or not) as it changes; set by the window.
  std::function<void()> ShowConsumeAllRun;
  // Where the database, MAP and registry dialogs open: CONFIG, then the folder of the last database or
  // registry chosen.
  std::string LastFolder;

 private:
  // Step 6 of Config OK in the playback modes; false refuses.
  bool PreparePlayback(std::int32_t mode);
  bool Refuse();
  void CloseRecordingOpenedHere();
  void SelectAdapterLine(int line);
  // Where a RECORDINGS-based dialog opens for the path in its edit.
  static std::string RecordingsDialogFolder(const std::string& path);
  std::optional<std::string> ChooseFile(const FileDialogRequest& request, const std::string& folder, bool save);
  void ShowConsumeAllProgress(int position);
  void ConsumeAllEnded(int result);

  MainFormAccess& main_;
  ReceiveSetupControls controls_;
  std::vector<int> adapterIds_;
  bool choosingFirstAdapter_ = true;
  bool recordingOpenedHere_ = false;
  // The database whose configurations the list shows; a failed open leaves the older list and this.
  std::string listedDatabase_;
  std::shared_ptr<ConsumeAllLink> consumeAllLink_;
  std::unique_ptr<ConsumeAllThread> consumeAll_;
};

}  // namespace cvx
