// The control-connection-only FTP client of an adapter: log in, send SITE commands, read their reply
// codes. The media format uses it because its final reply comes only when the card is done.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Socketclass.h"
#include "platform/ftp/FtpText.h"

namespace cvx {

// Runs on the calling thread and polls; no call blocks longer than its time-out. Results are 0 or a
// reply code, -1 on failure; nothing is shown or logged here.
class FtpClientClass {
 public:
  static constexpr std::uint16_t kFtpPort = 21;
  // Each reply of the login.
  static constexpr int kLoginReplyTimeoutMs = 1000;
  // An adapter that does not take the connection is given up after this, not after the system's own
  // connect time-out of about two minutes.
  static constexpr int kConnectTimeoutMs = 2000;
  // "SITE " and the text fit 128 bytes with a terminator.
  static constexpr std::size_t kMaxSiteTextLength = 122;
  static constexpr std::size_t kReceiveChunk = 256;
  // A reply is complete at its line end; bytes that came without one are a complete line once this long
  // passes without a further byte, as some adapters end their banner without CR LF.
  static constexpr std::chrono::milliseconds kReplyQuiet{250};

  FtpClientClass();
  ~FtpClientClass();
  FtpClientClass(const FtpClientClass&) = delete;
  FtpClientClass& operator=(const FtpClientClass&) = delete;

  // Connects to the adapter (host byte order) and logs in with the bare USER and PASS: 0 or -1.
  int Login(std::uint32_t hostOrderAddress, std::uint16_t port = kFtpPort);
  // Waits up to timeoutMs for one complete reply: its code; -1 on time-out, when the reply does not
  // start with a number, when the connection has closed, or with no socket. The reply's text (at most
  // replySize - 1 characters, NUL-terminated) goes to replyText when one is given.
  int WaitReply(int timeoutMs, char* replyText = nullptr, std::size_t replySize = 0);
  // Sends "SITE " and the text. With a time-out: the reply code as WaitReply gives it; with 0: 0 once
  // sent, the reply is left for a later read. -1 when the text is too long or holds a line break, when
  // the send fails, or with no socket.
  int SiteCommand(std::string_view text, int timeoutMs = 0, char* replyText = nullptr, std::size_t replySize = 0);
  // One look without waiting: 0 while no complete reply has come, the reply code when one has; -1 when
  // it does not start with a number, when the connection has closed, or with no socket.
  int PollReply(char* replyText = nullptr, std::size_t replySize = 0);
  // Destroys the socket; later calls return -1.
  void Close();

 private:
  // 1 with the next complete reply in reply, 0 while none has come, -1 when the connection has closed
  // or the peer sends more than any reply holds. At most one receive.
  int NextReply(std::string& reply);
  bool TakeReceivedReply(std::string& reply);
  // The bytes after the last line end taken as a line of their own, once kReplyQuiet has passed since
  // the last byte came; true when that completes a reply.
  bool TakeQuietPartialLine(std::string& reply);
  // How long a wait for bytes may last before the partial line is due, at most limitMs.
  int WaitBeforeQuiet(int limitMs) const;
  int SendLine(std::string_view line);

  std::unique_ptr<SocketClass> socket_;
  // Received bytes after the last complete line, and when the last byte came.
  std::string partialLine_;
  std::chrono::steady_clock::time_point lastByteAt_;
  FtpReplyAssembler replies_;
};

}  // namespace cvx
