#include "ui/CommandPortWarning.h"

#include "engine/LastSettings.h"
#include "platform/Dialogs.h"
#include "engine/CmdMonitorThread.h"
#include "ui/BackgroundThreads.h"

namespace cvx {

std::string CommandPortWarningText(std::uint32_t port) {
  return std::string("The Corvexanth Command port could not be claimed.  If use of ") +
         "command messages is desired, please either " + "close all other applications using UDP port " +
         std::to_string(port) + " and restart Corvexanth, or change the port under " +
         "Tools-> Administration-> Command Message Settings." + "\r\n\n" +
         "NOTE: This message can be permanently suppressed under " + "Tools-> Administration-> Misc Settings.";
}

bool CommandPortWarningDue(std::uint32_t miscFlags, std::optional<bool> claimed) {
  if (miscFlags & kMiscSuppressCommandPortWarning) return false;
  return claimed.has_value() && !*claimed;
}

void WarnIfCommandPortUnclaimed() {
  if (!CommandPortWarningDue(LastSettings.MiscFlags, CommandPortClaimedIfBuilt())) return;
  // The port that was tried, as the settings hold it, so the warning names what the operator must change.
  ShowError(CommandPortWarningText(CommandPortNumber()), "Corvexanth");
}

}  // namespace cvx
