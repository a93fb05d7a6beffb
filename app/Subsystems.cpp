/*
 * Fills the shared tables through which the main window's code starts the ARINC-429 receiver, and
 * the channel map and window commands reach the transmit side, without including either.
 */
#include "app/Subsystems.h"

#include "arinc/A429TransmitWords.h"
#include "arinc/ARINC429RXReadThread.h"
#include "engine/channels/ChannelMapPeers.h"
#include "transmit/windows/ASCBParamTxForm.h"
#include "ui/MainFormAccess.h"
#include "ui/main/BackgroundThreads.h"

namespace cvx {

void InstallSubsystems() {
  // This appends, so a second call would list the receiver twice.
  BackgroundThreads.entries.push_back({BackgroundThreadRole::Arinc429Receiver, StartArinc429Receiver,
                                       StopArinc429Receiver});
  ChannelMapPeers.arinc429 = &Arinc429Transmit;
  WindowCommands.openParamTxWindow = ShowASCBParamTxForm1;
  WindowCommands.freeParamTxWindows = FreeASCBParamTxForms1;
}

}  // namespace cvx
