/*
 * Feeds dual-bus ASCB-ABC frames to the reader and checks which ones are stored, counted, recorded
 * or refused. The first three tests call TakeDatagram directly with a chosen bus and sender, so
 * they need no thread or socket; the last two start the thread on real UDP ports. Results are read
 * back from process-wide objects (AbcFrames, AbcLive, Frames, RunControl), which is why the
 * fixture resets them around each test. An AbcDefinition must be installed first, since message
 * words are looked up through it.
 */
#include "engine/reception/ASCBABCThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "engine/IrigTime.h"
#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/Socketclass.h"
#include "engine/abc/AbcDefinition.h"
#include "engine/adapter/AdapterTables.h"
#include "platform/ByteRecord.h"
#include "tests/engine/AbcFixture.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"
#include "tests/support/TestUiDispatcher.h"

namespace cvx {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kAdapter17 = 0x7F000011;  // 127.0.0.17
constexpr std::uint32_t kAdapter18 = 0x7F000012;
constexpr std::uint32_t kLoopback = 0x7F000001;

class AbcReaderTest : public ::testing::Test {
 protected:
  AbcReaderTest() {
    ResetRunControlState();
    AbcLive.Reset();
    AbcFrames.Clear();
    AdapterLink.Reset();
    LastSettings = DefaultLastSettings();
    LastSettings.AcquisitionMode = kModeAbcLive;
    RunControl.SelectedAdapterAddress = kAdapter17;
    // Messages 10 and 20, with lengths 8 and 6, match the ones Datagram builds; changing one side
    // alone would make WordOf look in the wrong place.
    const AbcDefinitionRead read =
        ReadAbcDefinitionText("BUS,,0\nMESSAGE,SYNC,,,10,,,,,8\nMESSAGE,ADC,,,20,,,,,6\n", "test");
    AbcDefinitions.Install(read.definition);
  }
  // The body runs before base_ is destroyed, so a recording still being closed is waited for while
  // its folder exists.
  ~AbcReaderTest() override {
    AscbdRecording.Stop();
    AscbdRecording.WaitClosed();
    AbcDefinitions.Clear();
    AbcFrames.Clear();
    ResetRunControlState();
  }

  // A frame of the slot whose message 20 carries the word at offset 2; its IRIG words follow the slot.
  static Bytes Datagram(int slot, std::uint16_t word, std::size_t size = kAbcFrameBytes) {
    // The slot number also seeds the IRIG words: slot 3 gives 3, 4, 5, 6, so a test can tell from
    // the time alone which frame set it.
    const auto s = static_cast<std::uint32_t>(slot);
    const testing::TestAbcFrame frame =
        testing::AbcFrameOf({{10, 8}, {20, 6, true, word, 2}}, slot, {s, s + 1, s + 2, s + 3});
    Bytes datagram(frame.begin(), frame.end());
    // Cuts the frame for short-datagram cases or pads it with 0xEE for oversized ones.
    datagram.resize(size, 0xEE);
    return datagram;
  }
  // A missing word fails the test here and yields 0, so the caller's comparison still runs.
  static std::uint16_t WordOf(int bus, int slot) {
    const std::optional<std::uint16_t> word = AbcFrames.ReadMessageWord(bus, slot, 20, 2);
    EXPECT_TRUE(word);
    return word.value_or(0);
  }

  testing::TempBaseFolder base_;
  testing::TestUiDispatcher ui_;
  testing::ScriptedDialogs dialogs_;
};

TEST_F(AbcReaderTest, FramesAreTakenOnlyFromTheSelectedAdapterAndWholeFramesOnly) {
  // With no adapter selected (0), a datagram counts as coming from another sender. The six cases
  // end at two taken, two from other senders and two short, each datagram landing in exactly one
  // counter.
  const struct {
    std::uint32_t selected, sender;
    std::size_t size;
    bool taken;
  } cases[] = {
      {kAdapter17, kAdapter17, 2048, true},   {kAdapter17, kAdapter17, 3000, true},
      {kAdapter17, kAdapter18, 2048, false},  {0, kAdapter17, 2048, false},
      {kAdapter17, kAdapter17, 2047, false},  {kAdapter17, kAdapter17, 16, false},
  };
  ASCBABCThread reader;
  std::uint32_t taken = 0, others = 0, shorts = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.sender << " " << c.size);
    RunControl.SelectedAdapterAddress = c.selected;
    // The word carried is the datagram's own size, which lets the check after the loop tell which
    // frame was stored last.
    reader.TakeDatagram(0, Datagram(2, static_cast<std::uint16_t>(c.size), c.size), c.sender);
    taken += c.taken;
    others += c.sender != c.selected || c.selected == 0;
    shorts += !c.taken && c.sender == c.selected && c.selected != 0;
    EXPECT_EQ(AbcLive.FramesTaken[0], taken);
    EXPECT_EQ(AbcLive.OtherSenderDatagrams, others);
    EXPECT_EQ(AbcLive.ShortDatagrams, shorts);
  }
  // The last frame taken was the 3,000-byte one, cut to its first 2,048 bytes.
  EXPECT_EQ(WordOf(0, 2), 3000);
}

TEST_F(AbcReaderTest, EachBusKeepsItsOwnFramesAndOnlyBus0MovesTheFrameNumberAndIrigTime) {
  ASCBABCThread reader;
  reader.TakeDatagram(0, Datagram(3, 0x1111), kAdapter17);
  EXPECT_EQ(Frames.CurrentFrameNumber, 3u);
  EXPECT_EQ(Frames.DisplayFrameNumber, 3u);
  EXPECT_EQ(Frames.LatestFrameIrig, PackIrigWords(3, 4, 5, 6));
  // Bus 1 repeats slot 3 with another word, then moves on to slot 6; neither may disturb bus 0's
  // word or the frame number 3.
  reader.TakeDatagram(1, Datagram(3, 0x2222), kAdapter17);
  reader.TakeDatagram(1, Datagram(6, 0x3333), kAdapter17);
  EXPECT_EQ(Frames.CurrentFrameNumber, 3u);
  EXPECT_EQ(Frames.LatestFrameIrig, PackIrigWords(3, 4, 5, 6));
  EXPECT_EQ(WordOf(0, 3), 0x1111);
  EXPECT_EQ(WordOf(1, 3), 0x2222);
  EXPECT_EQ(WordOf(1, 6), 0x3333);
  // Slot 6 was filled on bus 1 only, so bus 0 has nothing to return.
  EXPECT_FALSE(AbcFrames.ReadMessageWord(0, 6, 20, 2));
  EXPECT_EQ(AbcLive.FramesTaken[0], 1u);
  EXPECT_EQ(AbcLive.FramesTaken[1], 2u);
}

TEST_F(AbcReaderTest, RecordedFramesCarryTheAdaptersDiscretesAndANewRecordingFollowsAtTheLimit) {
  AdapterStatusRecord status{};
  status.DiscreteInputs = 0xFA;
  Bytes statusBytes(sizeof status);
  std::memcpy(statusBytes.data(), &status, sizeof status);
  ASSERT_TRUE(AdapterLink.StoreStatusDatagram(kAdapter17, statusBytes));
  AdapterLink.SelectedAdapterId = 17;
  LastSettings.FileLimitMinutes = 1;
  SetFixedText(LastSettings.RecordingBasePath, base_.Root() + "/Abc.01");
  // Eight records a "minute": the first file ends after 7.
  AscbdRecorder recorder({8});
  ASCBABCThread reader(kAbcBus0Port, kAbcBus1Port, recorder);
  ASSERT_EQ(recorder.StartAbc(), RecordingStart::Started);
  // Taken before the frames are fed, because the changeover to the next file replaces this name.
  const std::string first = RunControl.RecordingFileName.Load();
  // Frames alternate between the buses, and the eighth (f = 7) is the one that opens the second
  // file.
  for (int f = 0; f < 8; ++f) reader.TakeDatagram(f % 2, Datagram(f, static_cast<std::uint16_t>(f)), kAdapter17);
  recorder.Stop();
  // Stop alone does not finish the files; their sizes are reliable only after the close.
  recorder.WaitClosed();
  EXPECT_EQ(AbcLive.RecordedFrames, 8u);

  const Bytes file = testing::ReadFileBytes(first);
  ASSERT_EQ(file.size(), 7 * kAbcRecordBytes);
  for (std::size_t r = 0; r < 7; ++r) {
    SCOPED_TRACE(r);
    AbcRecordHeader header{};
    std::memcpy(&header, file.data() + r * kAbcRecordBytes, sizeof header);
    // The top four bits hold 0xA, the low half of the discretes 0xFA, and the lowest bit is the
    // bus: record 3 gives 0xA0000001.
    EXPECT_EQ(header.SourceWord, 0xA0000000u | (r % 2));
    EXPECT_EQ(header.RecordCounter, r);
    const Bytes frame = Datagram(static_cast<int>(r), static_cast<std::uint16_t>(r));
    // The frame follows a 16-byte header in each record.
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), file.begin() + static_cast<std::ptrdiff_t>(r * kAbcRecordBytes + 16)));
  }
  const std::string second = RunControl.RecordingFileName.Load();
  EXPECT_NE(second, first);
  const Bytes next = testing::ReadFileBytes(second);
  ASSERT_EQ(next.size(), kAbcRecordBytes);
  const Bytes frame = Datagram(7, 7);
  EXPECT_TRUE(std::equal(frame.begin(), frame.end(), next.begin() + 16));
}

TEST_F(AbcReaderTest, TheReaderServesBothPortsInOneWaitAndIdlesInOtherModes) {
  RunControl.SelectedAdapterAddress = kLoopback;
  LastSettings.AcquisitionMode = kModeAscbDLive;
  {
    // Port 0 lets the system pick free ports; BoundPort stays 0 until the thread has bound them,
    // so nothing is sent before that.
    ASCBABCThread reader(0, 0);
    reader.Start();
    ASSERT_TRUE(ui_.RunUntil([&] { return reader.BoundPort(0) != 0 && reader.BoundPort(1) != 0; }, 5s));
    SocketClass sender(SocketClass::kUdp);
    const Bytes left = Datagram(1, 0xAAAA);
    const Bytes right = Datagram(1, 0xBBBB);
    ASSERT_EQ(sender.SendTo("127.0.0.1", reader.BoundPort(0), left.size(), left.data()), 2048);
    ui_.RunFor(200ms);
    EXPECT_EQ(AbcLive.FramesTaken[0], 0u);  // not in its mode
    // Nothing is sent again: the datagram that waited in the socket while the mode was different
    // is taken once the mode matches.
    LastSettings.AcquisitionMode = kModeAbcLive;
    ASSERT_TRUE(ui_.RunUntil([] { return AbcLive.FramesTaken[0] == 1; }, 5s));
    ASSERT_EQ(sender.SendTo("127.0.0.1", reader.BoundPort(1), right.size(), right.data()), 2048);
    ASSERT_TRUE(ui_.RunUntil([] { return AbcLive.FramesTaken[1] == 1; }, 5s));
    EXPECT_EQ(WordOf(0, 1), 0xAAAA);
    EXPECT_EQ(WordOf(1, 1), 0xBBBB);
  }
  // Read after the reader's scope has ended, since the totals and the termination line are
  // expected only from a finished thread.
  const std::string log = testing::RunLogText();
  // Searched as substrings; entries that stop at "SCHED_" or "Value:" leave out what depends on
  // the machine's privileges and limits.
  for (const char* line :
       {"DUAL UDP ASCB-ABC RAW FRAME READ THREAD ENTRY", "UDP ASCB-ABC Priority granted: SCHED_",
        "UDP ASCB-ABC 0 O_RCVBUF original Value:", "UDP ASCB-ABC 0 O_RCVBUF Requested Value: 33554432", "UDP ASCB-ABC 0 O_RCVBUF New Value:",
        "UDP ASCB-ABC frames taken 1 (bus 0) 1 (bus 1), recorded 0; dropped: other senders 0, short 0",
        "UDP ASCB-ABC Thread Terminated!"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
  EXPECT_TRUE(dialogs_.Messages().empty());
}

TEST_F(AbcReaderTest, APortThatCannotBeClaimedIsShownAndEndsTheReader) {
  // Holds a system-chosen port for the whole test, so only the reader's second port, the one for
  // bus 1, fails to bind.
  SocketClass holder(SocketClass::kUdp);
  ASSERT_EQ(holder.Bind(0), 0);
  const auto port = static_cast<std::uint16_t>(holder.LocalPort());
  ASCBABCThread reader(0, port);
  reader.Start();
  ASSERT_TRUE(ui_.RunUntil([&] { return !dialogs_.Messages().empty(); }, 5s));
  // No stop is requested, so this returns only if the failed bind makes the thread end by itself.
  reader.WaitFor();
  const auto shown = dialogs_.Messages();
  EXPECT_EQ(shown[0].text,
            "Cannot claim required UDP port for receiving raw ASCB-ABC data from the Kestrel-10. Close any other "
            "applications which may be claiming UDP port " +
                std::to_string(port) + " and then re-run the ASCB Rx Configuration.");
  EXPECT_EQ(shown[0].caption, "Corvexanth");
  EXPECT_EQ(shown[0].icon, DialogIcon::Error);
  EXPECT_NE(testing::RunLogText().find("UDP UDP ASCB-ABC Server_1 BIND Failed to get port"), std::string::npos);
}

}  // namespace
}  // namespace cvx
