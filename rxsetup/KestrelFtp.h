// The file update window's FTP link to the selected Kestrel-10, which the playback listing and the media
// back-up use too: each step connects, does its transfers and disconnects, and gives back what its caller
// has to show when it failed (what went wrong, then what could not be done). Qt-free; user-interface
// thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ftp/FtpSession.h"
// The claim that the actions calling these steps take.
#include "ui/ExclusiveFtpStep.h"

namespace cvx {

inline constexpr const char* kNoRecordingsText = "No recordings exist on the Kestrel-10";
inline constexpr const char* kListingFailedText = "Error retrieving directory listing.";
inline constexpr const char* kFtpConnectFailedText = "Error connecting to FTP server.";
inline constexpr const char* kResetFailedText = "Error resetting Kestrel-10";
// What the first box of a failed transfer puts before the server's last reply (a network error shows its
// own text instead).
inline constexpr const char* kKestrelReplyPrefix = "FTP Response: ";

// The end of one step: done, or failed with the boxes to show in order (none for a silent refusal).
struct [[nodiscard]] FtpStep {
  bool done = true;
  std::vector<std::string> boxes;

  explicit operator bool() const { return done; }
  static FtpStep Failed(std::vector<std::string> boxes) { return {false, std::move(boxes)}; }
};
// A failed step's boxes, each an error box with the adapter windows' caption.
void ShowFailureBoxes(const FtpStep& step);

// A file name whose extension (after its last '.') is digits only: a recording segment ("Rec1.01").
bool IsRecordingName(const std::string& name);
// A file name whose extension is "cfg" in any case.
bool IsCfgName(const std::string& name);

class KestrelFtp {
 public:
  // The numbered recordings on the selected media card, in listing order (the CompactFlash card chosen
  // first when the adapter reports one); none is no failure.
  FtpStep ListRecordings(std::uint32_t address, std::vector<std::string>& names);
  // Every ".cfg" file of the microSD card, in any case, fetched into folder under its own name (the last
  // part of the listed name only), replacing a file there; their names go to fetched.
  FtpStep BackupCfgFiles(std::uint32_t address, const std::string& folder, std::vector<std::string>& fetched);
  // Every file of folder whose extension is "cfg" in any case put back onto the card under its name;
  // restored counts them.
  FtpStep RestoreCfgFiles(std::uint32_t address, const std::string& folder, int& restored);
  // The local file onto the selected adapter under remoteName; failureText is the second box.
  FtpStep PutFile(const std::string& localPath, const std::string& remoteName, const std::string& failureText);
  // The adapter's remoteName into localPath, which keeps its old contents unless the whole file came;
  // failureText is the second box.
  FtpStep GetFile(std::uint32_t address, const std::string& remoteName, const std::string& localPath,
                  const std::string& failureText);
  // SITE Reset to the selected adapter in the mode of the transfer before; the session is closed after
  // it, as the adapter restarts. Done on a positive reply or a connection the adapter dropped after the
  // command, as "Update Hardware" counts it; a refused login or reset fails as a network error does.
  FtpStep ResetKestrel();

 private:
  FtpResult Connect(std::uint32_t address, bool passive);
  // The failure's two boxes, with the session closed.
  FtpStep Failed(const FtpResult& result, const std::string& failureText);
  FtpStep Done();

  FtpSession session_;
  bool passive_ = false;
};

// The one link, as the update window owns it.
KestrelFtp& UpdateFormFtp();

}  // namespace cvx
