#include "engine/remote/StatusSendThread.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "platform/ByteRecord.h"
#include "tests/engine/RemoteCommandPeers.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx {
namespace {

TEST(BuildStatusDatagram, FlagsTable) {
  const struct {
    const char* name;
    bool reader;
    bool framesSince;
    bool recordingActive;
    bool fileOpen;
    std::uint32_t flags;
  } cases[] = {
      {"idle", false, false, false, false, 0},
      {"frames counted but no reader", false, true, true, true, 0},
      {"reader, no new frames", true, false, false, false, 0x1},
      {"reader with frames", true, true, false, false, 0x3},
      {"recording, frames stopped", true, false, true, true, 0x5},
      {"recording with frames", true, true, true, true, 0x7},
      {"recording flag but file closed", true, true, true, false, 0x3},
      {"file open but recording ended", true, true, false, true, 0x3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetRunControlState();
    RunControl.AscbdLiveReaderExists = c.reader;
    RunControl.RecordingActive = c.recordingActive;
    RunControl.RecordingFileOpen = c.fileOpen;
    RunControl.AscbdDatagramCount = 41;
    std::uint32_t previous = c.framesSince ? 40 : 41;
    EXPECT_EQ(BuildStatusDatagram(previous).Flags, c.flags);
    EXPECT_EQ(previous, 41u);
  }
  ResetRunControlState();
}

TEST(BuildStatusDatagram, FileNameFillsTheWholeFieldWithoutTerminator) {
  ResetRunControlState();
  std::uint32_t previous = 0;
  RunControl.RecordingFileName.Store(std::string(300, 'n'));
  RunControl.RecordedByteCount = 0x501000 + 0x6200;
  const StatusDatagram cut = BuildStatusDatagram(previous);
  EXPECT_EQ(std::string(cut.RecordingFileName, 256), std::string(256, 'n'));
  EXPECT_EQ(cut.RecordedByteCount, 0x507200u);
  EXPECT_EQ(cut.Reserved, 0u);

  RunControl.RecordingFileName.Store("/rec/Capture_Frame_x.01");
  const StatusDatagram shorter = BuildStatusDatagram(previous);
  EXPECT_STREQ(shorter.RecordingFileName, "/rec/Capture_Frame_x.01");
  EXPECT_EQ(std::string(shorter.RecordingFileName + 23, 233), std::string(233, '\0'));
  ResetRunControlState();
}

TEST(StatusSendThread, SendsAtOnceAndStopsWithoutWaitingForThePeriod) {
  testing::UdpPeer receiver("127.0.0.1");
  {
    StatusSendThread sender("127.0.0.1", 3'600'000, receiver.Port());
    std::vector<std::uint8_t> datagram;
    for (int i = 0; i < 50 && datagram.empty(); ++i) datagram = receiver.Receive();
    EXPECT_EQ(datagram.size(), 272u);
  }
  EXPECT_TRUE(receiver.Receive().empty());
}

TEST(StatusSendThread, AnAddressThatDoesNotParseKeepsTheThreadRunning) {
  StatusSendThread sender("not.an.address", 10, 51300);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(sender.Finished());
}

TEST(RestartStatusSendThread, NoSenderForPeriodZeroOrABadPortOrAddressAndALineForEachBadSetting) {
  testing::TempBaseFolder folder;
  testing::UdpPeer receiver("127.0.0.1");
  const struct {
    std::uint32_t period;
    std::uint32_t port;
    const char* address;
    bool exists;
    const char* logged;  // nullptr: no line
  } cases[] = {
      {0, 51300, "127.0.0.1", false, nullptr},
      {1000, 0, "127.0.0.1", false, "StatusPort 0 is not a UDP port (1 to 65535); no status datagrams are sent"},
      {1000, 70000, "127.0.0.1", false, "StatusPort 70000 is not a UDP port (1 to 65535)"},
      {1000, 51300, "localhost", false, "StatusAddress \"localhost\" is not an IPv4 address; no status datagrams"},
      {1000, 51300, "255.255.255.255", false, "StatusAddress \"255.255.255.255\" is a broadcast address"},
      {1000, 51300, "10.1.2.255", false, "StatusAddress \"10.1.2.255\" is a broadcast address"},
      {1000, 51300, "239.1.1.1", false, "StatusAddress \"239.1.1.1\" is a multicast address"},
      {1000, 51300, "0.0.0.0", false, "StatusAddress \"0.0.0.0\" names no receiver"},
      {1000, receiver.Port(), "127.0.0.1", true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address + std::string(" ") + std::to_string(c.port));
    const std::size_t before = testing::RunLogText().size();
    LastSettings.StatusPeriodMs = c.period;
    LastSettings.StatusPort = c.port;
    SetFixedText(LastSettings.StatusAddress, c.address);
    RestartStatusSendThread();
    EXPECT_EQ(StatusSendThreadExists(), c.exists);
    const std::string logged = testing::RunLogText().substr(before);
    if (c.logged) {
      EXPECT_NE(logged.find(std::string("Status sender: ") + c.logged), std::string::npos) << logged;
    } else {
      EXPECT_EQ(logged, "");
    }
  }
  StopStatusSendThread();
  EXPECT_FALSE(StatusSendThreadExists());
  LastSettings = LastSettingsRecord{};
}

}  // namespace
}  // namespace cvx
