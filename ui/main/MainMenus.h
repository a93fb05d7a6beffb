// The main window's menus beyond the File menu's MAP items, and the tool buttons that open windows: their
// captions, function keys and commands, and whether each command can run now. TMainForm builds its items
// from these tables and binds each command.
#pragma once

#include <span>

namespace cvx {

enum class MainCommand {
  LoadEhmExport,
  Exit,
  Administration,
  ClearGroupStatusCount,
  OpenArinc717Display,
  OpenAscb0ParamTx,
  OpenAscb1ParamTx,
  OpenArinc429RecordingConversion,
  OpenConfigVerifier,
  LoadAbcDefinition,
  CheckAllData,
  AscbdSetup,
  AscbdTxSetup,
  Arinc429Setup,
  Arinc717Setup,
  About,
  Arinc717SetupModeless,
  KestrelControl,
  EventMarker,
};

enum class MainMenu { File, Tools, Setup, About };

struct MainMenuItem {
  MainMenu menu;
  const char* name;
  const char* caption;
  // "F2" to "F9", or empty.
  const char* key;
  // The key runs the item; otherwise it is only shown beside the caption, as a window fires neither of
  // two actions that share a key.
  bool keyBound;
  MainCommand command;
};
// In menu order; the File menu's items follow its MAP items.
extern const std::span<const MainMenuItem> kMainMenuItems;

struct MainToolButton {
  const char* name;
  const char* caption;
  // Empty for none.
  const char* hint;
  MainCommand command;
};
// In the order the tool bar shows them.
inline constexpr MainToolButton kMainToolButtons[] = {
    {"AscbTxBitButton", "ASCB-D Tx",
     "Configure ASCB transmission from Corvexanth, where Corvexanth generates the NIC frame buffers and sends them "
     "to the Kestrel-10.",
     MainCommand::AscbdTxSetup},
    {"ARINC429SetupButton", "ARINC-429", "", MainCommand::Arinc429Setup},
    {"ARINC717SetupButton", "ARINC-717", "", MainCommand::Arinc717SetupModeless},
    {"Kestrel_Control", "Kestrel", "Kestrel-10 Adapter Hardware Information and Control ", MainCommand::KestrelControl},
    {"EventMarker", "Event Marker", "", MainCommand::EventMarker},
};

// The main window's own commands can always run; a window's only while its command is installed in
// WindowCommands; those of windows not built never.
bool MainCommandAvailable(MainCommand command);
// Runs the installed command of a window; false, with nothing done, for one not installed and for the
// main window's own commands.
bool RunWindowCommand(MainCommand command);

// "Clear GroupStatus Count": the per-row status error counters and their total cleared; while recording,
// the status error log armed again with its run-log line.
void ClearGroupStatusCount1Click();

}  // namespace cvx
