// The warning shown once at start when the command port could not be claimed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cvx {

std::string CommandPortWarningText(std::uint32_t port);

// Whether to warn: the warning is not suppressed (MiscFlags 0x100) and a command port is built in but
// its thread holds no socket. claimed is CommandPortClaimedIfBuilt().
bool CommandPortWarningDue(std::uint32_t miscFlags, std::optional<bool> claimed);

// Shows the warning for the settings' command port when it is due.
void WarnIfCommandPortUnclaimed();

}  // namespace cvx
