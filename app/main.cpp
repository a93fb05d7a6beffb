// The program's entry.
#include "app/StartupWindowTable.h"
#include "arinc/A429TransmitWords.h"
#include "arinc/ARINC429RXReadThread.h"
#include "engine/ChannelMapPeers.h"
#include "transmit/windows/ASCBParamTxForm.h"
#include "ui/BackgroundThreads.h"
#include "ui/MainFormAccess.h"
#include "ui/ProgramStart.h"

namespace {

// The subsystems built into the program beside the main window's own: their threads, the channel map's
// calls into them and the windows the main window opens without including them.
void InstallSubsystems() {
  using namespace cvx;
  BackgroundThreads.entries.push_back({BackgroundThreadRole::Arinc429Receiver, StartArinc429Receiver,
                                       StopArinc429Receiver});
  ChannelMapPeers.arinc429 = &Arinc429Transmit;
  WindowCommands.openParamTxWindow = ShowASCBParamTxForm1;
  WindowCommands.freeParamTxWindows = FreeASCBParamTxForms1;
}

}  // namespace

int main(int argc, char** argv) {
  InstallSubsystems();
  return cvx::WinMain(argc, argv, cvx::kStartupWindowTable);
}
