#include "engine/StatusSendThread.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "tests/engine/RemoteCommandPeers.h"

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

TEST(RestartStatusSendThread, NoSenderForPeriodZeroOrAPortOutsideSixteenBits) {
  testing::UdpPeer receiver("127.0.0.1");
  const struct {
    std::uint32_t period;
    std::uint32_t port;
    bool exists;
  } cases[] = {{0, 51300, false}, {1000, 0, false}, {1000, 70000, false}, {1000, receiver.Port(), true}};
  for (const auto& c : cases) {
    LastSettings.StatusPeriodMs = c.period;
    LastSettings.StatusPort = c.port;
    std::strcpy(LastSettings.StatusAddress, "127.0.0.1");
    RestartStatusSendThread();
    EXPECT_EQ(StatusSendThreadExists(), c.exists) << c.period << " " << c.port;
  }
  StopStatusSendThread();
  EXPECT_FALSE(StatusSendThreadExists());
  LastSettings = LastSettingsRecord{};
}

}  // namespace
}  // namespace cvx
