// The FTP session to an adapter or a MAU NIC module (connect and log in, put, get, list, SITE commands,
// disconnect), on libcurl. It shows and logs nothing: every operation gives a result the caller must
// look at, and the server's last reply stays readable for the caller's messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ftp/AdapterFtpLogin.h"
#include "platform/ftp/FtpText.h"

namespace cvx {

struct FtpTimeouts {
  // The connection to the server up to the end of the login (libcurl counts the greeting and the login
  // in it, so it is as long as the read time-out), and the data connection in passive mode.
  int connectMs = 10000;
  // Active mode: how long the server may take to open the data connection to us.
  int listenMs = 2000;
  // A data transfer that moves no byte for this long is given up.
  int transferMs = 4000;
  // How long each reply on the control connection may take.
  int readMs = 10000;
};

struct FtpSettings {
  // Dotted IPv4 text; nothing else is taken.
  std::string host;
  std::uint16_t port = 21;
  FtpLogin login;
  bool passive = false;
  FtpTimeouts timeouts;
};

// The largest local file an upload sends: an adapter's largest files, its software images, are a few
// mebibytes, and its registries up to 5 MB.
inline constexpr std::uint64_t kMaxUploadBytes = std::uint64_t{64} << 20;

// An adapter's (or a MAU NIC module's) FTP service at host: port 21, the login of the setting
// `AdapterFtpLogin`, the adapters' time-outs.
FtpSettings AdapterFtpSettings(const std::string& host, bool passive);

enum class FtpFailure {
  kNone,
  // The connection was refused, timed out, reset or closed; the message is the error's own text.
  kNetwork,
  // The server answered with a negative reply; the message is that reply.
  kReply,
  // A local file could not be read or written.
  kLocalFile,
  // Nothing was sent: an argument held CR or LF, the host is not an address, there is no session, or
  // what the server sent is beyond what this side takes.
  kRefused,
};

struct [[nodiscard]] FtpResult {
  FtpFailure failure = FtpFailure::kNone;
  // The server's last reply code, 0 when none came.
  int replyCode = 0;
  // errno of a network or local-file failure (ECONNREFUSED, ETIMEDOUT, ECONNRESET, ...), else 0.
  int osError = 0;
  // What went wrong, for the caller's message; empty on success.
  std::string message;

  explicit operator bool() const { return failure == FtpFailure::kNone; }
};

// One session at a time; a second Connect ends the first. Transfers are binary.
class FtpSession {
 public:
  FtpSession();
  ~FtpSession();
  FtpSession(const FtpSession&) = delete;
  FtpSession& operator=(const FtpSession&) = delete;

  // Connects and logs in.
  FtpResult Connect(const FtpSettings& settings);
  // Stores the local file under remoteName, replacing a file of that name. Only a regular file of at most
  // kMaxUploadBytes is sent; anything else is refused before the server is asked to store it.
  FtpResult Put(const std::string& localPath, const std::string& remoteName);
  // Fetches remoteName into localPath. localPath is replaced only once the whole file has come; after
  // a failure it is as it was and no partial file is left.
  FtpResult Get(const std::string& remoteName, const std::string& localPath);
  // Fetches a name from a remote listing into folder under the name's last path component only.
  FtpResult GetIntoFolder(const std::string& listedName, const std::string& folder);
  // The file names of the login folder (NLST), in the server's order.
  FtpResult List(std::vector<std::string>& names);
  // Sends "SITE " and the command; any reply but a positive completion (2xx) is a failure.
  FtpResult Site(const std::string& command);
  // Ends the session, with QUIT while the connection stands; nothing to check.
  void Disconnect();

  bool Connected() const { return handle_ != nullptr; }
  // The server's last complete reply with its code ("550 No such file."), lines joined by '\n'.
  const std::string& LastReplyText() const { return lastReply_; }

 private:
  struct Operation;

  FtpResult Perform(Operation& operation);
  FtpResult Outcome(int curlCode, const Operation& operation);
  FtpResult NetworkFailure(int curlCode, const Operation& operation);
  FtpResult ReplyFailure(int curlCode) const;
  void PrepareHandle(const std::string& url);
  std::string UrlFor(std::string_view remoteName) const;
  void TakeReplyLine(std::string_view line);
  static std::size_t OnReplyLine(char* data, std::size_t size, std::size_t count, void* session);

  void* handle_ = nullptr;
  FtpSettings settings_;
  std::string lastReply_;
  int lastReplyCode_ = 0;
  // Complete replies taken in the session, so that an operation tells its own replies from older ones.
  std::size_t repliesTaken_ = 0;
  FtpReplyAssembler replies_;
};

// The last path component of a name from a remote listing ('/' and '\' both separate), or "" when
// nothing usable is left ("", "." or "..").
std::string LocalNameFromListing(std::string_view listedName);

}  // namespace cvx
