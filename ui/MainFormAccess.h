// What the other windows may reach of the main window, and the commands of theirs that its menus run; they
// include this header, not the main window's, and the main window includes none of theirs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/channels/MapFile.h"

class QWidget;

namespace cvx {

// The data-source tree's ARINC-717 branch back to its placeholder (ui/tree/Arinc717TreeNodes.h).
void DeleteA717TreeNodes();

class MainFormAccess {
 public:
  // The main window as the parent and anchor of the others' dialogs.
  virtual QWidget* Widget() = 0;
  // False while the main window's creation runs.
  virtual bool IsCreateDone() const = 0;
  // The grid reads again the texts of the rows in view, after another window changed the channel map.
  virtual void RepaintVisibleGridRows() = 0;
  // CurrentMapFileName loaded into the map and the grid (the receive set-up's apply). A refusal is
  // returned, not shown: show it by ShowMapLoadResult once no mutex is held.
  [[nodiscard]] virtual MapLoadResult ReloadMapIntoGrid() = 0;

  // The ARINC-717 set-up's sheet changed: the tree's ARINC-717 branch is read again from it at its next
  // expansion.
  void DeleteA717TreeNodes() { cvx::DeleteA717TreeNodes(); }

  // Run control's commands, as RunControlCore carries them out.
  virtual void StopAcquisitionThreads() = 0;
  virtual void StartPlayBtnClick() = 0;
  // True when playback stands at the track bar's position.
  virtual bool PlaybackGoButtonClick() = 0;
  // The playback track bar's range 0..maximum and its position.
  virtual void SetPlaybackTrackBar(int maximum, int position) = 0;
  // The data-source tree's font in points; the channel grid's is two points smaller.
  virtual void SetDisplayFontSize(int points) = 0;
  virtual void SetModeIndicatorCaption(const std::string& caption) = 0;
  // The frame number edit, "Advance to Frame" and "Single Step".
  virtual void HideFrameAdvanceControls() = 0;

 protected:
  ~MainFormAccess() = default;
};

// The main window while it exists, else null.
MainFormAccess* MainFormLink();
// Its widget, the parent of the others' windows, or null while it does not exist.
QWidget* MainFormWidget();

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

// The one way the main window reaches the windows it opens and the windows reach it: each command is
// installed by its owner when that window is made and removed when it goes; null until then, and a menu
// item, button or pop-up item whose command is null stays disabled (its window is not built). Set and
// read on the user-interface thread.
struct CrossWindowCommands {
  // The main window's OpenFileInNotepad: a text file opened for the operator.
  void (*openFileInNotepad)(const std::string& path) = nullptr;
  // Tools, "Administration" (F9): the administration tool, the settings copied into it, modal.
  void (*openAdministration)() = nullptr;
  // Tools, "Open ZEB Configuration Verifier" (F8): the verifier shown, which starts a check.
  void (*openConfigVerifier)() = nullptr;
  // File, "Load EHM Export (XLS Format) to MAP": the EHM import window shown.
  void (*loadEhmExport)() = nullptr;
  // File, "Load Query Results (XLS Format) MAP" (append false) and "Load and Append Query Results (XLS
  // Format) MAP" (append true), once a workbook is picked: true when the channel map took its rows.
  bool (*importQueryResults)(const std::string& path, bool append) = nullptr;
  // Tools, "Open ARINC-717 Display Window" (F4): the display, modeless.
  void (*openArinc717Display)() = nullptr;
  // Setup, "ARINC-717 FDR": the ARINC-717 set-up, modal; raised instead when it already shows.
  void (*openArinc717SetupModal)() = nullptr;
  // ARINC717SetupButton: the ARINC-717 set-up, modeless.
  void (*openArinc717SetupModeless)() = nullptr;
  // A step of the display refresh's repaint: the ARINC-717 receiver's sub-frame count into its set-up.
  void (*showArinc717FrameCount)() = nullptr;
  // Setup, "ARINC-429" and ARINC429SetupButton: TARINC429Setup, modal.
  void (*openArinc429Setup)() = nullptr;
  // Tools, "Open ARINC-429 Recording Conversion Tool" (F7): TA429RecConvForm1, modal.
  void (*openArinc429RecordingConversion)() = nullptr;
  // Kestrel_Control: the adapter status and control window TKestrel10, modeless.
  void (*openKestrelControl)() = nullptr;
  // Tools, "Open ASCB 0 Param Tx Window" (F5) and "Open ASCB 1 Param Tx Window" (F6): the parameter
  // transmit window of bus 0 or 1, made on first use, shown modeless.
  void (*openParamTxWindow)(int bus) = nullptr;
  // The first step of the main window's close: both parameter transmit windows freed, their
  // transmissions stopped.
  void (*freeParamTxWindows)() = nullptr;
  // Tools, "Load ASCB-A,B,C CSV definition File": the A/B/C definition loader TASCB_ABC_CSV_loader,
  // modeless or brought to the front.
  void (*openAbcDefinitionLoader)() = nullptr;
  // Tools, "Check All Data": the group status view TGroupViewForm, modeless.
  void (*openGroupView)() = nullptr;
  // Setup, "ASCB-D Tx" and AscbTxBitButton: the ASCB transmit configuration window, modeless or brought
  // to the front.
  void (*openAscbTxConfig)() = nullptr;
  // The main window's close, right after freeParamTxWindows: the transmit playback and both live buses
  // ended and waited for, their ports free.
  void (*stopAscbTransmission)() = nullptr;
  // About, "About ASCB A,B,C,D,E / ARINC Bus Analyzer": TAboutBox, modal.
  void (*showAboutBox)() = nullptr;
  // EventMarker: TEventMarkerForm, modeless.
  void (*showEventMarkerForm)() = nullptr;
  // "ARINC-429" double-clicked in the data-source tree: TAddARINC429Parameter, modally.
  void (*showAddArinc429Parameter)() = nullptr;
  // "ANALOG INPUT" double-clicked: TAddAnalogForm, modally.
  void (*showAddAnalogForm)() = nullptr;
  // The grid's "Inspect": TInspector::InspectorGadget, for the entry of SelectedGridRow.
  void (*inspectorGadget)() = nullptr;
  // The tree's "Search ...": TAscbSearchForm1, modeless.
  void (*showAscbSearchForm)() = nullptr;
  // The channel-number editor and the file pick list, for the grid's and the File menu's commands.
  ChannelNumberPrompt* channelNumber = nullptr;
  FileListPrompt* selectFile = nullptr;
};
inline CrossWindowCommands WindowCommands;

}  // namespace cvx
