#include "rxsetup/AdapterProvisioning.h"

#include <arpa/inet.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "engine/Crc32.h"
#include "engine/FormatText.h"
#include "engine/Socketclass.h"
#include "engine/TextUtil.h"
#include "engine/adapter/AdapterTables.h"
#include "platform/Dialogs.h"
#include "platform/RegularFile.h"
#include "rxsetup/AdapterPresence.h"

namespace cvx {

std::chrono::milliseconds MauNicModeChangePause{2000};

namespace {

constexpr std::size_t kCrcPieceBytes = 32768;
constexpr const char* kMauNicLoadFailedText = "Error transferring files to MAU NIC.";

void ShowFailure(const std::string& what, const std::string& consequence) {
  ShowError(what, kProvisioningCaption);
  ShowError(consequence, kProvisioningCaption);
}

// The adapter restarts, and the module changes mode, by dropping the connection: a reset, or a close
// before any reply.
bool DroppedAfterCommand(const FtpResult& result) {
  return result.failure == FtpFailure::kNetwork &&
         (result.osError == 0 || result.osError == ECONNRESET || result.osError == EPIPE);
}

// On failure the session is closed and the two boxes shown.
bool SendSiteExpectingDrop(FtpSession& session, const FtpSettings& settings, const std::string& command,
                           const std::string& consequence) {
  const FtpResult result = SiteExpectingDrop(session, settings, command);
  if (result) return true;
  const std::string text = FtpFailureText(result, session);
  session.Disconnect();
  ShowFailure(text, consequence);
  return false;
}

std::string FileNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

struct MauNicRegistry {
  MauNicFile which;
  std::string path;
  std::string name;
  std::uint32_t crc = 0;
};

// The named registries' names and CRC-32 values; false after the two boxes when one cannot be sent.
bool PrepareRegistries(std::vector<MauNicRegistry>& registries) {
  for (MauNicRegistry& registry : registries) {
    if (registry.path.empty()) continue;
    registry.name = FileNameOf(registry.path);
    if (registry.name.empty() || HoldsLineBreak(registry.name)) {
      ShowFailure("The MAU NIC cannot take the file name of " + registry.path, kMauNicLoadFailedText);
      return false;
    }
    int error = 0;
    const std::optional<std::uint32_t> crc = FileCrc32(registry.path, error);
    if (!crc) {
      ShowFailure("Cannot read " + registry.path + ": " + OpenErrorText(error, kMaxUploadBytes), kMauNicLoadFailedText);
      return false;
    }
    registry.crc = *crc;
  }
  return true;
}

bool LoadRegistries(FtpSession& session, const FtpSettings& settings, const std::vector<MauNicRegistry>& registries,
                    const std::function<void(MauNicFile)>& sent) {
  FtpResult result = session.Connect(settings);
  if (result) result = session.Site("kfsifaceon");
  for (const MauNicRegistry& registry : registries) {
    if (result) result = session.Site(FormatText("integrity 0x%08X", registry.crc));
    if (!result || registry.path.empty()) continue;
    result = session.Put(registry.path, registry.name);
    if (result && sent) sent(registry.which);
  }
  const std::string text = result ? std::string() : FtpFailureText(result, session);
  session.Disconnect();
  if (!result) ShowFailure(text, kMauNicLoadFailedText);
  return static_cast<bool>(result);
}

}  // namespace

FtpResult SiteExpectingDrop(FtpSession& session, const FtpSettings& settings, const std::string& command) {
  FtpResult result = session.Connect(settings);
  if (!result) return result;
  result = session.Site(command);
  return DroppedAfterCommand(result) ? FtpResult{} : result;
}

bool IsProvisioningAddress(const std::string& text) {
  std::uint32_t address = 0;
  return ParseIpv4(std::string(TrimmedText(text)), address) && address != 0;
}

FtpSettings AdapterProvisioningSettings(const std::string& address) {
  std::uint32_t networkOrder = 0;
  bool passive = false;
  if (ParseIpv4(address, networkOrder)) {
    const int id = static_cast<int>(ntohl(networkOrder) & 0xFF);
    passive = IsAdapterId(id) && HasCapability(AdapterLink.StatusSnapshot(id), kCapabilityPassiveFtp);
  }
  return AdapterFtpSettings(address, passive);
}

std::string FtpFailureText(const FtpResult& result, const FtpSession& session, const char* replyPrefix) {
  if (result.failure != FtpFailure::kReply) return result.message;
  const std::string_view reply = TrimmedText(session.LastReplyText());
  return replyPrefix + std::string(reply.empty() ? std::string_view(result.message) : reply);
}

std::optional<std::uint32_t> FileCrc32(const std::string& path, int& error) {
  const FileHandle file(OpenRegularFileStream(path, error, kMaxUploadBytes));
  if (!file) return std::nullopt;
  std::vector<std::uint8_t> piece(kCrcPieceBytes);
  std::uint32_t crc = 0;
  for (std::size_t n; (n = std::fread(piece.data(), 1, piece.size(), file.get())) > 0;) Crc32Accumulate(piece.data(), n, crc);
  if (std::ferror(file.get())) {
    error = EIO;
    return std::nullopt;
  }
  return crc;
}

int PutFileToKestrel(const std::string& fileText, const std::string& addressText, const char* remoteName) {
  const std::string file(TrimmedText(fileText));
  if (file.empty()) return 0;
  const std::string address(TrimmedText(addressText));
  if (!IsProvisioningAddress(address)) {
    ShowError(kInvalidAdapterAddressText, kProvisioningCaption);
    return -1;
  }
  FtpSession session;
  FtpResult result = session.Connect(AdapterProvisioningSettings(address));
  if (result) result = session.Put(file, remoteName);
  if (result) return 0;
  const std::string text = FtpFailureText(result, session);
  session.Disconnect();
  ShowFailure(text, "Error transferring the following file to the Kestrel-10:\n\n" + file);
  return -1;
}

int ResetKestrel(const std::string& addressText) {
  const std::string address(TrimmedText(addressText));
  if (!IsProvisioningAddress(address)) {
    ShowError(kInvalidAdapterAddressText, kProvisioningCaption);
    return -1;
  }
  FtpSession session;
  const bool reset = SendSiteExpectingDrop(session, AdapterProvisioningSettings(address), "Reset",
                                           "Error resetting Kestrel-10");
  session.Disconnect();
  return reset ? 0 : -1;
}

int LoadMauNicRegistries(const MauNicFiles& files, const std::function<void(MauNicFile)>& sent) {
  std::vector<MauNicRegistry> registries{{MauNicFile::EscapeRegistry, std::string(TrimmedText(files.escapeRegistry))},
                                         {MauNicFile::NicRegistry, std::string(TrimmedText(files.nicRegistry))}};
  if (registries[0].path.empty() && registries[1].path.empty()) return 0;
  const std::string address(TrimmedText(files.address));
  if (!IsProvisioningAddress(address)) {
    ShowError(kInvalidMauNicAddressText, kProvisioningCaption);
    return -1;
  }
  if (!PrepareRegistries(registries)) return -1;
  // The module is always served in active mode.
  const FtpSettings settings = AdapterFtpSettings(address, false);
  FtpSession session;
  if (!SendSiteExpectingDrop(session, settings, "attrib 3 DEOS", "Error putting NIC into download mode")) return -1;
  session.Disconnect();
  std::this_thread::sleep_for(MauNicModeChangePause);
  if (!LoadRegistries(session, settings, registries, sent)) return -1;
  if (!SendSiteExpectingDrop(session, settings, "attrib 0 DEOS", "Error putting NIC into normal mode")) return -1;
  session.Disconnect();
  return 0;
}

}  // namespace cvx
