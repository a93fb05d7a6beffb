/*
 * Decides whether the operator must hear that the command port is not held, and words the message.
 * The reason for the refusal picks the text: a refused port stays closed until its setting
 * changes, while a port that could not be claimed may also be freed by closing other programs.
 */
#include "ui/main/CommandPortWarning.h"

#include "engine/LastSettings.h"
#include "platform/Dialogs.h"
#include "ui/main/BackgroundThreads.h"

namespace cvx {

namespace {

const char kSuppressNote[] =
    "\r\n\nNOTE: This message can be permanently suppressed under Tools-> Administration-> Misc Settings.";
const char kStaysClosed[] =
    " The command port stays closed until the port is changed under Tools-> Administration-> Command Message "
    "Settings.";

}  // namespace

std::string CommandPortWarningText(std::uint32_t port, CommandPortRefusal refusal) {
  const std::string number = std::to_string(port);
  switch (refusal) {
    case CommandPortRefusal::InvalidPort:
      return "The Corvexanth Command port setting " + number + " is not a valid UDP port: it must be 1 to 65535." +
             kStaysClosed + kSuppressNote;
    case CommandPortRefusal::SystemPort:
      // A port without a known use in the system's table is described as carrying adapter data.
      return "The Corvexanth Command port " + number + " is the UDP port on which Corvexanth receives " +
             std::string(SystemUdpPortUse(port).value_or("adapter data")) + "." + kStaysClosed + kSuppressNote;
    case CommandPortRefusal::None: break;
  }
  return std::string("The Corvexanth Command port could not be claimed.  If use of ") +
         "command messages is desired, please either " + "close all other applications using UDP port " + number +
         " and restart Corvexanth, or change the port under " + "Tools-> Administration-> Command Message Settings." +
         kSuppressNote;
}

bool CommandPortWarningDue(std::uint32_t miscFlags, std::optional<bool> claimed) {
  if (miscFlags & kMiscSuppressCommandPortWarning) return false;
  // No value means that no command port is built in, which is no reason to warn; only a value of
  // false is.
  return claimed.has_value() && !*claimed;
}

void WarnIfCommandPortUnclaimed() {
  if (!CommandPortWarningDue(LastSettings.MiscFlags, CommandPortClaimedIfBuilt())) return;
  // The port that was tried, as the settings hold it, so the warning names what the operator must change.
  ShowError(CommandPortWarningText(CommandPortNumber(), LastCommandPortRefusal()), "Corvexanth");
}

}  // namespace cvx
