/*
 * Talks to an adapter over the FTP control connection, through one socket that Login connects and
 * then makes non-blocking. WaitReply and PollReply both read through NextReply, which gathers
 * bytes in partialLine_, hands finished lines to replies_ and gives back one reply at a time.
 * Replies are matched to commands by order alone, so a reply left unread is the one the next read
 * returns. The socket is made only in the constructor, so a new login after Close needs a new
 * object.
 */
#include "engine/adapter/Ftpclientclass.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace cvx {

namespace {

// More than any adapter reply holds; a peer that sends more without ending its reply is cut off.
constexpr std::size_t kMaxReplyBytes = 4096;

constexpr int kServiceReady = 220;
constexpr int kLoggedIn = 230;
constexpr int kPasswordNeeded = 331;

// The reply code, with the reply's text copied into the caller's buffer (cut to fit, NUL-terminated).
int Deliver(const std::string& reply, char* replyText, std::size_t replySize) {
  if (replyText && replySize > 0) {
    // One byte is kept for the terminator: with a replySize of 8, a 20-character reply is cut to 7
    // characters.
    const std::size_t n = std::min(reply.size(), replySize - 1);
    std::memcpy(replyText, reply.data(), n);
    replyText[n] = '\0';
  }
  return FtpReplyCode(reply);
}

}  // namespace

FtpClientClass::FtpClientClass() : socket_(std::make_unique<SocketClass>(SocketClass::kTcp)) {}

FtpClientClass::~FtpClientClass() = default;

void FtpClientClass::Close() {
  socket_.reset();
  partialLine_.clear();
  replies_.Reset();
}

int FtpClientClass::Login(std::uint32_t hostOrderAddress, std::uint16_t port) {
  // Address 0 reaches this machine on Linux, never an adapter.
  if (!socket_ || hostOrderAddress == 0) return -1;
  // Connect has its own time-out and runs first; the socket must be non-blocking afterwards, or
  // the Receive in NextReply could hold PollReply and WaitReply past their limits.
  if (socket_->Connect(hostOrderAddress, port, kConnectTimeoutMs) != 0 || socket_->SetNonBlocking() != 0) return -1;
  if (WaitReply(kLoginReplyTimeoutMs) != kServiceReady) return -1;
  // The adapter's service takes USER and PASS without a name or a password here.
  if (SendLine("USER") != 0) return -1;
  const int user = WaitReply(kLoginReplyTimeoutMs);
  if (user == kLoggedIn) return 0;
  if (user != kPasswordNeeded || SendLine("PASS") != 0) return -1;
  return WaitReply(kLoginReplyTimeoutMs) == kLoggedIn ? 0 : -1;
}

int FtpClientClass::WaitReply(int timeoutMs, char* replyText, std::size_t replySize) {
  if (!socket_) return -1;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    std::string reply;
    const int next = NextReply(reply);
    if (next > 0) return Deliver(reply, replyText, replySize);
    if (next < 0) return -1;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    const auto left = timeoutMs - elapsed.count();
    if (left < 0) return -1;
    // The wait ends early when a partial line falls due, because no further byte would end it:
    // with 900 ms left and the last byte 100 ms old, it lasts at most 150 ms.
    socket_->WaitReadable(WaitBeforeQuiet(static_cast<int>(left)));
  }
}

int FtpClientClass::PollReply(char* replyText, std::size_t replySize) {
  if (!socket_) return -1;
  std::string reply;
  const int next = NextReply(reply);
  if (next < 0) return -1;
  return next == 0 ? 0 : Deliver(reply, replyText, replySize);
}

int FtpClientClass::SiteCommand(std::string_view text, int timeoutMs, char* replyText, std::size_t replySize) {
  // A line break inside the text would end the SITE line early and send the rest as a second
  // command.
  if (!socket_ || text.size() > kMaxSiteTextLength || HoldsLineBreak(text)) return -1;
  if (SendLine("SITE " + std::string(text)) != 0) return -1;
  return timeoutMs > 0 ? WaitReply(timeoutMs, replyText, replySize) : 0;
}

int FtpClientClass::SendLine(std::string_view line) {
  const std::string wire = std::string(line) + "\r\n";
  return socket_->Send(wire.data(), wire.size()) == static_cast<int>(wire.size()) ? 0 : -1;
}

int FtpClientClass::NextReply(std::string& reply) {
  if (TakeReceivedReply(reply)) return 1;
  char chunk[kReceiveChunk];
  const int n = socket_->Receive(chunk, sizeof chunk);
  if (n < 0) return -1;
  if (n > 0) {
    partialLine_.append(chunk, static_cast<std::size_t>(n));
    lastByteAt_ = std::chrono::steady_clock::now();
  }
  if (TakeReceivedReply(reply) || TakeQuietPartialLine(reply)) return 1;
  return partialLine_.size() + replies_.PendingSize() > kMaxReplyBytes ? -1 : 0;
}

bool FtpClientClass::TakeQuietPartialLine(std::string& reply) {
  if (partialLine_.empty() || std::chrono::steady_clock::now() - lastByteAt_ < kReplyQuiet) return false;
  const std::string line = std::move(partialLine_);
  partialLine_.clear();
  return replies_.Take(line, reply);
}

int FtpClientClass::WaitBeforeQuiet(int limitMs) const {
  if (partialLine_.empty()) return limitMs;
  // Rounded up, so that the wait does not end a fraction of a millisecond before the line is due;
  // an overdue line gives 0.
  const auto due = std::chrono::ceil<std::chrono::milliseconds>(lastByteAt_ + kReplyQuiet - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<std::int64_t>(due.count(), 0, limitMs));
}

bool FtpClientClass::TakeReceivedReply(std::string& reply) {
  std::size_t lineStart = 0;
  bool complete = false;
  while (!complete) {
    const std::size_t lineEnd = partialLine_.find('\n', lineStart);
    if (lineEnd == std::string::npos) break;
    complete = replies_.Take(std::string_view(partialLine_).substr(lineStart, lineEnd + 1 - lineStart), reply);
    lineStart = lineEnd + 1;
  }
  // Lines handed to replies_ are removed even when no reply is complete, or the next call would
  // feed them in twice. Lines after a completed reply stay for the next call.
  partialLine_.erase(0, lineStart);
  return complete;
}

}  // namespace cvx
