/*
 * Drives the live ASCB-D frame reader in two ways, handing it datagrams directly or sending them
 * over loopback UDP, and checks what it decodes, counts, logs and records. Datagrams are made by
 * wrapping one of the fixture's built frames in a chosen layout, and the outcome is read back from
 * globals such as RunControl, AscbdLive and Frames. That state outlives a test, so the fixture
 * puts it back before each one. The ring test sends one mixed stream through both ways and
 * requires equal results.
 */
#include "engine/reception/ASCBDReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/IrigTime.h"
#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/Socketclass.h"
#include "platform/ByteRecord.h"
#include "tests/engine/PddFixture.h"
#include "tests/engine/ReceptionFixture.h"
#include "tests/engine/RecordingFixture.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"
#include "tests/support/TestUiDispatcher.h"

namespace cvx {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using testing::TestRecordingShape;
using testing::TestRecordKind;

// The reader keeps the sender's low byte as the source id, so this address reads back as 0x11 =
// 17.
constexpr std::uint32_t kAdapter17 = 0x7F000011;  // 127.0.0.17
constexpr std::uint32_t kAdapter18 = 0x7F000012;

class AscbdReaderTest : public ::testing::Test {
 protected:
  // ReceptionJob(100, 8) gives eight frames numbered 100 to 107, hence the frame indexes 0 to 7 in
  // the tests. Live mode is set after the defaults are restored, since restoring them would
  // overwrite it.
  AscbdReaderTest() : built_(testing::ReceptionJob(100, 8)) {
    ResetRunControlState();
    AscbdLive.Reset();
    PddReceive = PddReceiveState{};
    LastSettings = DefaultLastSettings();
    LastSettings.AcquisitionMode = kModeAscbDLive;
  }
  ~AscbdReaderTest() override {
    AscbdRecording.Stop();
    AscbdRecording.WaitClosed();
    ResetRunControlState();
  }

  Bytes Datagram(std::size_t frame, const TestRecordingShape& shape = {}) {
    return testing::TestDatagram(built_.Frames()[frame], shape);
  }

  testing::TempBaseFolder base_;
  testing::TestUiDispatcher ui_;
  testing::ScriptedDialogs dialogs_;
  testing::BuiltRegistry built_;
};

TEST_F(AscbdReaderTest, FramesAreTakenFromTheSelectedAdapterOnlyOrFromAnySenderWhileNoneIsSelected) {
  ASSERT_TRUE(built_.Built());
  // Selected address 0 accepts any sender, even 0x0A0102FF from outside loopback; otherwise the
  // addresses must match, so adapter 18 is refused while 17 is selected. One reader sees the four
  // cases in turn, so the counts run 1, 2, 3 and stay at 3.
  const struct {
    std::uint32_t selected, sender;
    bool taken;
  } cases[] = {
      {0, kAdapter17, true}, {0, 0x0A0102FF, true}, {kAdapter17, kAdapter17, true}, {kAdapter17, kAdapter18, false}};
  ASCBD24KRAWReadThread reader;
  std::uint32_t taken = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sender);
    RunControl.SelectedAdapterAddress = c.selected;
    const std::uint32_t others = AscbdLive.OtherSenderDatagrams;
    reader.TakeDatagram(Datagram(0), c.sender);
    taken += c.taken;
    EXPECT_EQ(RunControl.AscbdDatagramCount, taken);
    EXPECT_EQ(AscbdLive.DecodedFrames, taken);
    EXPECT_EQ(AscbdLive.OtherSenderDatagrams, others + !c.taken);
    if (c.taken) {
      EXPECT_EQ(AscbdLive.LastAscbdSourceId, c.sender & 0xFF);
    }
  }
}

TEST_F(AscbdReaderTest, ADatagramShorterThanItsLayoutIsDroppedAndCounted) {
  ASSERT_TRUE(built_.Built());
  const TestRecordingShape layouts[] = {{.kind = TestRecordKind::Eascb},
                                       {.kind = TestRecordKind::Eascb, .prefixed = true},
                                       {.kind = TestRecordKind::Max},
                                       {.kind = TestRecordKind::Max, .prefixed = true},
                                       {.kind = TestRecordKind::Short}};
  // The smallest accepted size for the layout at the same index. A prefix adds 0x20 bytes, and the
  // limit has to follow the layout: a prefixed eASCB datagram of 0x621F bytes is too short
  // although that exceeds the 0x6200 of the plain one.
  const std::size_t minimum[] = {0x6200, 0x6220, 0x8200, 0x8220, 0x6100};
  ASCBD24KRAWReadThread reader;
  for (std::size_t i = 0; i < std::size(layouts); ++i) {
    SCOPED_TRACE(i);
    Bytes datagram = Datagram(0, layouts[i]);
    // Each layout is tried one byte under its limit and then 40 under, which for a prefixed layout
    // is below the unprefixed limit too (0x6220 - 40 = 25080, under 25088). The short count grows
    // by 2 a layout and ends at 10.
    datagram.resize(minimum[i] - 1);
    const std::uint32_t count = RunControl.AscbdDatagramCount;
    reader.TakeDatagram(datagram, kAdapter17);
    EXPECT_EQ(AscbdLive.ShortDatagrams, 2 * i + 1);
    datagram.resize(minimum[i] - 40);
    reader.TakeDatagram(datagram, kAdapter17);
    EXPECT_EQ(AscbdLive.ShortDatagrams, 2 * i + 2);
    EXPECT_EQ(RunControl.AscbdDatagramCount, count);
    // Built anew, because growing the cut datagram back would fill its end with zeros. Exactly the
    // minimum size is accepted.
    datagram = Datagram(0, layouts[i]);
    datagram.resize(minimum[i]);
    reader.TakeDatagram(datagram, kAdapter17);
    EXPECT_EQ(RunControl.AscbdDatagramCount, count + 1);
  }
  EXPECT_EQ(AscbdLive.DecodedFrames, std::size(layouts));
}

TEST_F(AscbdReaderTest, EachFrameIsDecodedWithItsNumberAndIrigTimeInEveryLayout) {
  ASSERT_TRUE(built_.Built());
  const TestRecordingShape layouts[] = {{.kind = TestRecordKind::Eascb},
                                       {.kind = TestRecordKind::Eascb, .prefixed = true},
                                       {.kind = TestRecordKind::Max, .word2 = 0x20000000},
                                       {.kind = TestRecordKind::Max, .prefixed = true},
                                       {.kind = TestRecordKind::Short}};
  // What the frames decode to when handed to the decoder directly.
  ASSERT_EQ(built_.Load(), 0);
  built_.Decode(0, 8);
  const std::string want = testing::ReceptionSnapshot();
  for (const auto& layout : layouts) {
    SCOPED_TRACE(static_cast<int>(layout.kind) * 2 + layout.prefixed);
    // Cleared and loaded again for each layout; otherwise values left by the round before could
    // match the reference even if this layout decoded nothing.
    PddReceive = PddReceiveState{};
    ASSERT_EQ(built_.Load(), 0);
    ASCBD24KRAWReadThread reader;
    for (std::size_t f = 0; f < 8; ++f) reader.TakeDatagram(Datagram(f, layout), kAdapter17);
    EXPECT_EQ(testing::ReceptionSnapshot(), want);
    // The last of frames 100 to 107. Its IRIG words are the frame number and the three numbers
    // after it.
    EXPECT_EQ(Frames.CurrentFrameNumber, 107u);
    EXPECT_EQ(Frames.LatestFrameIrig, PackIrigWords(107, 108, 109, 110));
  }
}

TEST_F(AscbdReaderTest, TheReaderTakesDatagramsFromItsSocketAndLogsItsStartAndEnd) {
  ASSERT_TRUE(built_.Built());
  {
    // Port 0 lets the system choose a free port. BoundPort stays 0 until the socket is bound, and
    // sending has to wait for that.
    ASCBD24KRAWReadThread reader(0);
    EXPECT_TRUE(RunControl.AscbdLiveReaderExists);
    reader.Start();
    ASSERT_TRUE(ui_.RunUntil([&] { return reader.BoundPort() != 0; }, 5s));
    SocketClass sender(SocketClass::kUdp);
    const Bytes datagram = Datagram(0);
    ASSERT_EQ(sender.SendTo("127.0.0.1", reader.BoundPort(), datagram.size(), datagram.data()),
              static_cast<int>(datagram.size()));
    ASSERT_TRUE(ui_.RunUntil([] { return RunControl.AscbdDatagramCount == 1; }, 5s));
    EXPECT_EQ(AscbdLive.LastAscbdSourceId, 1);
  }
  // The reader ends with its scope, and the log is read only afterwards because the totals and the
  // TERMINATED line belong to the reader's end.
  EXPECT_FALSE(RunControl.AscbdLiveReaderExists);
  const std::string log = testing::RunLogText();
  for (const char* line : {"UDP 24K FRAME READ THREAD ENTRY",
                           "UDP 24K Priority granted: SCHED_", "UDP 24K O_RCVBUF original Value:",
                           "UDP 24K O_RCVBUF Requested Value: 33554432",
                           "UDP 24K O_RCVBUF New Value:", "UDP 24K frames taken 1, decoded 1, recorded 0",
                           "UDP 24K FRAME READ THREAD TERMINATED"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
  EXPECT_TRUE(dialogs_.Messages().empty());
}

TEST_F(AscbdReaderTest, APortThatCannotBeClaimedIsShownAndEndsTheReader) {
  // The holder takes a free port and, being declared before the reader, keeps it for the reader's
  // whole life, so the reader's bind must fail.
  SocketClass holder(SocketClass::kUdp);
  ASSERT_EQ(holder.Bind(0), 0);
  const auto port = static_cast<std::uint16_t>(holder.LocalPort());
  ASCBD24KRAWReadThread reader(port);
  reader.Start();
  ASSERT_TRUE(ui_.RunUntil([&] { return !dialogs_.Messages().empty(); }, 5s));
  reader.WaitFor();
  const auto shown = dialogs_.Messages();
  EXPECT_EQ(shown[0].text,
            "Cannot claim required UDP port for receiving raw ASCB data from the Kestrel-10. Close any other "
            "applications which may be claiming UDP port " +
                std::to_string(port) + " and then re-run the ASCB Rx Configuration.");
  EXPECT_EQ(shown[0].caption, "Corvexanth");
  EXPECT_EQ(shown[0].icon, DialogIcon::Error);
  EXPECT_NE(testing::RunLogText().find("UDP 24K Server BIND Failed to get port"), std::string::npos);
}

// What a reader made of a stream: the decoder's values, its counts and the recording's bytes.
struct TakenStream {
  std::string values;
  std::uint32_t taken = 0, decoded = 0, shortOnes = 0, lastRecordBytes = 0;
  Bytes recording;
  bool operator==(const TakenStream&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TakenStream& s) {
  return out << "taken " << s.taken << ", decoded " << s.decoded << ", short " << s.shortOnes << ", last record "
             << s.lastRecordBytes << ", " << s.recording.size() << " bytes";
}

// A stream of every layout, changing so that the ring's foresight misses, with a datagram too short, an
// eASCB-MAX offset below 4 and a last run of the same layout.
class AscbdRingTest : public AscbdReaderTest {
 protected:
  // The nine runs make 4 + 3 + 2 + 1 + 2 + 2 + 2 + 2 + 20 = 38 datagrams. Only the fourth run is
  // cut, by 0x200 bytes, which puts its one datagram below the minimum and leaves 37 to decode and
  // record.
  AscbdRingTest() {
    SetFixedText(LastSettings.RecordingBasePath, base_.Root() + "/Ring.01");
    const struct {
      TestRecordingShape shape;
      int count;
      std::size_t cut = 0;
    } runs[] = {{{.kind = TestRecordKind::Eascb}, 4},
                {{.kind = TestRecordKind::Max, .word2 = 0x20000000}, 3},
                {{.kind = TestRecordKind::Max}, 2},
                {{.kind = TestRecordKind::Eascb}, 1, 0x200},
                {{.kind = TestRecordKind::Max, .prefixed = true, .word2 = 0x30000000}, 2},
                {{.kind = TestRecordKind::Eascb, .prefixed = true}, 2},
                {{.kind = TestRecordKind::Short}, 2},
                {{.kind = TestRecordKind::Max, .word2 = 0x00010000}, 2},
                {{.kind = TestRecordKind::Eascb}, 20}};
    std::size_t frame = 0;
    for (const auto& run : runs) {
      for (int k = 0; k < run.count; ++k) {
        // The frame index runs on across the runs and wraps at 8: the cut datagram has index 9 and
        // carries frame 1.
        Bytes datagram = Datagram(frame++ % 8, run.shape);
        datagram.resize(datagram.size() - run.cut);
        stream_.push_back(std::move(datagram));
      }
    }
  }

  // The registry loaded afresh and a recording started; the reader takes the stream, the recording stops.
  TakenStream Take(const std::function<void(AscbdRecorder&)>& take) {
    PddReceive = PddReceiveState{};
    AscbdLive.Reset();
    RunControl.AscbdDatagramCount = 0;
    EXPECT_EQ(built_.Load(), 0);
    AscbdRecorder recorder;
    take(recorder);
    TakenStream taken;
    taken.values = testing::ReceptionSnapshot();
    taken.taken = RunControl.AscbdDatagramCount;
    taken.decoded = AscbdLive.DecodedFrames;
    taken.shortOnes = AscbdLive.ShortDatagrams;
    taken.lastRecordBytes = AscbdLive.LastRecordBytes;
    taken.recording = testing::ReadFileBytes(RunControl.RecordingFileName.Load());
    // The start time in the file's first word is the only byte that may differ.
    if (taken.recording.size() >= 4) std::fill_n(taken.recording.begin(), 4, 0);
    return taken;
  }

  std::vector<Bytes> stream_;
};

TEST_F(AscbdRingTest, FramesReceivedInPlaceDecodeCountAndRecordAsFramesTakenWhole) {
  ASSERT_TRUE(built_.Built());
  // The socket must hold the whole burst, and the 37 full datagrams alone come to at least 37 x
  // 24,832 = 918,784 bytes. With less than 4 MiB granted the test is skipped, since datagrams lost
  // by the system would make it fail.
  SocketClass probe(SocketClass::kUdp);
  probe.SetReceiveBuffer(16777216);
  if (probe.ReceiveBufferSize() < 4 * 1024 * 1024) GTEST_SKIP() << "the system's receive buffer limit holds no burst";

  // The reference run: this reader is not started, so the datagrams are handed over on the test's
  // own thread and none can be lost on the way.
  const TakenStream whole = Take([&](AscbdRecorder& recorder) {
    ASCBD24KRAWReadThread reader(kAscbdFramePort, recorder);
    ASSERT_EQ(recorder.Start(), RecordingStart::Started);
    for (const Bytes& datagram : stream_) reader.TakeDatagram(datagram, kAdapter17);
    recorder.Stop();
    recorder.WaitClosed();
  });
  ASSERT_EQ(whole.shortOnes, 1u);

  const TakenStream inPlace = Take([&](AscbdRecorder& recorder) {
    // Held in another mode while the whole stream queues, so the reader takes it in one burst.
    LastSettings.AcquisitionMode = kModeAscbDPlayback;
    {
      ASCBD24KRAWReadThread reader(0, recorder);
      // The order matters: the port must be bound before anything is sent, and the recorder
      // started before live mode lets the reader take frames, or the first ones would be missing
      // from the recording.
      reader.Start();
      ASSERT_TRUE(ui_.RunUntil([&] { return reader.BoundPort() != 0; }, 5s));
      ASSERT_EQ(recorder.Start(), RecordingStart::Started);
      SocketClass sender(SocketClass::kUdp);
      for (const Bytes& datagram : stream_) {
        ASSERT_EQ(sender.SendTo("127.0.0.1", reader.BoundPort(), datagram.size(), datagram.data()),
                  static_cast<int>(datagram.size()));
      }
      LastSettings.AcquisitionMode = kModeAscbDLive;
      // A short datagram does not raise the datagram count, so it takes the sum, 37 + 1, to reach
      // the stream's 38.
      ASSERT_TRUE(ui_.RunUntil(
          [&] { return RunControl.AscbdDatagramCount + AscbdLive.ShortDatagrams == stream_.size(); }, 10s));
    }
    recorder.Stop();
    recorder.WaitClosed();
    EXPECT_EQ(AscbdLive.RecordedFrames, stream_.size() - 1);
  });
  EXPECT_EQ(inPlace, whole);
  // Compared once more on their own because the printed form of TakenStream leaves the values out;
  // a mismatch shows them here.
  EXPECT_EQ(inPlace.values, whole.values);
}

// The limit is 4 MiB = 4,194,304 bytes: a grant of 4,194,303 gives advice, 4,194,304 an empty
// text. A grant above the size asked for is also left without advice.
TEST(ReceiveBufferAdvice, OnlyAGrantBelow4MibIsToldWithWhatWasAskedAndTheSystemsLimit) {
  EXPECT_EQ(ReceiveBufferAdvice("24K", 16777216, 425984),
            "UDP 24K receive buffer: asked for 16777216 bytes, granted 425984; below 4 MiB frames are lost in "
            "bursts. The system's limit net.core.rmem_max caps it: raise it as root with \"sysctl -w "
            "net.core.rmem_max=16777216\" (a file in /etc/sysctl.d keeps it).");
  EXPECT_NE(ReceiveBufferAdvice("ASCB-ABC 0", 16777216, 4194303).find("UDP ASCB-ABC 0 receive buffer"),
            std::string::npos);
  EXPECT_EQ(ReceiveBufferAdvice("24K", 16777216, 4194304), "");
  EXPECT_EQ(ReceiveBufferAdvice("24K", 16777216, 33554432), "");
}

}  // namespace
}  // namespace cvx
