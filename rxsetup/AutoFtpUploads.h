// The uploads that Config OK makes of the checked files to the selected adapter: the MAP's ZEB
// configuration as "ZEB.CFG", the NIC registry as "NIC.REG" and the ESCAPE registry as "ESCAPE.REG",
// then the adapter's reset armed. Qt-free; user-interface thread, no mutex held.
#pragma once

#include <functional>
#include <string>

#include "rxsetup/ConfigBusReaderCore.h"

namespace cvx {

// In that order, each upload whose box is checked. A success unchecks its box, clears its settings byte,
// paints it silver and writes three run-log lines; the first failure shows its box (caption
// "ZEB.CFG FTP ERROR", "NIC Registry FTP ERROR" or "ESCAPE Registry FTP ERROR"), writes five, paints
// its box red and returns false with no reset armed. A ZEB.CFG upload first saves the MAP file and its
// exports, and uploads nothing when one of them could not be written. repaint shows the boxes' colours
// while the transfers block. They hold the adapter windows' FTP claim (ExclusiveFtpStep); while one of
// those windows holds it, nothing is sent and a box says why. True when every checked upload succeeded
// (the reset is armed when at least one did) or none was checked.
bool AutoFtpUploads(const std::string& adapterAddress, ReceiveSetupControls& controls,
                    const std::function<void()>& repaint);

}  // namespace cvx
