// The "Format Media" flow of the status and control window: the selected adapter's removable card
// reformatted by FTP site commands, a microSD card's configuration files fetched into a temporary folder
// first and put back afterwards when the operator asks for it. Qt-free; user-interface thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "rxsetup/KestrelFtp.h"

namespace cvx {

inline constexpr const char* kMediaReformattedText = "Media reformatted successfully.";
inline constexpr const char* kFormatTimeoutText = "Timeout waiting for command completion.";

// How long the format command may go unanswered; tests shorten it.
extern std::chrono::milliseconds FormatCompletionLimit;

// The format's wait: the pause between two looks for the adapter's reply, in which the windows repaint
// and the status keeps coming while nothing the operator does is taken. waited: since the format command
// was sent, for the window to show; zero once the wait has ended.
class FormatWait {
 public:
  virtual ~FormatWait() = default;
  virtual void Pause(std::chrono::milliseconds pause, std::chrono::milliseconds waited) = 0;
  virtual void Ended() {}
};

// What the window shows while the format runs: "Formatting: 12 s of 60 s".
std::string FormatWaitText(std::chrono::milliseconds waited);

// The two dialogs of the flow.
class MediaFormatPrompts {
 public:
  virtual ~MediaFormatPrompts() = default;
  // "Media Select Form" for software that does not report its card: 0 microSD, 1 CompactFlash, -1 none.
  virtual int ChooseMediaType() = 0;
  // "Kestrel-10 Media Format" for a microSD card: nothing when cancelled, else whether the configuration
  // files are to be fetched and put back.
  virtual std::optional<bool> ConfirmMicroSdFormat() = 0;
};

// The card of the adapter at address (host byte order) formatted over the control-only FTP client: on
// CompactFlash "cf" must be answered 200 within 1,000 ms and the command is "format"; on microSD it is
// "full format" from software level 6 and card format level 6, else "format". Only a 200 reply within
// the limit is success.
FtpStep FormatMedia(std::uint32_t address, bool compactFlash, FormatWait& wait);

// The whole flow of "Format Media", with its questions, its hourglass and its boxes. The FTP link is
// claimed (ExclusiveFtpStep) only while the FTP steps and the format's wait run, not while a question is
// open; a flow that finds it claimed does not start.
void ReformatButtonClick(MediaFormatPrompts& prompts, FormatWait& wait);

}  // namespace cvx
