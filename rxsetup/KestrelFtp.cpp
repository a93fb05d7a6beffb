/*
 * Carries out the FTP exchanges with an adapter: listing recordings, backing up and restoring cfg
 * files, moving single files and sending the reset. Once a method has called Connect it leaves
 * through Done or Failed, which both disconnect, so each transfer has a connection of its own.
 * Failures come back as texts in an FtpStep, for the caller to show with ShowFailureBoxes. The
 * transfer mode of the last Connect stays in passive_, and ResetKestrel uses it again.
 */
#include "rxsetup/KestrelFtp.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/Socketclass.h"
#include "engine/adapter/AdapterTables.h"
#include "platform/db/DbText.h"
#include "rxsetup/AdapterPresence.h"
#include "rxsetup/AdapterProvisioning.h"

namespace cvx {

namespace {

constexpr const char* kListingNotSupportedText =
    "Retrieving the list of available recordings is not supported in this version of the Kestrel-10, though the "
    "desired filename can still be typed in manually.  Please contact NVB for a Kestrel-10 software update if "
    "automatic retrieval is desired.";
constexpr const char* kBackupNotSupportedText =
    "Retrieving the list of configuration files is not supported in this version of the Kestrel-10. Please "
    "contact NVB for a Kestrel-10 software update if automatic retrieval and restoring of configuration files is "
    "desired.";

// Returns a copy, so the checks a method makes on it agree with each other even if a new status
// arrives meanwhile.
AdapterStatusRecord SelectedStatus() { return AdapterLink.StatusSnapshot(AdapterLink.SelectedAdapterId.load()); }

// What follows the last '.' of the name's last part; empty when it has no '.'.
std::string ExtensionOf(const std::string& name) {
  // "a.b.CFG" gives "CFG", while "name" and "name." both give an empty text.
  const std::string file = LocalNameFromListing(name);
  const std::size_t dot = file.rfind('.');
  return dot == std::string::npos ? std::string() : file.substr(dot + 1);
}

// The folder's regular files whose extension is "cfg" in any case, by name.
std::vector<std::string> CfgFilesIn(const std::string& folder, std::error_code& error) {
  std::vector<std::string> names;
  // A folder that cannot be opened sets error and the loop does not run. The caller must look at
  // error to tell this from a folder without cfg files.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.is_regular_file() && IsCfgName(entry.path().filename().string())) {
      names.push_back(entry.path().filename().string());
    }
  }
  // The file system promises no order; sorting makes a restore send its files in the same order
  // each time.
  std::ranges::sort(names);
  return names;
}

}  // namespace

// The boxes come in the order of the texts; a step without texts shows nothing.
void ShowFailureBoxes(const FtpStep& step) {
  for (const std::string& text : step.boxes) ShowAdapterError(text.c_str());
}

bool IsRecordingName(const std::string& name) {
  const std::string extension = ExtensionOf(name);
  // "flight.012" passes and "system.cfg" does not. The test for empty is needed because all_of is
  // true for an empty text, which would let names without an extension through.
  return !extension.empty() && std::ranges::all_of(extension, [](char c) { return c >= '0' && c <= '9'; });
}

bool IsCfgName(const std::string& name) { return EqualWithoutCase(ExtensionOf(name), "cfg"); }

FtpResult KestrelFtp::Connect(std::uint32_t address, bool passive) {
  passive_ = passive;
  return session_.Connect(AdapterFtpSettings(FormatIpv4(address), passive));
}

FtpStep KestrelFtp::Failed(const FtpResult& result, const std::string& failureText) {
  // The reply text is made from session_, so this has to come before the disconnect.
  FtpStep step = FtpStep::Failed({FtpFailureText(result, session_, kKestrelReplyPrefix), failureText});
  session_.Disconnect();
  return step;
}

FtpStep KestrelFtp::Done() {
  session_.Disconnect();
  return {};
}

FtpStep KestrelFtp::ListRecordings(std::uint32_t address, std::vector<std::string>& names) {
  names.clear();
  const AdapterStatusRecord status = SelectedStatus();
  if (!HasCapability(status, kCapabilityPassiveFtp)) return FtpStep::Failed({kListingNotSupportedText});
  std::vector<std::string> listed;
  FtpResult result = Connect(address, true);
  // Each step runs only if the one before succeeded, so result holds the first failure. On
  // CompactFlash the site command goes out ahead of the listing.
  if (result && MediaIsCompactFlash(status)) result = session_.Site("cf");
  if (result) result = session_.List(listed);
  if (!result) return Failed(result, kListingFailedText);
  std::ranges::copy_if(listed, std::back_inserter(names), IsRecordingName);
  return Done();
}

FtpStep KestrelFtp::BackupCfgFiles(std::uint32_t address, const std::string& folder, std::vector<std::string>& fetched) {
  fetched.clear();
  const AdapterStatusRecord status = SelectedStatus();
  if (!HasCapability(status, kCapabilityPassiveFtp)) return FtpStep::Failed({kBackupNotSupportedText});
  // A failure without texts: the caller sees that nothing was done, but no box appears.
  if (MediaIsCompactFlash(status)) return FtpStep::Failed({});
  std::vector<std::string> listed;
  FtpResult result = Connect(address, true);
  if (result) result = session_.List(listed);
  // The check at the top covers a failed listing as well as a failed fetch. Files fetched before a
  // failure stay in the folder and in fetched.
  for (const std::string& name : listed) {
    if (!result) break;
    if (!IsCfgName(name)) continue;
    result = session_.GetIntoFolder(name, folder);
    if (result) fetched.push_back(LocalNameFromListing(name));
  }
  if (!result) return Failed(result, kListingFailedText);
  return Done();
}

FtpStep KestrelFtp::RestoreCfgFiles(std::uint32_t address, const std::string& folder, int& restored) {
  restored = 0;
  const AdapterStatusRecord status = SelectedStatus();
  if (MediaIsCompactFlash(status)) return FtpStep::Failed({});
  std::error_code error;
  const std::vector<std::string> files = CfgFilesIn(folder, error);
  if (error) return FtpStep::Failed({"Cannot read " + folder + ": " + error.message()});
  // Software levels below 6 are reached in passive mode even without the capability: level 5
  // without it connects passively, level 6 without it does not.
  const FtpResult connected = Connect(address, status.SoftwareLevel < 6 || HasCapability(status, kCapabilityPassiveFtp));
  if (!connected) return Failed(connected, kFtpConnectFailedText);
  // Stops at the first failure, with restored counting the files already sent: if the second of
  // three fails, it is 1.
  for (const std::string& name : files) {
    const FtpResult put = session_.Put((std::filesystem::path(folder) / name).string(), name);
    if (!put) return Failed(put, "Error transferring file " + name + ".");
    ++restored;
  }
  return Done();
}

FtpStep KestrelFtp::PutFile(const std::string& localPath, const std::string& remoteName, const std::string& failureText) {
  // The id is read once, so the address and the capability belong to the same adapter even if the
  // selection changes.
  const int id = AdapterLink.SelectedAdapterId.load();
  FtpResult result = Connect(AdapterLink.Address(id), HasCapability(AdapterLink.StatusSnapshot(id), kCapabilityPassiveFtp));
  if (result) result = session_.Put(localPath, remoteName);
  if (!result) return Failed(result, failureText);
  return Done();
}

FtpStep KestrelFtp::GetFile(std::uint32_t address, const std::string& remoteName, const std::string& localPath,
                            const std::string& failureText) {
  // The address comes from the caller but the mode from the selected adapter, so the address
  // should be that adapter's.
  FtpResult result = Connect(address, HasCapability(SelectedStatus(), kCapabilityPassiveFtp));
  if (result) result = session_.Get(remoteName, localPath);
  if (!result) return Failed(result, failureText);
  return Done();
}

FtpStep KestrelFtp::ResetKestrel() {
  const std::uint32_t address = AdapterLink.Address(AdapterLink.SelectedAdapterId.load());
  // The reset can cost the connection, so it goes through SiteExpectingDrop, which is given the
  // settings too, and not through a plain Site call.
  const FtpResult result = SiteExpectingDrop(session_, AdapterFtpSettings(FormatIpv4(address), passive_), "Reset");
  if (!result) return Failed(result, kResetFailedText);
  // The adapter restarts; nothing more goes over this connection.
  return Done();
}

// Made at the first call and shared by all callers, so a reset finds the mode that the transfers
// before it used.
KestrelFtp& UpdateFormFtp() {
  static KestrelFtp ftp;
  return ftp;
}

}  // namespace cvx
