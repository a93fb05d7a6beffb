// The warning shown once at start when the command port could not be claimed, or was refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/remote/CmdMonitorThread.h"

namespace cvx {

// The text for the port that was tried: taken by another program (no refusal), not a UDP port, or a port
// the system binds for itself.
std::string CommandPortWarningText(std::uint32_t port, CommandPortRefusal refusal = CommandPortRefusal::None);

// Whether to warn: the warning is not suppressed (MiscFlags 0x100) and a command port is built in but
// its thread holds no socket. claimed is CommandPortClaimedIfBuilt().
bool CommandPortWarningDue(std::uint32_t miscFlags, std::optional<bool> claimed);

// Shows the warning for the settings' command port when it is due.
void WarnIfCommandPortUnclaimed();

}  // namespace cvx
