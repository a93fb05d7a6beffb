// FtpSession against the simulator's adapter FTP service at 127.0.0.N port 21, and against addresses
// where nothing listens or nothing answers.
#include "platform/ftp/FtpSession.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <random>

#include "tests/e2e/ftp/FtpPeers.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx {
namespace {

using testing::MakeTempFolder;
using testing::ReadFileBytes;
using testing::ReadFileText;
using testing::RemoveFolder;
using testing::SimulatedAdapterFtp;
using testing::Stopwatch;
using testing::UnansweringAddress;
using testing::WriteFileBytes;
using testing::WriteFileText;

// What a failure may take beyond its time-out on a loaded machine.
constexpr long long kSlackMs = 3000;

// Every byte value, and the CR LF, LF and CR that a text-mode transfer would change.
std::vector<std::uint8_t> BinaryPayload(std::size_t size) {
  // The fixed seed gives the same bytes in every run, so a failure can be repeated.
  std::mt19937 random(1234);
  std::vector<std::uint8_t> bytes(size);
  // The first 256 bytes are 0 to 255 in order, which puts a lone LF at index 10 and a lone CR at
  // index 13.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = i < 256 ? static_cast<std::uint8_t>(i) : random() & 0xFF;
  // Starts past the ordered bytes and leaves them alone: CR LF goes to 300 and 301 and an LF to
  // 303, then the same from 1297 on. The bound keeps i + 3 inside the vector, and a short payload
  // gets no breaks.
  for (std::size_t i = 300; i + 4 < size; i += 997) {
    bytes[i] = '\r';
    bytes[i + 1] = '\n';
    bytes[i + 3] = '\n';
  }
  return bytes;
}

// GoogleTest builds a new fixture for each test, so each starts with an empty local folder. The
// two aliases below give the same fixture to two suites with names of their own.
class FtpSessionTest : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT as well, so a test that stops early leaves no folder behind.
  ~FtpSessionTest() override { RemoveFolder(local_); }
  std::string Local(const std::string& name) const { return local_ + "/" + name; }

  std::string local_ = MakeTempFolder();
};

using FtpSessionWithAdapter = FtpSessionTest;

TEST_F(FtpSessionWithAdapter, PutsAndGetsABinaryFileByteForByteInPassiveAndActiveMode) {
  SimulatedAdapterFtp adapter("127.0.0.5");
  ASSERT_TRUE(adapter.Ready());
  const std::vector<std::uint8_t> payload = BinaryPayload(300000);
  WriteFileBytes(Local("escape.le_reg"), payload.data(), payload.size());
  for (const bool passive : {true, false}) {
    SCOPED_TRACE(passive ? "passive" : "active");
    FtpSession session;
    ASSERT_TRUE(session.Connect(AdapterFtpSettings("127.0.0.5", passive)));
    ASSERT_TRUE(session.Put(Local("escape.le_reg"), "escape.reg"));
    // The server's copy is compared on its own, because a change made by the upload and undone by
    // the download would not show in the round trip.
    EXPECT_EQ(ReadFileBytes(adapter.Root() + "/escape.reg"), payload);
    ASSERT_TRUE(session.Get("escape.reg", Local("fetched.reg")));
    EXPECT_EQ(ReadFileBytes(Local("fetched.reg")), payload);
    // 226 is FTP's reply for a completed transfer, so the session has read the closing reply and
    // not just the data.
    EXPECT_EQ(session.LastReplyText().substr(0, 3), "226");
    session.Disconnect();
    // The log covers both passes, but PORT can first appear in the second, so each search proves
    // that its pass used the mode asked for.
    EXPECT_TRUE(adapter.Log().find(passive ? "\"command\": \"PASV\"" : "\"command\": \"PORT\"") != std::string::npos);
  }
  EXPECT_TRUE(adapter.Received("TYPE", "I"));
}

TEST_F(FtpSessionWithAdapter, ListsTheNamesOfTheMediaInTheServersOrder) {
  SimulatedAdapterFtp adapter("127.0.0.5");
  ASSERT_TRUE(adapter.Ready());
  FtpSession session;
  ASSERT_TRUE(session.Connect(AdapterFtpSettings("127.0.0.5", true)));
  // The old entry has to vanish: List replaces the contents of the vector, and an empty folder is
  // a success with no names, not a failure.
  std::vector<std::string> names{"stale"};
  ASSERT_TRUE(session.List(names));
  EXPECT_TRUE(names.empty());
  // Created out of order on purpose. The expected list is sorted by byte value, so "Rec2.10" comes
  // before "system.cfg", capitals being lower than small letters.
  for (const char* name : {"Rec2.10", "system.cfg", "Rec1.01", "Rec1.02"}) WriteFileText(adapter.Root() + "/" + name, name);
  ASSERT_TRUE(session.List(names));
  EXPECT_EQ(names, (std::vector<std::string>{"Rec1.01", "Rec1.02", "Rec2.10", "system.cfg"}));
}

TEST_F(FtpSessionWithAdapter, EachSiteCommandOfTheAdapterGetsItsReply) {
  SimulatedAdapterFtp adapter("127.0.0.5", {"--format-delay-ms", "100"});
  ASSERT_TRUE(adapter.Ready());
  struct Case {
    const char* command;
    FtpFailure failure;
    int code;
  };
  // The 200 rows are accepted. The other two differ in their code: 501 for a known command with a
  // bad argument, 500 for an unknown one, and both count as kReply because the server did answer.
  const Case cases[] = {
      {"cf", FtpFailure::kNone, 200},
      {"kfsifaceon", FtpFailure::kNone, 200},
      {"integrity 0xCBF43926", FtpFailure::kNone, 200},
      {"integrity 0x00000000", FtpFailure::kNone, 200},
      {"integrity 12", FtpFailure::kReply, 501},
      {"attrib 3 DEOS", FtpFailure::kNone, 200},
      {"attrib 0 DEOS", FtpFailure::kNone, 200},
      {"Reset", FtpFailure::kNone, 200},
      {"format", FtpFailure::kNone, 200},
      {"full format", FtpFailure::kNone, 200},
      {"nonsense", FtpFailure::kReply, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Put back for each command, since the format rows erase it.
    WriteFileText(adapter.Root() + "/system.cfg", "kept unless formatted");
    // The module and the adapter drop the connection after some of these, so each gets a session.
    FtpSession session;
    ASSERT_TRUE(session.Connect(AdapterFtpSettings("127.0.0.5", false)));
    const FtpResult result = session.Site(c.command);
    EXPECT_EQ(result.failure, c.failure) << result.message;
    EXPECT_EQ(result.replyCode, c.code);
    // The stored reply text must begin with the same number as the result, such as "501" for
    // "integrity 12".
    EXPECT_EQ(session.LastReplyText().substr(0, 3), std::to_string(c.code));
    EXPECT_TRUE(adapter.Received("SITE", c.command));
    // Matches just "format" and "full format" in the table; after any other command the file must
    // still be there.
    const bool formatted = std::string(c.command).find("format") != std::string::npos;
    EXPECT_EQ(std::filesystem::exists(adapter.Root() + "/system.cfg"), !formatted);
  }
}

TEST_F(FtpSessionWithAdapter, AConnectionTheModuleDropsIsANetworkFailureTheCallerCanTellApart) {
  // The option is given twice, once for each command: "attrib 3 DEOS" is answered by a reset and
  // "Reset" by an orderly close.
  SimulatedAdapterFtp adapter("127.0.0.5", {"--site", "attrib 3 DEOS=reset", "--site", "Reset=close"});
  ASSERT_TRUE(adapter.Ready());
  FtpSession session;
  ASSERT_TRUE(session.Connect(AdapterFtpSettings("127.0.0.5", false)));
  const FtpResult reset = session.Site("attrib 3 DEOS");
  EXPECT_EQ(reset.failure, FtpFailure::kNetwork);
  // A reset reaches the client as an error of the system, so both the number and the system's text
  // for it are kept in the result.
  EXPECT_EQ(reset.osError, ECONNRESET);
  EXPECT_EQ(reset.message, "Connection reset by peer");
  EXPECT_FALSE(session.Connected());
  // The failure ended the session, so the same object has to connect again before the next
  // command.
  ASSERT_TRUE(session.Connect(AdapterFtpSettings("127.0.0.5", false)));
  const FtpResult closed = session.Site("Reset");
  EXPECT_EQ(closed.failure, FtpFailure::kNetwork);
  // An orderly close is the end of the stream and no system error, so the session words this
  // message itself.
  EXPECT_EQ(closed.message, "The server closed the connection");
}

TEST_F(FtpSessionWithAdapter, LineBreaksInNamesAndCommandsAreRefusedBeforeAnythingIsSent) {
  SimulatedAdapterFtp adapter("127.0.0.5");
  ASSERT_TRUE(adapter.Ready());
  WriteFileText(adapter.Root() + "/system.cfg", "configuration");
  // The source file exists, so the refusal of the upload can only be about the remote name.
  WriteFileText(Local("zeb.cfg"), "zeb");
  FtpSession session;
  ASSERT_TRUE(session.Connect(AdapterFtpSettings("127.0.0.5", true)));
  // Between them the four calls try CR LF, a lone LF and a lone CR, since a server may take any of
  // these as the end of a command.
  EXPECT_EQ(session.Site("cf\r\nDELE system.cfg").failure, FtpFailure::kRefused);
  EXPECT_EQ(session.Put(Local("zeb.cfg"), "zeb.cfg\r\nDELE system.cfg").failure, FtpFailure::kRefused);
  EXPECT_EQ(session.Get("system.cfg\nDELE system.cfg", Local("x")).failure, FtpFailure::kRefused);
  EXPECT_EQ(session.GetIntoFolder("x.cfg\rDELE system.cfg", local_).failure, FtpFailure::kRefused);
  EXPECT_TRUE(session.Connected());
  // The reply to this command shows that the server has dealt with whatever was sent before it, so
  // the search of the log below does not come too early.
  ASSERT_TRUE(session.Site("cf"));
  EXPECT_EQ(adapter.Log().find("DELE"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(adapter.Root() + "/system.cfg"));
}

TEST_F(FtpSessionWithAdapter, AListedNameReachesTheLocalFolderAsItsLastComponentOnly) {
  SimulatedAdapterFtp adapter("127.0.0.5");
  ASSERT_TRUE(adapter.Ready());
  std::filesystem::create_directories(adapter.Root() + "/sub");
  WriteFileText(adapter.Root() + "/sub/SYSTEM.CFG", "from the card");
  FtpSession session;
  ASSERT_TRUE(session.Connect(AdapterFtpSettings("127.0.0.5", true)));
  // The remote path is used in full to fetch the file, while the local name is cut to
  // "SYSTEM.CFG"; no "sub" folder is made.
  ASSERT_TRUE(session.GetIntoFolder("sub/SYSTEM.CFG", local_));
  EXPECT_EQ(ReadFileText(Local("SYSTEM.CFG")), "from the card");
  EXPECT_FALSE(std::filesystem::exists(Local("sub")));
  // The last component here is "..", which would name the parent of the local folder, so it is
  // refused.
  EXPECT_EQ(session.GetIntoFolder("sub/..", local_).failure, FtpFailure::kRefused);
}

TEST_F(FtpSessionWithAdapter, ARefusedTransferIsTheServersReplyAndKeepsTheSession) {
  SimulatedAdapterFtp adapter("127.0.0.5");
  ASSERT_TRUE(adapter.Ready());
  // A folder with the upload's name makes the server refuse to store the file.
  std::filesystem::create_directories(adapter.Root() + "/zeb.cfg");
  WriteFileText(Local("zeb.cfg"), "zeb");
  FtpSession session;
  ASSERT_TRUE(session.Connect(AdapterFtpSettings("127.0.0.5", true)));
  const FtpResult missing = session.Get("system.cfg", Local("system.cfg"));
  EXPECT_EQ(missing.failure, FtpFailure::kReply);
  EXPECT_EQ(missing.replyCode, 550);
  EXPECT_EQ(missing.message, session.LastReplyText());
  // A download that the server refuses must not leave an empty file in its place.
  EXPECT_FALSE(std::filesystem::exists(Local("system.cfg")));
  const FtpResult refused = session.Put(Local("zeb.cfg"), "zeb.cfg");
  EXPECT_EQ(refused.failure, FtpFailure::kReply);
  EXPECT_EQ(refused.replyCode, 550);
  EXPECT_TRUE(session.Connected());
  // A further command with its proper reply shows that the control connection is still in step,
  // with no reply left over from the refused transfers.
  EXPECT_TRUE(session.Site("cf"));
  EXPECT_EQ(ReadFileText(Local("zeb.cfg")), "zeb");
}

using FtpSessionFailure = FtpSessionTest;

TEST_F(FtpSessionFailure, ARefusedLoginIsTheServersReplyAndLeavesNoSession) {
  SimulatedAdapterFtp adapter("127.0.0.5", {"--refuse-login"});
  ASSERT_TRUE(adapter.Ready());
  FtpSession session;
  const FtpResult result = session.Connect(AdapterFtpSettings("127.0.0.5", true));
  EXPECT_EQ(result.failure, FtpFailure::kReply);
  EXPECT_EQ(result.replyCode, 530);
  EXPECT_EQ(result.message, "530 Login incorrect.");
  // The server's last words stay readable although no session came about, so a caller can still
  // show them.
  EXPECT_EQ(session.LastReplyText(), "530 Login incorrect.");
  EXPECT_FALSE(session.Connected());
}

TEST_F(FtpSessionFailure, AFailedDownloadLeavesTheLocalFileAsItWasWithinItsTimeOut) {
  // The default time-outs, from which the table takes its bounds.
  const FtpTimeouts limits;
  struct Case {
    const char* what;
    std::vector<std::string> options;
    int readMs;
    const char* message;
    long long boundMs;
  };
  // A dropped connection and a missing reply are bounded by the read time-out, a stalled download
  // by the transfer time-out. The last row delays RETR alone, so the login still works, and its
  // 2000 ms keep the wait short against a reply held back for 60 s.
  const Case cases[] = {
      {"the server drops the connection", {"--drop-after-bytes", "65536"}, limits.readMs, "Connection reset by peer",
       limits.readMs},
      {"the download stops moving", {"--stall-after-bytes", "65536"}, limits.readMs, "The data transfer stalled",
       limits.transferMs},
      {"no reply to the download", {"--delay-ms", "60000", "--delay-commands", "RETR"}, 2000,
       "The server did not answer in time", 2000},
  };
  // 1 << 20 is 1,048,576 bytes, so a fault after 65,536 bytes strikes at a sixteenth of the file,
  // well inside the transfer.
  const std::vector<std::uint8_t> payload = BinaryPayload(1 << 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimulatedAdapterFtp adapter("127.0.0.5", c.options);
    ASSERT_TRUE(adapter.Ready());
    WriteFileBytes(adapter.Root() + "/SYSTEM.CFG", payload.data(), payload.size());
    WriteFileText(Local("SYSTEM.CFG"), "the copy from before");
    FtpSettings settings = AdapterFtpSettings("127.0.0.5", true);
    // Set before Connect, which receives the settings.
    settings.timeouts.readMs = c.readMs;
    FtpSession session;
    ASSERT_TRUE(session.Connect(settings));
    Stopwatch get;
    const FtpResult fetched = session.GetIntoFolder("SYSTEM.CFG", local_);
    EXPECT_EQ(fetched.failure, FtpFailure::kNetwork);
    EXPECT_EQ(fetched.message, c.message);
    EXPECT_LT(get.ElapsedMs(), c.boundMs + kSlackMs);
    EXPECT_FALSE(session.Connected());
    // The fetched part must not have touched the older copy.
    EXPECT_EQ(ReadFileText(Local("SYSTEM.CFG")), "the copy from before");
    // Counts the entries of the folder: just SYSTEM.CFG may be there, so a partial download was
    // cleaned away too.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(local_), std::filesystem::directory_iterator()), 1);
  }
}

TEST_F(FtpSessionFailure, AnUploadTheServerDropsIsANetworkFailure) {
  SimulatedAdapterFtp adapter("127.0.0.5", {"--drop-after-bytes", "65536"});
  ASSERT_TRUE(adapter.Ready());
  // Sixteen times the 65,536 bytes after which the server drops the connection, so the upload
  // cannot be complete by then.
  const std::vector<std::uint8_t> payload = BinaryPayload(1 << 20);
  WriteFileBytes(Local("mb0.srd"), payload.data(), payload.size());
  for (const bool passive : {true, false}) {
    SCOPED_TRACE(passive ? "passive" : "active");
    // A session for each mode, as the failed upload may end the one that made it.
    FtpSession session;
    ASSERT_TRUE(session.Connect(AdapterFtpSettings("127.0.0.5", passive)));
    EXPECT_EQ(session.Put(Local("mb0.srd"), "mb0.srd").failure, FtpFailure::kNetwork);
  }
}

TEST_F(FtpSessionFailure, ConnectingWhereNothingListensOrNothingAnswersFailsWithinItsTimeOut) {
  SimulatedAdapterFtp silent("127.0.0.5", {"--delay-ms", "60000"});
  // Ready although it holds back its replies: readiness needs the log line and an accepted
  // connection, not a greeting.
  ASSERT_TRUE(silent.Ready());
  UnansweringAddress switchedOff("127.0.0.8", 21);
  ASSERT_TRUE(switchedOff.Unanswered());
  const FtpTimeouts limits;
  struct Case {
    const char* what;
    const char* address;
    int osError;
    const char* message;
    long long boundMs;
  };
  // The last two rows share ETIMEDOUT, and the message tells them apart: one had no connection at
  // all, the other had one but no greeting. A refusal needs no waiting, so its bound is 0 and the
  // slack alone.
  const Case cases[] = {
      {"nothing listens", "127.0.0.9", ECONNREFUSED, "Connection refused", 0},
      {"nothing takes the connection", "127.0.0.8", ETIMEDOUT, "Connection timed out", limits.connectMs},
      {"the server never answers", "127.0.0.5", ETIMEDOUT, "The server did not answer in time", limits.readMs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FtpSession session;
    Stopwatch connect;
    const FtpResult result = session.Connect(AdapterFtpSettings(c.address, true));
    EXPECT_EQ(result.failure, FtpFailure::kNetwork);
    EXPECT_EQ(result.osError, c.osError);
    EXPECT_EQ(result.message, c.message);
    EXPECT_LT(connect.ElapsedMs(), c.boundMs + kSlackMs);
    EXPECT_FALSE(session.Connected());
  }
}

}  // namespace
}  // namespace cvx
