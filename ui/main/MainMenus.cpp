/*
 * Holds the table of menu items and maps a command to the function a window has put in
 * WindowCommands. The check and the run use the same two look-ups, one for the transmit windows,
 * which take a bus number, and one for the rest, so a window's command that is reported available
 * is also one that runs. The main window's own commands are available but are not run from here. A
 * click handler for clearing the status error counters closes the set.
 */
#include "ui/main/MainMenus.h"

#include "engine/RunControl.h"
#include "engine/RunLog.h"
#include "engine/channels/Channelmap.h"
#include "ui/MainFormAccess.h"

namespace cvx {

namespace {

using M = MainMenu;
using C = MainCommand;

// F9 stands in two rows, but only Administration binds it; the other row just shows it. A new row
// with a bound key needs one no other bound row has.
const MainMenuItem kItems[] = {
    {M::File, "LoadEHMExportXLSFormattoMAP1", "Load EHM Export (XLS Format) to MAP", "", false, C::LoadEhmExport},
    {M::File, "Exit1", "Exit", "", false, C::Exit},
    {M::Tools, "AdminMenu", "Administration", "F9", true, C::Administration},
    {M::Tools, "ClearGroupStatusCount1", "Clear GroupStatus Count", "F3", true, C::ClearGroupStatusCount},
    {M::Tools, "OpenARINC717DisplayWindow1", "Open ARINC-717 Display Window", "F4", true, C::OpenArinc717Display},
    {M::Tools, "OpenASCB0ParamTxWindow1", "Open ASCB 0 Param Tx Window", "F5", true, C::OpenAscb0ParamTx},
    {M::Tools, "OpenASCB1ParamTxWindow1", "Open ASCB 1 Param Tx Window", "F6", true, C::OpenAscb1ParamTx},
    {M::Tools, "OpenARINC429RecordingConversionTool1", "Open ARINC-429 Recording Conversion Tool", "F7", true,
     C::OpenArinc429RecordingConversion},
    {M::Tools, "OpenCFGChecker1", "Open ZEB Configuration Verifier", "F8", true, C::OpenConfigVerifier},
    {M::Tools, "LoadASCB_CSV_Template", "Load ASCB-A,B,C CSV definition File", "F9", false, C::LoadAbcDefinition},
    {M::Tools, "CheckAllData1", "Check All Data", "", false, C::CheckAllData},
    {M::Setup, "ASCBD1", "ASCB-D", "F2", true, C::AscbdSetup},
    {M::Setup, "ASCBDTransmission1", "ASCB-D Tx", "", false, C::AscbdTxSetup},
    {M::Setup, "ARINC4291", "ARINC-429", "", false, C::Arinc429Setup},
    {M::Setup, "ARINC717", "ARINC-717 FDR", "", false, C::Arinc717Setup},
    {M::About, "AboutASCBDBusReader1", "About ASCB A,B,C,D,E / ARINC Bus Analyzer", "", false, C::About},
};

// A window's command, or null while that window is not there.
using WindowCommand = void (*)();
// The pointer is read afresh on each call, so a window that comes or goes counts from the next
// call on. A command without a case here gets null and so counts as not installed.
WindowCommand InstalledCommand(MainCommand command) {
  const CrossWindowCommands& installed = WindowCommands;
  switch (command) {
    case C::LoadEhmExport: return installed.loadEhmExport;
    case C::Administration: return installed.openAdministration;
    case C::OpenArinc717Display: return installed.openArinc717Display;
    case C::OpenArinc429RecordingConversion: return installed.openArinc429RecordingConversion;
    case C::OpenConfigVerifier: return installed.openConfigVerifier;
    case C::LoadAbcDefinition: return installed.openAbcDefinitionLoader;
    case C::CheckAllData: return installed.openGroupView;
    case C::AscbdTxSetup: return installed.openAscbTxConfig;
    case C::Arinc429Setup: return installed.openArinc429Setup;
    case C::Arinc717Setup: return installed.openArinc717SetupModal;
    case C::About: return installed.showAboutBox;
    case C::Arinc717SetupModeless: return installed.openArinc717SetupModeless;
    case C::KestrelControl: return installed.openKestrelControl;
    case C::EventMarker: return installed.showEventMarkerForm;
    // The main window's own commands, and the parameter transmit windows' (which take a bus).
    default: return nullptr;
  }
}

bool IsMainWindowCommand(MainCommand command) {
  return command == C::Exit || command == C::ClearGroupStatusCount || command == C::AscbdSetup;
}

// Bus 0 is a valid answer, so callers must test for >= 0 and not for non-zero; -1 means the
// command opens no transmit window.
int ParamTxBus(MainCommand command) {
  if (command == C::OpenAscb0ParamTx) return 0;
  return command == C::OpenAscb1ParamTx ? 1 : -1;
}

}  // namespace

const std::span<const MainMenuItem> kMainMenuItems(kItems);

bool MainCommandAvailable(MainCommand command) {
  // Must come first: these commands have no installed function, and the look-ups below would call
  // them unavailable.
  if (IsMainWindowCommand(command)) return true;
  if (ParamTxBus(command) >= 0) return WindowCommands.openParamTxWindow != nullptr;
  return InstalledCommand(command) != nullptr;
}

bool RunWindowCommand(MainCommand command) {
  if (const int bus = ParamTxBus(command); bus >= 0) {
    if (WindowCommands.openParamTxWindow == nullptr) return false;
    WindowCommands.openParamTxWindow(bus);
    return true;
  }
  const WindowCommand run = InstalledCommand(command);
  if (run == nullptr) return false;
  run();
  return true;
}

void ClearGroupStatusCount1Click() {
  // A failed clear is only logged; the log is still armed below when a recording is active.
  if (!ClearStatusErrorCounts()) {
    RunLogWrite("\n%-25s Clear GroupStatus Count: MappedParametersMutex was not free, the counts stay",
                LogTimeNow().text);
  }
  if (!RunControl.RecordingActive) return;
  RunControl.StatusErrorLogArmed = true;
  RunLogWrite("\n%-25s Status Error Log ARMED", LogTimeNow().text);
}

}  // namespace cvx
