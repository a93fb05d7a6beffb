// The FTP provisioning of a Kestrel-10 adapter and of the MAU NIC module: one file put under a fixed
// name, the adapter's reset, and the MAU NIC's download-mode sequence with its registries' CRC-32
// values. Each operation reports its own failure in two boxes (what went wrong, then what could not be
// done) and blocks the user-interface thread. Qt-free.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/ftp/FtpSession.h"

namespace cvx {

inline constexpr const char* kProvisioningCaption = "Corvexanth";
inline constexpr const char* kInvalidAdapterAddressText = "Invalid IP Address specified for Kestrel-10";
inline constexpr const char* kInvalidMauNicAddressText = "Invalid IP Address specified for MAU NIC";

// The wait between the MAU NIC's download mode and the loading, which the module needs to change mode;
// tests shorten it.
extern std::chrono::milliseconds MauNicModeChangePause;

// Dotted IPv4 text other than 0.0.0.0 (which on Linux reaches this machine), blanks around it allowed.
bool IsProvisioningAddress(const std::string& text);

// The FTP settings for the adapter at the dotted address: passive when the adapter whose id is the
// address's last number reports software level 6 or more with the passive-FTP capability.
FtpSettings AdapterProvisioningSettings(const std::string& address);

// The first box of a failed FTP step: the error's own text, or for a negative reply replyPrefix and the
// server's reply.
inline constexpr const char* kProvisioningReplyPrefix = "Last FTP Response: ";
std::string FtpFailureText(const FtpResult& result, const FtpSession& session,
                           const char* replyPrefix = kProvisioningReplyPrefix);

// The standard CRC-32 of a whole file, read in 32 KiB pieces; nothing (error set) when it cannot be read or
// is not one an upload sends (a regular file of at most kMaxUploadBytes).
std::optional<std::uint32_t> FileCrc32(const std::string& path, int& error);

// The file of fileText (trimmed; blank: nothing to send, 0) to the adapter at addressText under
// remoteName; 0 when sent, -1 after the two boxes.
int PutFileToKestrel(const std::string& fileText, const std::string& addressText, const char* remoteName);

// Connects and sends the SITE command, which the peer may answer, or acknowledge by dropping the
// connection (a reset, or a close before any reply) as an adapter does when it restarts and the MAU NIC
// when it changes mode: that drop is success. The session is left to the caller.
FtpResult SiteExpectingDrop(FtpSession& session, const FtpSettings& settings, const std::string& command);

// SITE "Reset" to the adapter at addressText, then the session closed. 0 when the adapter accepted it or
// dropped the connection after it (it restarts); a refused connection or login or a negative reply
// gives -1 after the two boxes.
int ResetKestrel(const std::string& addressText);

// What the MAU NIC sequence takes from a set tab.
struct MauNicFiles {
  std::string nicRegistry;
  std::string escapeRegistry;
  std::string address;
};
enum class MauNicFile { EscapeRegistry, NicRegistry };

// The MAU NIC's registries loaded: download mode ("attrib 3 DEOS"), a pause, "kfsifaceon", each
// registry's "integrity 0x%08X" and the file itself under its own name (called back once sent), then
// normal mode ("attrib 0 DEOS"). 0 when done or when neither file is named; -1 after the two boxes.
// Both named files must be readable, and their names fit for a command line, before the module is
// touched.
int LoadMauNicRegistries(const MauNicFiles& files, const std::function<void(MauNicFile)>& sent);

}  // namespace cvx
