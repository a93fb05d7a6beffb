// The subsystems built into the program beside the main window's own: their threads, the channel map's
// calls into them and the windows the main window opens without including them.
#pragma once

namespace cvx {

// Before the windows are made.
void InstallSubsystems();

}  // namespace cvx
