/*
 * Defines the shared peer set, its pointers null until installed, and the box for a refused
 * transmit word.
 */
#include "engine/channels/ChannelMapPeers.h"

#include "engine/Arinc429Word.h"
#include "engine/FormatText.h"
#include "platform/Dialogs.h"

namespace cvx {

ChannelMapPeerSet ChannelMapPeers;

void ShowNoFreeTxSlot(std::int32_t adapterId, std::uint32_t txChannel) {
  // txChannel is the map channel less 4, so channel 5 reads TX1.
  AppDialogs().MessageBox(FormatText("No free ARINC-429 transmit slot on Kestrel-10 %d TX%u", adapterId, txChannel),
                          kArinc429MessageCaption, DialogButtons::Ok, DialogIcon::Error);
}

}  // namespace cvx
