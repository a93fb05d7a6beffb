// The control-only client against the simulator's adapter FTP service at 127.0.0.N port 21, and
// against addresses where nothing listens or nothing answers.
#include "engine/adapter/Ftpclientclass.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "engine/Socketclass.h"
#include "tests/e2e/ftp/FtpPeers.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx {
namespace {

using namespace std::chrono_literals;
using testing::HostOrderAddress;
using testing::SimulatedAdapterFtp;
using testing::Stopwatch;
using testing::UnansweringAddress;
using testing::WriteFileText;

// Added to the client's own time-outs in the bounds below, so that a slow machine does not fail a
// test whose time-out worked.
constexpr long long kSlackMs = 3000;

// Above 75 characters the service greets with a multi-line reply.
const std::string kLongBanner(100, 'K');

// Polls every 100 ms, as the media format does, until a reply comes or the wait runs out.
int PollUntilReply(FtpClientClass& client, char* reply, std::size_t size, std::chrono::milliseconds limit) {
  Stopwatch waiting;
  for (;;) {
    const int code = client.PollReply(reply, size);
    // A code of 0 means no reply yet, so 0 comes back only once the limit has passed; a lost
    // connection gives -1 and ends the loop just as a reply does. The clock is read after the
    // poll, so at least one poll is made.
    if (code != 0 || waiting.ElapsedMs() > limit.count()) return code;
    std::this_thread::sleep_for(100ms);
  }
}

TEST(FtpClientClassWithAdapter, FormatsTheMediaWithTheSequenceOfTheMediaFormat) {
  // The login has to read this greeting to its last line, or a leftover line would pass for the
  // reply to USER. The 300 ms delay spans several polls of 100 ms.
  SimulatedAdapterFtp adapter("127.0.0.6", {"--banner", kLongBanner, "--format-delay-ms", "300"});
  ASSERT_TRUE(adapter.Ready());
  for (const char* format : {"format", "full format"}) {
    SCOPED_TRACE(format);
    // Written again in each pass, because the format of the pass before erased it.
    WriteFileText(adapter.Root() + "/system.cfg", "erased by the format");
    FtpClientClass client;
    ASSERT_EQ(client.Login(HostOrderAddress("127.0.0.6")), 0);
    char reply[256];
    EXPECT_EQ(client.SiteCommand("cf", 1000, reply, sizeof reply), 200);
    // With a wait of 0 and no buffer the call returns 0 ahead of the reply, which PollUntilReply
    // then collects.
    ASSERT_EQ(client.SiteCommand(format, 0, nullptr, 0), 0);
    EXPECT_EQ(PollUntilReply(client, reply, sizeof reply, 120s), 200);
    EXPECT_FALSE(std::filesystem::exists(adapter.Root() + "/system.cfg"));
    EXPECT_TRUE(adapter.Received("SITE", format));
  }
  // The empty arguments show that the client logs in with bare commands, without a name or a
  // password.
  EXPECT_TRUE(adapter.Received("USER", ""));
  EXPECT_TRUE(adapter.Received("PASS", ""));
  EXPECT_TRUE(adapter.Received("SITE", "cf"));
}

TEST(FtpClientClassWithAdapter, TheSimulatorTakesTheBareLoginAlsoWithoutALineEnd) {
  SimulatedAdapterFtp adapter("127.0.0.6");
  ASSERT_TRUE(adapter.Ready());
  SocketClass control(SocketClass::kTcp);
  ASSERT_EQ(control.Connect(HostOrderAddress("127.0.0.6"), 21, 1000), 0);
  const auto replyTo = [&control](const std::string& command) {
    // An empty command sends nothing, so the first call just reads the greeting. The others send
    // the bare letters: "USER" goes out as 4 bytes.
    if (!command.empty()) control.Send(command.data(), command.size());
    char reply[256] = {};
    // One byte of the zeroed buffer stays free as the terminator. A time-out or a closed
    // connection gives "", which fails the comparison.
    return control.WaitReadable(2000) == 1 && control.Receive(reply, sizeof reply - 1) > 0 ? std::string(reply) : "";
  };
  EXPECT_EQ(replyTo("").substr(0, 3), "220");
  EXPECT_EQ(replyTo("USER").substr(0, 3), "331");
  EXPECT_EQ(replyTo("PASS").substr(0, 3), "230");
  EXPECT_EQ(replyTo("SITE cf").substr(0, 3), "200");
}

TEST(FtpClientClassFailure, ARefusedLoginOrASilentServerEndsTheLoginWithinItsTimeOuts) {
  for (const char* fault : {"--refuse-login", "--delay-ms"}) {
    SCOPED_TRACE(fault);
    std::vector<std::string> options{fault};
    // Only the delay takes a value: each reply held back for 60 s.
    if (options[0] == "--delay-ms") options.push_back("60000");
    SimulatedAdapterFtp adapter("127.0.0.6", options);
    ASSERT_TRUE(adapter.Ready());
    FtpClientClass client;
    Stopwatch login;
    EXPECT_EQ(client.Login(HostOrderAddress("127.0.0.6")), -1);
    EXPECT_LT(login.ElapsedMs(), 2 * FtpClientClass::kLoginReplyTimeoutMs + kSlackMs);
  }
}

TEST(FtpClientClassFailure, AConnectionDroppedDuringTheFormatEndsThePollAtOnce) {
  SimulatedAdapterFtp adapter("127.0.0.6", {"--site", "format=reset"});
  ASSERT_TRUE(adapter.Ready());
  FtpClientClass client;
  ASSERT_EQ(client.Login(HostOrderAddress("127.0.0.6")), 0);
  ASSERT_EQ(client.SiteCommand("format", 0, nullptr, 0), 0);
  char reply[256];
  Stopwatch poll;
  // Had the 120 s limit ended the polling, the result would be 0; -1 within the slack shows that
  // the reset itself ended it.
  EXPECT_EQ(PollUntilReply(client, reply, sizeof reply, 120s), -1);
  EXPECT_LT(poll.ElapsedMs(), kSlackMs);
}

TEST(FtpClientClassFailure, AddressesWhereNothingListensOrNothingAnswersAreGivenUpWithinTheConnectTimeOut) {
  UnansweringAddress switchedOff("127.0.0.8", 21);
  ASSERT_TRUE(switchedOff.Unanswered());
  for (const char* address : {"127.0.0.9", "127.0.0.8"}) {
    SCOPED_TRACE(address);
    FtpClientClass client;
    Stopwatch login;
    EXPECT_EQ(client.Login(HostOrderAddress(address)), -1);
    EXPECT_LT(login.ElapsedMs(), FtpClientClass::kConnectTimeoutMs + kSlackMs);
  }
}

}  // namespace
}  // namespace cvx
