/*
 * Runs FtpClientClass against a scripted server on the loopback interface and checks its return
 * codes, reply texts and the bytes it sends. ScriptedPeer listens in its constructor, then a
 * thread accepts one client, waits for each expected line and sends the step's chunks. The test
 * thread drives the client and compares what the peer collected. The received bytes are shared
 * under a mutex, and an atomic flag ends the peer's short waits. Tests past login prefix their
 * steps with the same three login steps.
 */
#include "engine/adapter/Ftpclientclass.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/WaitUntil.h"

namespace cvx {
namespace {

using namespace std::chrono_literals;
// Held in host byte order, hence the htonl before bind.
constexpr std::uint32_t kLoopback = 0x7F000001;

// What the peer does once a line has come (or at once, for an empty line): send each chunk, pausing
// between them, then perhaps close.
struct PeerStep {
  // Written without CR LF, which AwaitLine adds; without the ending a longer line that starts the
  // same would match too.
  std::string awaitLine;
  std::vector<std::string> chunks;
  // Closing also ends the script, so steps after this one are not played.
  bool closeAfter = false;
};

// A one-connection FTP server on loopback that plays a script and keeps every byte it received.
class ScriptedPeer {
 public:
  // The port is left at 0, so the system picks a free one and getsockname reads it back. Listening
  // starts before the thread does, so a client can connect as soon as the constructor returns,
  // even if accept has not run yet.
  explicit ScriptedPeer(std::vector<PeerStep> script) : script_(std::move(script)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(kLoopback);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener_, 1), 0);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~ScriptedPeer() { Finish(); }

  std::uint16_t Port() const { return port_; }
  // Everything received so far.
  std::string Received() {
    std::lock_guard lock(mutex_);
    return received_;
  }
  // Stops the peer and gives everything it received.
  std::string Finish() {
    // The flag must be set before the join, or a peer waiting for a client or a line would not
    // end. The listener is closed only after the join because the thread polls it. A second call,
    // as from the destructor after a test's own, finds nothing to join or close and returns the
    // same text.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  void Run() {
    pollfd waiter{listener_, POLLIN, 0};
    // Waits in slices of 20 ms so that Finish is noticed even when no client ever connects.
    while (!stop_ && ::poll(&waiter, 1, 20) == 0) {}
    if (stop_) return;
    const int connection = ::accept(listener_, nullptr, nullptr);
    bool open = true;
    for (const PeerStep& step : script_) {
      // The client left or the test is ending: the remaining steps are dropped and the connection
      // is closed below.
      if (!step.awaitLine.empty() && !AwaitLine(connection, step.awaitLine)) break;
      for (std::size_t i = 0; i < step.chunks.size(); ++i) {
        // The pause lets the client see the chunks as separate arrivals; sent back to back, TCP
        // could join them and the split-reply cases would test nothing.
        if (i > 0) std::this_thread::sleep_for(30ms);
        ::send(connection, step.chunks[i].data(), step.chunks[i].size(), MSG_NOSIGNAL);
      }
      if (step.closeAfter) {
        ::close(connection);
        // Keeps the code below from reading or closing the descriptor a second time.
        open = false;
        break;
      }
    }
    // Keeps collecting after the last step, so commands the script does not await also show up in
    // the received text.
    while (open && !stop_ && Receive(connection, 20) >= 0) {}
    if (open) ::close(connection);
  }

  // Reads until the line (with its CR LF) has come; false when the client left or the test ends.
  bool AwaitLine(int connection, const std::string& line) {
    const std::string wanted = line + "\r\n";
    for (;;) {
      {
        // The lock covers only the search: Receive takes the same non-recursive mutex, so holding
        // it across that call would deadlock.
        std::lock_guard lock(mutex_);
        if (received_.find(wanted, scanned_) != std::string::npos) {
          // Moves past the match, so a repeated line must really be sent again: three "SITE cf"
          // steps need three commands.
          scanned_ = received_.find(wanted, scanned_) + wanted.size();
          return true;
        }
      }
      if (stop_ || Receive(connection, 20) < 0) return false;
    }
  }

  // One wait for bytes: their count, 0 when none came, -1 when the client closed.
  int Receive(int connection, int waitMs) {
    pollfd waiter{connection, POLLIN, 0};
    // A time-out and a failed poll both give 0, after which the callers check stop_ and try again.
    if (::poll(&waiter, 1, waitMs) <= 0) return 0;
    char chunk[512];
    const ssize_t n = ::recv(connection, chunk, sizeof chunk, 0);
    if (n <= 0) return -1;
    std::lock_guard lock(mutex_);
    received_.append(chunk, static_cast<std::size_t>(n));
    return static_cast<int>(n);
  }

  std::vector<PeerStep> script_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string received_;
  std::size_t scanned_ = 0;
};

// With no line to await, the greeting goes out as soon as the client is accepted.
const PeerStep kBanner{"", {"220 Ready\r\n"}};
const PeerStep kAskPassword{"USER", {"331 Password\r\n"}};
const PeerStep kLoggedIn{"PASS", {"230 Logged in\r\n"}};

// The bytes sent are compared whole, so a case also shows where the login stopped: a refused user
// must not be followed by PASS.
struct LoginCase {
  const char* name;
  std::vector<PeerStep> script;
  int result;
  const char* sent;
};

// Covers the ways a login can go: 331 leads to PASS, 230 ends it at once, 530 fails it. Replies
// may come in pieces, over several lines or without a line end. An empty script accepts the client
// and stays silent, which must give -1 with nothing sent.
TEST(FtpClientClass, LoginFollowsTheAdaptersReplies) {
  const LoginCase cases[] = {
      {"password asked", {kBanner, kAskPassword, kLoggedIn}, 0, "USER\r\nPASS\r\n"},
      {"logged in without password", {kBanner, {"USER", {"230 Logged in\r\n"}}}, 0, "USER\r\n"},
      {"user refused", {kBanner, {"USER", {"530 Not you\r\n"}}}, -1, "USER\r\n"},
      {"password refused", {kBanner, kAskPassword, {"PASS", {"530 Not you\r\n"}}}, -1, "USER\r\nPASS\r\n"},
      {"multi-line banner", {{"", {"220-Welcome to the\r\n220-Kestrel-10\r\n220 Ready\r\n"}}, kAskPassword, kLoggedIn},
       0, "USER\r\nPASS\r\n"},
      {"banner in pieces", {{"", {"2", "20 Rea", "dy\r\n"}}, kAskPassword, {"PASS", {"23", "0 In\r", "\n"}}},
       0, "USER\r\nPASS\r\n"},
      {"banner without a line end", {{"", {"220 Ready"}}, kAskPassword, kLoggedIn}, 0, "USER\r\nPASS\r\n"},
      {"no reply with a line end", {{"", {"220 Ready"}}, {"USER", {"331 Password"}}, {"PASS", {"230 In"}}}, 0,
       "USER\r\nPASS\r\n"},
      {"multi-line banner ending without a line end", {{"", {"220-Welcome\r\n220 Ready"}}, kAskPassword, kLoggedIn},
       0, "USER\r\nPASS\r\n"},
      {"banner without a code", {{"", {"Hello\r\n"}}}, -1, ""},
      {"other code for the banner", {{"", {"421 Busy\r\n"}}}, -1, ""},
      {"no banner", {}, -1, ""},
  };
  for (const LoginCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own peer and port, so bytes of one cannot turn up in the next.
    ScriptedPeer peer(c.script);
    FtpClientClass client;
    EXPECT_EQ(client.Login(kLoopback, peer.Port()), c.result);
    client.Close();
    EXPECT_EQ(peer.Finish(), c.sent);
  }
}

// A logged-in client, then the steps of the test.
std::vector<PeerStep> AfterLogin(std::vector<PeerStep> steps) {
  std::vector<PeerStep> script{kBanner, kAskPassword, kLoggedIn};
  script.insert(script.end(), steps.begin(), steps.end());
  return script;
}

TEST(FtpClientClass, SiteCommandGivesTheReplyCodeAndItsTextCutToTheBuffer) {
  ScriptedPeer peer(AfterLogin({{"SITE cf", {"200 OK\r\n"}},
                                {"SITE cf", {"500 No CompactFlash card\r\n"}},
                                {"SITE cf", {"50", "1 No line end"}}}));
  FtpClientClass client;
  ASSERT_EQ(client.Login(kLoopback, peer.Port()), 0);
  // Room for three characters and the terminating zero, so "200 OK" is cut to "200" while the
  // returned code stays whole.
  char small[4];
  EXPECT_EQ(client.SiteCommand("cf", 1000, small, sizeof small), 200);
  EXPECT_STREQ(small, "200");
  char reply[256];
  EXPECT_EQ(client.SiteCommand("cf", 1000, reply, sizeof reply), 500);
  EXPECT_STREQ(reply, "500 No CompactFlash card\r\n");
  // In two pieces and without a line end: whole once no further byte has come for a while.
  EXPECT_EQ(client.SiteCommand("cf", 1000, reply, sizeof reply), 501);
  EXPECT_STREQ(reply, "501 No line end");
}

// With a wait of 0 the command returns 0 at once and the reply is fetched by polling. The first
// chunk is just "2", some 30 ms before the rest, so a poll in between must report 0 and not take
// it for a code.
TEST(FtpClientClass, FormatIsSentWithoutWaitingAndItsFinalReplyPolled) {
  ScriptedPeer peer(AfterLogin({{"SITE full format", {"2", "00 Format complete\r\n"}}}));
  FtpClientClass client;
  ASSERT_EQ(client.Login(kLoopback, peer.Port()), 0);
  ASSERT_EQ(client.SiteCommand("full format", 0, nullptr, 0), 0);
  char reply[256];
  int code = 0;
  // Up to 100 polls, 20 ms apart, bound the wait to about two seconds if no reply comes.
  for (int polls = 0; polls < 100 && code == 0; ++polls) {
    code = client.PollReply(reply, sizeof reply);
    if (code == 0) std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(code, 200);
  EXPECT_STREQ(reply, "200 Format complete\r\n");
  client.Close();
  EXPECT_NE(peer.Finish().find("USER\r\nPASS\r\nSITE full format\r\n"), std::string::npos);
}

// Two replies arrive in one send; the second must be kept for the next PollReply, and the third
// call finds nothing. In the multi-line reply the inner " 200" line starts with a space, so only
// "211 " ends it.
TEST(FtpClientClass, RepliesAreTakenOneAtATimeWholeAndInOrder) {
  ScriptedPeer peer(AfterLogin({{"SITE format", {"150 Formatting\r\n200 Done\r\n"}},
                                {"SITE cf", {"211-Status\r\n 200 this line is inside\r\n211 End\r\n"}}}));
  FtpClientClass client;
  ASSERT_EQ(client.Login(kLoopback, peer.Port()), 0);
  EXPECT_EQ(client.SiteCommand("format", 1000, nullptr, 0), 150);
  EXPECT_EQ(client.PollReply(nullptr, 0), 200);
  EXPECT_EQ(client.PollReply(nullptr, 0), 0);
  char reply[256];
  EXPECT_EQ(client.SiteCommand("cf", 1000, reply, sizeof reply), 211);
  EXPECT_STREQ(reply, "211-Status\r\n 200 this line is inside\r\n211 End\r\n");
}

// The peer closes without replying. PollReply must turn from 0, still waiting, to -1, and
// WaitReply must then give -1 too.
TEST(FtpClientClass, AConnectionClosedByTheAdapterEndsTheWaitAtOnce) {
  ScriptedPeer peer(AfterLogin({{"SITE format", {}, true}}));
  FtpClientClass client;
  ASSERT_EQ(client.Login(kLoopback, peer.Port()), 0);
  ASSERT_EQ(client.SiteCommand("format", 0, nullptr, 0), 0);
  int code = 0;
  for (int polls = 0; polls < 100 && code == 0; ++polls) {
    code = client.PollReply(nullptr, 0);
    if (code == 0) std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(code, -1);
  EXPECT_EQ(client.WaitReply(1000, nullptr, 0), -1);
}

// Three bad starts: 256 nines, too large for an int; no digits at all; and a negative number. None
// may come back as a code.
TEST(FtpClientClass, RepliesThatDoNotStartWithAUsableNumberGiveMinusOne) {
  const std::string digits(256, '9');
  ScriptedPeer peer(AfterLogin({{"SITE a", {digits + "\r\n"}}, {"SITE b", {"OK\r\n"}}, {"SITE c", {"-5 odd\r\n"}}}));
  FtpClientClass client;
  ASSERT_EQ(client.Login(kLoopback, peer.Port()), 0);
  for (const char* text : {"a", "b", "c"}) {
    SCOPED_TRACE(text);
    char reply[256];
    EXPECT_EQ(client.SiteCommand(text, 1000, reply, sizeof reply), -1);
  }
}

// The limit itself is accepted and one character more is refused. A line break is refused because
// FTP ends a command there, so the rest would go out as a command of its own.
TEST(FtpClientClass, TextsTooLongOrHoldingALineBreakAreNotSent) {
  const std::string longest(FtpClientClass::kMaxSiteTextLength, 'x');
  ScriptedPeer peer(AfterLogin({}));
  FtpClientClass client;
  ASSERT_EQ(client.Login(kLoopback, peer.Port()), 0);
  EXPECT_EQ(client.SiteCommand(longest + "x", 0, nullptr, 0), -1);
  EXPECT_EQ(client.SiteCommand("cf\r\nDELE system.cfg", 0, nullptr, 0), -1);
  EXPECT_EQ(client.SiteCommand("cf\n", 0, nullptr, 0), -1);
  EXPECT_EQ(client.SiteCommand(longest, 0, nullptr, 0), 0);
  // What went before the accepted text has reached the peer once it has.
  EXPECT_TRUE(testing::WaitUntil([&] { return peer.Received().ends_with("SITE " + longest + "\r\n"); }));
  client.Close();
  // An exact comparison, so any byte of the three refused texts would fail it.
  EXPECT_EQ(peer.Finish(), "USER\r\nPASS\r\nSITE " + longest + "\r\n");
}

// Address 0 fails the login, and after Close even a login with a usable address gives -1, so a
// closed client cannot be reopened. The buffer starts as "x" to show that failed calls leave it
// untouched.
TEST(FtpClientClass, NoCallWorksAfterCloseOrWithoutAnAdapter) {
  FtpClientClass client;
  EXPECT_EQ(client.Login(0), -1);
  client.Close();
  char reply[8] = "x";
  EXPECT_EQ(client.Login(kLoopback, 21), -1);
  EXPECT_EQ(client.WaitReply(10, reply, sizeof reply), -1);
  EXPECT_EQ(client.SiteCommand("cf", 0, reply, sizeof reply), -1);
  EXPECT_EQ(client.PollReply(reply, sizeof reply), -1);
  EXPECT_STREQ(reply, "x");
}

}  // namespace
}  // namespace cvx
