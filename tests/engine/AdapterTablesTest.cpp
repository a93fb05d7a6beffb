/*
 * Checks the per-adapter tables behind AdapterLink: what a status datagram changes, how liveness
 * runs out and how the selected adapter's IRIG time is read. A datagram is stored under the last
 * byte of its sender's address and renews the status record, address and liveness of that entry.
 * From level 4 it can also update the record of one recording stream. The tables are one shared
 * object, so the fixture resets them before and after each of its tests. The last tests check the
 * temperature and BCD conversions alone, without the tables.
 */
#include "engine/adapter/AdapterTables.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "engine/IrigTime.h"
#include "engine/Socketclass.h"
#include "engine/adapter/TimerThread.h"
#include "platform/ByteRecord.h"

namespace cvx {
namespace {

using namespace std::chrono_literals;

// The argument supplies the last byte, which is the adapter id: Loopback(254) is 0x7F0000FE. It is
// not masked, so 0x1FF gives 0x7F0001FF, a sender whose last byte is 255.
constexpr std::uint32_t Loopback(std::uint32_t last) { return 0x7F000000 | last; }

class AdapterTablesTest : public ::testing::Test {
 protected:
  void SetUp() override { AdapterLink.Reset(); }
  void TearDown() override { AdapterLink.Reset(); }

  // A length below the default hands over only the start of the record, as a short datagram would.
  static bool Store(std::uint32_t sender, const AdapterStatusRecord& record, std::size_t length = sizeof(AdapterStatusRecord)) {
    return AdapterLink.StoreStatusDatagram(sender, {reinterpret_cast<const std::uint8_t*>(&record), length});
  }
  // The whole record is compared, so a stray byte in any field shows.
  static bool SameBytes(const AdapterStatusRecord& a, const AdapterStatusRecord& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
  }
};

AdapterStatusRecord RecordOfLevel(std::uint32_t level) {
  AdapterStatusRecord record{};
  record.SoftwareLevel = level;
  return record;
}

TEST_F(AdapterTablesTest, ADatagramBecomesTheSendersEntryAddressAndLiveness) {
  AdapterStatusRecord record = RecordOfLevel(12);
  record.CapabilityBits = 0xC1;
  record.AnalogInputCounts[3] = 4095;
  SetFixedText(record.FileName, "REC0001");
  ASSERT_TRUE(Store(Loopback(254), record));

  EXPECT_TRUE(SameBytes(AdapterLink.StatusSnapshot(254), record));
  EXPECT_EQ(AdapterLink.Address(254), 0x7F0000FEu);
  EXPECT_EQ(AdapterLink.Liveness(254), kLivenessOnStatus);
  EXPECT_EQ(AdapterLink.StatusPacketCounter.load(), 1u);
  EXPECT_FALSE(AdapterLink.IsLive(253));
}

// Only the last byte decides, and 0 and 255 are not adapter ids. At level 10 a ReportedStream of 0
// would have put the size 77 into the ASCB stream, so the zero found there shows that the stream
// table was left alone too. The four datagrams go to the ignored counter and none to the packet
// counter.
TEST_F(AdapterTablesTest, SendersEndingInZeroOr255ChangeNoTable) {
  AdapterStatusRecord record = RecordOfLevel(10);
  record.LinkStreamFlags = kLinkAscbRawRecording;
  record.RecordingFileSize = 77;
  for (const std::uint32_t sender : {Loopback(0), Loopback(255), Loopback(0x1FF), 0xC0A80100u}) {
    SCOPED_TRACE(FormatIpv4(sender));
    EXPECT_FALSE(Store(sender, record));
  }
  const AdapterStatusRecord zero{};
  for (int id = 0; id < kAdapterTableSize; ++id) {
    EXPECT_EQ(AdapterLink.Address(id), 0u) << id;
    EXPECT_EQ(AdapterLink.Liveness(id), 0u) << id;
    EXPECT_TRUE(SameBytes(AdapterLink.StatusSnapshot(id), zero)) << id;
    EXPECT_EQ(AdapterLink.StreamSnapshot(RecordingStream::Ascb, id).FileSize, 0u) << id;
  }
  EXPECT_EQ(AdapterLink.StatusPacketCounter.load(), 0u);
  EXPECT_EQ(AdapterLink.IgnoredStatusDatagrams.load(), 4u);
}

TEST_F(AdapterTablesTest, AShortDatagramIsZeroFilledNeverHandedAnotherAdaptersBytes) {
  AdapterStatusRecord full = RecordOfLevel(12);
  full.CapabilityBits = 0xFF;
  SetFixedText(full.FileName, "ADAPTER5.RAW");
  ASSERT_TRUE(Store(Loopback(5), full));

  AdapterStatusRecord start = RecordOfLevel(3);
  start.ModeFlags = 0x02;
  // Eight bytes reach as far as the level and ModeFlags; everything after them must read as zero.
  ASSERT_TRUE(Store(Loopback(6), start, 8));
  AdapterStatusRecord expected = RecordOfLevel(3);
  expected.ModeFlags = 0x02;
  EXPECT_TRUE(SameBytes(AdapterLink.StatusSnapshot(6), expected));
  EXPECT_TRUE(SameBytes(AdapterLink.StatusSnapshot(5), full));

  // Nor its own earlier bytes: a short datagram from 5 leaves nothing of its full one behind.
  ASSERT_TRUE(Store(Loopback(5), start, 8));
  EXPECT_TRUE(SameBytes(AdapterLink.StatusSnapshot(5), expected));
  EXPECT_EQ(AdapterLink.ShortStatusDatagrams.load(), 2u);
  EXPECT_TRUE(AdapterLink.IsLive(6));
}

TEST_F(AdapterTablesTest, AnAdapterIsGoneTwentyTicksAfterItsLastDatagram) {
  ASSERT_TRUE(Store(Loopback(254), RecordOfLevel(9)));
  for (int tick = 1; tick < 20; ++tick) AdapterLink.AgeLiveness();
  EXPECT_TRUE(AdapterLink.IsLive(254));
  AdapterLink.AgeLiveness();
  EXPECT_FALSE(AdapterLink.IsLive(254));
  // A further tick has to leave a liveness of zero where it is.
  AdapterLink.AgeLiveness();
  EXPECT_EQ(AdapterLink.Liveness(254), 0u);
  EXPECT_EQ(AdapterLink.Address(254), 0x7F0000FEu) << "a gone adapter keeps its last address";

  ASSERT_TRUE(Store(Loopback(254), RecordOfLevel(9)));
  EXPECT_EQ(AdapterLink.Liveness(254), kLivenessOnStatus);
}

TEST_F(AdapterTablesTest, TheLivenessTimerAgesAdaptersOutUntilStopped) {
  ASSERT_TRUE(Store(Loopback(3), RecordOfLevel(9)));
  TPeriodicTimerThread timer;
  timer.Start();
  // The loop ends soon after the adapter has aged out; the 20 seconds only bound the wait if the
  // timer does not tick.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (AdapterLink.IsLive(3) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(AdapterLink.IsLive(3));
  timer.Stop();
  EXPECT_TRUE(timer.Finished());
}

// An empty expected means that none of the three streams may change. Below level 10 the stream
// comes from the link flags, with ASCB before ARINC-429 and that before ARINC-717, and
// reportedStream is ignored. From level 10 reportedStream decides and the flags are not needed. At
// level 3 no stream is updated, even with a flag set.
struct StreamCase {
  const char* name;
  std::uint32_t level;
  std::uint8_t linkFlags;
  std::uint32_t reportedStream;
  std::optional<RecordingStream> expected;
};

TEST_F(AdapterTablesTest, EachDatagramUpdatesTheStreamItReports) {
  const StreamCase cases[] = {
      {"level 3 reports none", 3, kLinkAscbRawRecording, 0, std::nullopt},
      {"level 9 ARINC-429 before ARINC-717", 9, kLinkA429Recording | kLinkA717Recording, 0, RecordingStream::A429},
      {"level 9 ASCB raw", 9, kLinkAscbRawRecording | kLinkA429Recording, 2, RecordingStream::Ascb},
      {"level 4 ASCB decoded", 4, kLinkAscbDecodedRecording, 0, RecordingStream::Ascb},
      {"level 9 ARINC-717", 9, kLinkA717Recording, 0, RecordingStream::A717},
      {"level 9 recording nothing", 9, 0, 1, std::nullopt},
      {"level 10 names ARINC-717", 10, kLinkAscbRawRecording, 2, RecordingStream::A717},
      {"level 10 names ARINC-429", 10, 0, 1, RecordingStream::A429},
      {"level 10 unknown stream", 10, kLinkAscbRawRecording, 5, std::nullopt},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case stores to adapter 40, so a stream filled by an earlier case would otherwise still
    // be there.
    AdapterLink.Reset();
    AdapterStatusRecord record = RecordOfLevel(c.level);
    record.LinkStreamFlags = c.linkFlags;
    record.ReportedStream = c.reportedStream;
    record.RecordingFileSize = 1048576;
    record.StreamBufferSize = 1000;
    record.StreamBufferOverflows = 2;
    record.StreamBufferOccupancy = 30;
    record.StreamMaxBufferOccupancy = 400;
    SetFixedText(record.FileName, "FILE");
    ASSERT_TRUE(Store(Loopback(40), record));
    for (const RecordingStream stream : {RecordingStream::Ascb, RecordingStream::A429, RecordingStream::A717}) {
      const RecordingStreamInfo info = AdapterLink.StreamSnapshot(stream, 40);
      if (c.expected == stream) {
        EXPECT_EQ(info.FileSize, 1048576u);
        EXPECT_EQ(info.BufferSize, 1000u);
        EXPECT_EQ(info.BufferOverflowCount, 2u);
        EXPECT_EQ(info.BufferOccupancy, 30u);
        EXPECT_EQ(info.MaxBufferOccupancy, 400u);
        EXPECT_EQ(FixedText(info.FileName), "FILE");
      } else {
        EXPECT_EQ(info.FileSize, 0u) << static_cast<int>(stream);
      }
    }
  }
}

// The receiver's start clears every status record, the first and the last entry of the table too, and
// their addresses and liveness; the stream records stay, as Reset alone clears them.
TEST_F(AdapterTablesTest, ClearingAtTheReceiversStartKeepsOnlyTheStreams) {
  AdapterStatusRecord record = RecordOfLevel(10);
  record.ReportedStream = static_cast<std::uint32_t>(RecordingStream::A717);
  record.RecordingFileSize = 4096;
  // 1 and 254 are the lowest and highest ids that a sender can have.
  for (const std::uint32_t id : {1u, 254u}) ASSERT_TRUE(Store(Loopback(id), record));
  AdapterLink.ClearAdapterTables();
  for (const int id : {1, 254}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(SameBytes(AdapterLink.StatusSnapshot(id), AdapterStatusRecord{}));
    EXPECT_EQ(AdapterLink.Address(id), 0u);
    EXPECT_FALSE(AdapterLink.IsLive(id));
    EXPECT_EQ(AdapterLink.StreamSnapshot(RecordingStream::A717, id).FileSize, 4096u);
  }
  AdapterLink.Reset();
  EXPECT_EQ(AdapterLink.StreamSnapshot(RecordingStream::A717, 254).FileSize, 0u);
}

// The dot is added only with an extension, and then also when the name is empty. In the last row
// 32 + 36 + 1 + 4 = 73 characters are cut to 63, 32 from the name and 31 from the continuation,
// which leaves byte 63 for the NUL.
TEST_F(AdapterTablesTest, StreamFileNameJoinsNameContinuationAndExtensionWithinItsField) {
  struct NameCase {
    std::string name, continuation, extension, expected;
  };
  const NameCase cases[] = {
      {"REC", "_PART2", "DAT", "REC_PART2.DAT"},
      {"REC", "", "", "REC"},
      {"", "", "RAW", ".RAW"},
      // Fields filled to their width carry no NUL; the join is cut to the 63 characters that fit.
      {std::string(32, 'A'), std::string(36, 'B'), "CCCC", std::string(32, 'A') + std::string(31, 'B')},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.expected);
    AdapterStatusRecord record = RecordOfLevel(10);
    std::memcpy(record.FileName, c.name.data(), c.name.size());
    std::memcpy(record.FileNameContinuation, c.continuation.data(), c.continuation.size());
    std::memcpy(record.FileExtension, c.extension.data(), c.extension.size());
    ASSERT_TRUE(Store(Loopback(41), record));
    const RecordingStreamInfo info = AdapterLink.StreamSnapshot(RecordingStream::Ascb, 41);
    EXPECT_EQ(FixedText(info.FileName), c.expected);
    EXPECT_EQ(info.FileName[63], '\0');
  }
}

// Word 3 goes to the top and word 0 to the bottom: 0x0366, 0x2359, 0x5967, 0x1234. High halves
// such as 0xFFFF must be dropped, or they would spill into the word above.
TEST_F(AdapterTablesTest, SelectedAdapterIrigTimeTakesTheLow16BitsOfEachWord) {
  AdapterStatusRecord record = RecordOfLevel(12);
  record.IrigWord0 = 0xFFFF1234;
  record.IrigWord1 = 0x00015967;
  record.IrigWord2 = 0x80002359;
  record.IrigWord3 = 0x12340366;
  ASSERT_TRUE(Store(Loopback(17), record));
  AdapterLink.SelectedAdapterId = 17;
  AdapterLink.UpdateSelectedAdapterIrigTime();
  EXPECT_EQ(AdapterLink.SelectedAdapterIrigTime.load(), 0x0366'2359'5967'1234ull);

  // Adapter 18 has sent nothing; its zero must replace the time of adapter 17 and not leave it
  // standing.
  AdapterLink.SelectedAdapterId = 18;
  AdapterLink.UpdateSelectedAdapterIrigTime();
  EXPECT_EQ(AdapterLink.SelectedAdapterIrigTime.load(), 0u);
}

// 0x0C80 is 3200, and 3200 / 128 = 25. In 0x7B00 bit 0x4000 marks a negative value: bits 5 to 14
// hold 0x3D8, or 984, and 984 - 1024 = -40 quarter degrees, which is -10.
TEST(BoardTemperature, WholeDegreesCelsiusOfBothSigns) {
  EXPECT_EQ(BoardTemperatureCelsius(0x0C80), 25);
  EXPECT_EQ(BoardTemperatureCelsius(0x7B00), -10);
  EXPECT_EQ(BoardTemperatureCelsius(0x0000), 0);
  EXPECT_EQ(BoardTemperatureCelsius(0x3F80), 127);
  EXPECT_EQ(BoardTemperatureCelsius(0x7F80), -1);
}

// Word 1 holds the whole seconds and hundredths, word 0 the next four decimals: 59 + 0.67 +
// 0.001234 = 59.671234.
TEST(IrigTime, DecodesTheBcdDigitsOfTheFourWords) {
  IrigTimeFields time{};
  EXPECT_EQ(DecodeIrigBcdTime(0x1234, 0x5967, 0x2359, 0x366, time), 0);
  EXPECT_EQ(time.Day, 366);
  EXPECT_EQ(time.Hours, 23);
  EXPECT_EQ(time.Minutes, 59);
  EXPECT_NEAR(time.Seconds, 59.671234, 1e-9);

  // Bits above each word's digits are not part of the time.
  EXPECT_EQ(DecodeIrigBcdTime(0xFFFF0001, 0x10000, 0xF0000, 0xF000, time), 0);
  EXPECT_EQ(time.Day, 0);
  EXPECT_NEAR(time.Seconds, 0.000001, 1e-12);
}

// Each decimal digit takes four bits, so the hexadecimal form reads like the decimal number: 366
// becomes 3 * 256 + 6 * 16 + 6 = 870, which is 0x366.
TEST(IrigTime, PackedBcd) {
  EXPECT_EQ(ToPackedBcd(0), 0u);
  EXPECT_EQ(ToPackedBcd(7), 0x7u);
  EXPECT_EQ(ToPackedBcd(59), 0x59u);
  EXPECT_EQ(ToPackedBcd(366), 0x366u);
}

}  // namespace
}  // namespace cvx
