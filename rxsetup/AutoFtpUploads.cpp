#include "rxsetup/AutoFtpUploads.h"

#include "engine/LastSettings.h"
#include "engine/RunLog.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/adapter/KEST10Cmd.h"
#include "engine/channels/MapEditState.h"
#include "engine/channels/MapExports.h"
#include "engine/channels/MapFile.h"
#include "platform/ByteRecord.h"
#include "platform/Dialogs.h"
#include "platform/ftp/FtpSession.h"
#include "rxsetup/AdapterPresence.h"
#include "rxsetup/AdapterProvisioning.h"
#include "ui/ExclusiveFtpStep.h"

namespace cvx {

namespace {

constexpr const char* kFtpStepRunningText =
    "An adapter window is transferring files to a Kestrel-10 or formatting its media; nothing was uploaded. Try "
    "again once it has ended.";

struct UploadStep {
  const char* remoteName;
  const char* errorCaption;
  bool& box;
  IndicatorColour& colour;
  std::uint8_t& settingsByte;
};

FtpResult Refusal(FtpFailure failure, std::string message) {
  FtpResult result;
  result.failure = failure;
  result.message = std::move(message);
  return result;
}

FtpResult Transfer(const std::string& localPath, const std::string& address, const char* remoteName) {
  if (!IsProvisioningAddress(address)) return Refusal(FtpFailure::kRefused, kNoAdapterText);
  FtpSession session;
  FtpResult result = session.Connect(AdapterProvisioningSettings(address));
  if (result) result = session.Put(localPath, remoteName);
  return result;
}

bool Succeeded(const UploadStep& step, const std::string& localPath, const std::string& address) {
  const LogTimeText now = LogTimeNow();
  const char* time = now.text;
  RunLogWrite("\n%-25s FTP %s Successful", time, step.remoteName);
  RunLogWrite("\n%-25s FTP File: %s", time, localPath.c_str());
  RunLogWrite("\n%-25s FTP IP: %s ", time, address.c_str());
  step.box = false;
  step.settingsByte = 0;
  step.colour = IndicatorColour::Silver;
  return true;
}

bool Failed(const UploadStep& step, const std::string& localPath, const std::string& address, const FtpResult& result) {
  ShowError(result.message, step.errorCaption);
  const LogTimeText now = LogTimeNow();
  const char* time = now.text;
  RunLogWrite("\n%-25s FTP %s Failed", time, step.remoteName);
  RunLogWrite("\n%-25s FTP File: %s", time, localPath.c_str());
  RunLogWrite("\n%-25s FTP IP: %s ", time, address.c_str());
  RunLogWrite("\n%-25s FTP Error Code: %d ", time, result.osError != 0 ? result.osError : result.replyCode);
  RunLogWrite("\n%-25s FTP Error Msg: %s ", time, result.message.c_str());
  step.colour = IndicatorColour::Red;
  return false;
}

bool Upload(const UploadStep& step, const std::string& localPath, const std::string& address) {
  const FtpResult result = Transfer(localPath, address, step.remoteName);
  return result ? Succeeded(step, localPath, address) : Failed(step, localPath, address, result);
}

// The channel map written out, so that the ZEB configuration sent is the map's as it stands.
bool UploadZebConfiguration(const UploadStep& step, const std::string& address) {
  const std::string map = MapEditing.CurrentMapFileName;
  const std::string local = ExportPathsFor(map).zebConfig;
  if (!SaveMapFile()) {
    return Failed(step, local, address, Refusal(FtpFailure::kLocalFile, "The MAP file could not be saved: " + map));
  }
  const std::vector<std::string> notWritten = WriteMapExports(map);
  if (!notWritten.empty()) {
    return Failed(step, local, address, Refusal(FtpFailure::kLocalFile, MapExportsNotWrittenText(notWritten)));
  }
  return Upload(step, local, address);
}

}  // namespace

bool AutoFtpUploads(const std::string& adapterAddress, ReceiveSetupControls& controls,
                    const std::function<void()>& repaint) {
  const UploadStep zeb{"ZEB.CFG", "ZEB.CFG FTP ERROR", controls.AutoFTPZEBCheckBox1, controls.AutoFTPZEBColour,
                       LastSettings.AutoFtpZebConfig};
  const UploadStep nic{"NIC.REG", "NIC Registry FTP ERROR", controls.AutoFTPNICCheckBox1, controls.AutoFTPNICColour,
                       LastSettings.AutoFtpNicRegistry};
  const UploadStep esc{"ESCAPE.REG", "ESCAPE Registry FTP ERROR", controls.AutoFTPESCCheckBox1,
                       controls.AutoFTPESCColour, LastSettings.AutoFtpEscapeRegistry};
  const auto started = [&](const UploadStep& step) {
    step.colour = IndicatorColour::Lime;
    if (repaint) repaint();
  };
  const auto shown = [&](bool ok) {
    if (repaint) repaint();
    return ok;
  };
  if (!zeb.box && !nic.box && !esc.box) return true;
  // The adapter windows' FTP steps and these uploads never talk to an adapter at the same time.
  const ExclusiveFtpStep exclusive;
  if (!exclusive) {
    ShowError(kFtpStepRunningText, kProvisioningCaption);
    return false;
  }
  int uploaded = 0;
  if (zeb.box) {
    if (MapEditing.CurrentMapFileName.empty()) {
      ShowError("A MAP file must be selected", kProvisioningCaption);
      return false;
    }
    started(zeb);
    if (!shown(UploadZebConfiguration(zeb, adapterAddress))) return false;
    ++uploaded;
  }
  if (nic.box) {
    const std::string path(FixedText(LastSettings.NicRegistryPath));
    if (path.empty()) {
      ShowError("NIC registry file must be selected", kProvisioningCaption);
      return false;
    }
    started(nic);
    if (!shown(Upload(nic, path, adapterAddress))) return false;
    ++uploaded;
  }
  if (esc.box) {
    started(esc);
    if (!shown(Upload(esc, std::string(FixedText(LastSettings.EscapeRegistryPath)), adapterAddress))) return false;
    ++uploaded;
  }
  if (uploaded > 0) PostAdapterReset(0, AdapterLink.SelectedAdapterId.load());
  return true;
}

}  // namespace cvx
