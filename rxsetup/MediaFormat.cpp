/*
 * Reformats the selected adapter's card by FTP site commands and waits for the reply that ends the
 * format. ReformatButtonClick settles the card and the options with its questions, then runs
 * either FormatMedia alone or FormatKeepingCfgFiles, which puts a back-up before it and a restore
 * after it. Both ways run their FTP steps inside Claimed, so no question or box is open while the
 * link is held. Failures come back as an FtpStep whose boxes are shown once the hourglass is gone.
 */
#include "rxsetup/MediaFormat.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/adapter/AdapterTables.h"
#include "engine/FormatText.h"
#include "engine/FolderTree.h"
#include "engine/adapter/Ftpclientclass.h"
#include "engine/TextUtil.h"
#include "engine/TimeStamps.h"
#include "platform/Dialogs.h"
#include "rxsetup/AdapterPresence.h"
#include "ui/ExclusiveFtpStep.h"
#include "ui/WaitCursor.h"

namespace cvx {

// FormatWaitText reads this too, so the limit the window shows follows a change here: 120,000 ms
// shows as 120 s.
std::chrono::milliseconds FormatCompletionLimit{120000};

namespace {

using namespace std::chrono_literals;

constexpr int kSiteCfTimeoutMs = 1000;
constexpr int kFormatDone = 200;
constexpr std::chrono::milliseconds kPollPause{100};
constexpr std::size_t kReplyBytes = 256;

constexpr const char* kCompactFlashQuestion = "Formatting the CompactFlash card will ERASE ALL DATA.\n\nContinue?";
constexpr const char* kRestoreFailedText =
    "Could not restore configuration files. Files will not be deleted and are located in the following temporary "
    "directory: \n\n";

std::string ReplyText(const char* reply) { return "Error in response received: " + std::string(TrimmedText(reply)); }

// Both levels must be at least 6 for the full format: software level 7 with card format level 5
// still gives "format".
const char* FormatCommand(const AdapterStatusRecord& status) {
  return status.SoftwareLevel < 6 || status.MediaFormatLevel < 6 ? "format" : "full format";
}

// Polls every 100 ms for the format command's reply, pausing in between.
FtpStep PollFormatCompletion(FtpClientClass& client, FormatWait& wait) {
  // The steady clock keeps a change of the system time from cutting the wait short or stretching
  // it.
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    char reply[kReplyBytes] = {};
    // A negative result is a lost connection, 200 is success and any other positive code is a
    // refusal whose text is shown. Zero means no reply yet and goes on to the time check.
    const int code = client.PollReply(reply, sizeof reply);
    if (code < 0) return FtpStep::Failed({"Connection error occurred."});
    if (code == kFormatDone) return {};
    if (code > 0) return FtpStep::Failed({ReplyText(reply)});
    // The limit is looked at only after a poll without a reply, so a reply that has arrived counts
    // even when it is late.
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (waited > FormatCompletionLimit) return FtpStep::Failed({kFormatTimeoutText});
    wait.Pause(kPollPause, waited);
  }
}

FtpStep AwaitFormatCompletion(FtpClientClass& client, FormatWait& wait) {
  FtpStep step = PollFormatCompletion(client, wait);
  // Reached on success, refusal, lost connection and timeout alike, so the window learns that the
  // wait is over however it ended.
  wait.Ended();
  return step;
}

// The FTP steps of the flow under the claim, which the questions and boxes before and after do not hold.
template <typename Steps>
void Claimed(Steps steps) {
  // When the claim is refused the steps do not run and nothing is returned, so each caller presets
  // its result to recognise that case.
  const ExclusiveFtpStep exclusive("the media format");
  if (exclusive) steps();
}

// The microSD card formatted between the back-up of its configuration files and their return; the folder
// goes only once every file fetched is back on the card.
void FormatKeepingCfgFiles(std::uint32_t address, FormatWait& wait) {
  // The name is joined on without a separator, so outputFolder has to end in one.
  const std::string folder = Paths.outputFolder + "TEMP_" + MakeCTimeStampName();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    ShowAdapterError("Cannot create temp directory.");
    return;
  }
  WaitCursor cursor;
  KestrelFtp& ftp = UpdateFormFtp();
  std::vector<std::string> fetched;
  int restored = 0;
  FtpStep step;
  // Kept apart from step, which the restore overwrites: it tells a failure up to the format from
  // one in the restore. It also stays false when the claim is refused; step then has no boxes and
  // the flow ends silently.
  bool formatted = false;
  Claimed([&] {
    step = ftp.BackupCfgFiles(address, folder, fetched);
    // The format is sent only after the back-up reported success, since it erases the files on the
    // card.
    if (step) step = FormatMedia(address, false, wait);
    formatted = static_cast<bool>(step);
    if (formatted) step = ftp.RestoreCfgFiles(address, folder, restored);
  });
  if (!formatted) {
    cursor.Restore();
    ShowFailureBoxes(step);
    return;
  }
  cursor.Restore();
  // Fewer files put back than fetched counts as a failure even if the restore reported none: with
  // 3 fetched and 2 restored the folder stays and the operator is told where it is.
  if (!step || restored < static_cast<int>(fetched.size())) {
    ShowFailureBoxes(step);
    ShowAdapterError((kRestoreFailedText + folder).c_str());
    return;
  }
  // A folder that cannot be removed does not undo the format, so the success message still
  // follows.
  std::filesystem::remove_all(folder, error);
  if (error) ShowAdapterError("Cannot remove temp directory.");
  ShowAdapterInformation(kMediaReformattedText);
}

}  // namespace

FtpStep FormatMedia(std::uint32_t address, bool compactFlash, FormatWait& wait) {
  FtpClientClass client;
  if (client.Login(address) != 0) return FtpStep::Failed({kFtpConnectFailedText});
  // CompactFlash keeps this command whatever the levels are; only the microSD branch asks
  // FormatCommand.
  const char* command = "format";
  if (compactFlash) {
    char reply[kReplyBytes] = {};
    const int code = client.SiteCommand("cf", kSiteCfTimeoutMs, reply, sizeof reply);
    if (code < 0) return FtpStep::Failed({"Timeout waiting for response."});
    if (code != kFormatDone) return FtpStep::Failed({ReplyText(reply)});
  } else {
    command = FormatCommand(AdapterLink.StatusSnapshot(AdapterLink.SelectedAdapterId.load()));
  }
  // Zero means here that the command went out. Its reply is not read by this call but polled for
  // afterwards, as a format may take up to FormatCompletionLimit.
  if (client.SiteCommand(command) != 0) return FtpStep::Failed({"Error sending format command."});
  return AwaitFormatCompletion(client, wait);
}

std::string FormatWaitText(std::chrono::milliseconds waited) {
  return FormatText("Formatting: %lld s of %lld s",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(waited).count()),
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(FormatCompletionLimit).count()));
}

void ReformatButtonClick(MediaFormatPrompts& prompts, FormatWait& wait) {
  // Spares the operator questions that would lead nowhere. Claimed still has to claim the link
  // later, because it is free while the questions are open.
  if (ExclusiveFtpStep::Running()) return;
  const int id = AdapterForCommand(kAdapterNoLongerConnectedText);
  if (id == 0) return;
  const AdapterStatusRecord status = AdapterLink.StatusSnapshot(id);
  const std::uint32_t address = AdapterLink.Address(id);
  bool compactFlash = MediaIsCompactFlash(status);
  // Below level 4 the operator's answer replaces the card type taken from the status.
  if (status.SoftwareLevel < 4) {
    const int choice = prompts.ChooseMediaType();
    if (choice < 0) return;
    compactFlash = choice != 0;
  }
  bool keepCfgFiles = false;
  if (compactFlash) {
    if (!AskAdapterQuestion(kCompactFlashQuestion)) return;
  } else {
    const std::optional<bool> confirmed = prompts.ConfirmMicroSdFormat();
    // An empty answer cancels the flow, while an answer of false goes on to format without a
    // back-up.
    if (!confirmed) return;
    keepCfgFiles = *confirmed;
  }
  if (!keepCfgFiles) {
    WaitCursor cursor;
    // Starts as a failure without boxes, so a refused claim ends silently instead of reaching the
    // success message.
    FtpStep formatted = FtpStep::Failed({});
    Claimed([&] { formatted = FormatMedia(address, compactFlash, wait); });
    cursor.Restore();
    if (!formatted) {
      ShowFailureBoxes(formatted);
      return;
    }
    ShowAdapterInformation(kMediaReformattedText);
    return;
  }
  FormatKeepingCfgFiles(address, wait);
}

}  // namespace cvx
