#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/A429LabelTable.h"
#include "engine/abc/AbcFormat.h"
#include "engine/abc/AbcFrameRing.h"
#include "engine/Arinc717Values.h"
#include "engine/channels/ChannelFormatter.h"
#include "engine/channels/DisplayTable.h"
#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "platform/ByteRecord.h"
#include "tests/engine/FormatterFixture.h"
#include "tests/engine/AbcFixture.h"
#include "tests/engine/FormatterRegistry.h"

namespace cvx {
namespace {

using namespace cvx::testing;

enum class Source {
  AscbdFloat,
  AscbdOwnStatus,
  AscbdInt,
  AscbdInt12,
  AscbdUint,
  AscbdStatus,
  AscbdEnum,
  AscbdEnumWithText,
  NotFound,
  NotFoundBeforeSetup,
  Arinc429Receive,
  Arinc429Transmit,
  Analog,
  AnalogScaled,
  Arinc717,
  Arinc717WithoutReceiver,
  AscbAbc,
};

struct FormatCase {
  const char* name;
  Source source;
  // The entry's source kind: ASCB-D integer display format, ARINC-429 display kind, analog 200 or 201;
  // the A/B/C type code; the ARINC-717 receiver's index of the parameter.
  std::int32_t kind;
  // The field in the block, the ARINC-429 word, the analog count, the A/B/C word, the ARINC-717 count.
  std::uint32_t raw;
  // ASCB-D: the block's status bits (for AscbdOwnStatus the parameter's own 2-bit status).
  std::int32_t status;
  std::int32_t statusDisplayFormat;
  const char* value;
  const char* statusText;
  const char* groupText;
};

// The ARINC-429 word of every display kind: label 132 (octal), SDI 01, data field 0x12345, SSM 10,
// parity 1.
constexpr std::uint32_t kWord = 0xC48D155A;
// The example word: label 132, SDI 00, data 3, SSM 11, parity 0.
constexpr std::uint32_t kExampleWord = 0x60000C5A;

const FormatCase kCases[] = {
    {"float", Source::AscbdFloat, 2, 225, 0, 0, "12.500000", "00", "Good   [0]"},
    {"float negative", Source::AscbdFloat, 2, 0, 0, 0, "-100.000000", "00", "Good   [0]"},
    {"float zero", Source::AscbdFloat, 2, 200, 0, 0, "0.000000", "00", "Good   [0]"},
    {"float large", Source::AscbdFloat, 2, 0xFFFFFFFF, 0, 0, "2147483520.000000", "00", "Good   [0]"},
    {"float stale", Source::AscbdFloat, 2, 201, 12, 0, "0.500000", "00", "Bad   [1]"},
    {"float corrupt", Source::AscbdFloat, 2, 201, 4, 0, "0.500000", "00", "Bad   [1]"},
    {"letters fresh", Source::AscbdFloat, 2, 1, 0, 1, "-99.500000", "00", "FV   [0]"},
    {"letters corrupt", Source::AscbdFloat, 2, 1, 4, 1, "-99.500000", "00", "FC   [1]"},
    {"letters stale", Source::AscbdFloat, 2, 1, 8, 1, "-99.500000", "00", "SV   [1]"},
    {"letters both", Source::AscbdFloat, 2, 1, 12, 1, "-99.500000", "00", "SC   [1]"},
    {"own status 2", Source::AscbdOwnStatus, 2, 225, 2, 0, "225.000000", "10", "Good   [0]"},
    {"own status 3", Source::AscbdOwnStatus, 2, 225, 3, 1, "225.000000", "11", "FV   [0]"},
    {"int binary", Source::AscbdInt, 0, 5, 0, 0, "0101", "00", "Good   [0]"},
    {"int binary zero", Source::AscbdInt, 0, 0, 0, 0, "0000", "00", "Good   [0]"},
    {"int binary all ones", Source::AscbdInt, 0, 0xFFFFFFFF, 0, 0, "11111111111111111111111111111111", "00",
     "Good   [0]"},
    {"int decimal negative", Source::AscbdInt, 1, 0xFFFFFFF9, 0, 0, "-7", "00", "Good   [0]"},
    {"int decimal zero", Source::AscbdInt, 1, 0, 0, 0, "0", "00", "Good   [0]"},
    {"int decimal lowest", Source::AscbdInt, 1, 0x80000000, 0, 0, "-2147483648", "00", "Good   [0]"},
    {"int hexadecimal", Source::AscbdInt, 2, 255, 0, 0, "0x 000000FF", "00", "Good   [0]"},
    {"int other kind", Source::AscbdInt, 3, 255, 0, 0, "", "00", "Good   [0]"},
    {"int 12 bits", Source::AscbdInt12, 1, 0xFFFF, 0, 0, "4095", "00", "Good   [0]"},
    {"uint decimal high", Source::AscbdUint, 1, 0x80000000, 0, 0, "2147483648", "00", "Good   [0]"},
    {"uint decimal max", Source::AscbdUint, 1, 0xFFFFFFFF, 0, 0, "4294967295", "00", "Good   [0]"},
    {"uint hexadecimal", Source::AscbdUint, 2, 0xDEADBEEF, 0, 0, "0x DEADBEEF", "00", "Good   [0]"},
    {"uint binary", Source::AscbdUint, 0, 0x1A, 0, 0, "00011010", "00", "Good   [0]"},
    {"status decimal", Source::AscbdStatus, 1, 2, 0, 0, "2", "00", "Good   [0]"},
    {"status binary", Source::AscbdStatus, 0, 3, 0, 0, "0011", "00", "Good   [0]"},
    {"status hexadecimal", Source::AscbdStatus, 2, 1, 0, 0, "0x 00000001", "00", "Good   [0]"},
    {"enum binary", Source::AscbdEnum, 0, 0x1A, 0, 0, "00011010", "00", "Good   [0]"},
    {"enum decimal", Source::AscbdEnum, 1, 0x1FF, 0, 0, "255", "00", "Good   [0]"},
    {"enum hexadecimal", Source::AscbdEnum, 2, 0x1A, 8, 0, "0x 1A", "00", "Bad   [1]"},
    {"enum with text", Source::AscbdEnumWithText, 2, 0x1A, 0, 0, "0x 1A  Armed, ready", "00", "Good   [0]"},
    {"enum unknown state", Source::AscbdEnumWithText, 1, 3, 0, 0, "3  Unknown State", "00", "Good   [0]"},
    {"not found", Source::NotFound, 2, 0, 0, 0, "Not Found in ESCAPE", "", ""},
    {"not found before set-up", Source::NotFoundBeforeSetup, 2, 0, 0, 0, "", "", ""},
    {"HEX19LS", Source::Arinc429Receive, 100, kWord, 0, 0, "132  01  51624h   10 1 ", " 12.5 mS ", " 7  RX "},
    {"HEX19MS", Source::Arinc429Receive, 101, kWord, 0, 0, "132  01  12345h   10 1 ", " 12.5 mS ", " 7  RX "},
    {"HEX19MS example", Source::Arinc429Receive, 101, kExampleWord, 0, 0, "132  00  00003h   11 0 ", " 12.5 mS ",
     " 7  RX "},
    {"HEX32", Source::Arinc429Receive, 102, kWord, 0, 0, "132  01  C48D155Ah  10 1 ", " 12.5 mS ", " 7  RX "},
    {"BIN19LS", Source::Arinc429Receive, 103, kWord, 0, 0, "132  01  1010001011000100100   10 1 ", " 12.5 mS ",
     " 7  RX "},
    {"BIN19MS", Source::Arinc429Receive, 104, kWord, 0, 0, "132  01  0010010001101000101   10 1 ", " 12.5 mS ",
     " 7  RX "},
    {"BINARY32", Source::Arinc429Receive, 105, kWord, 0, 0, "132  01  11000100100011010001010101011010   10 1 ",
     " 12.5 mS ", " 7  RX "},
    {"ENG", Source::Arinc429Receive, 106, kWord, 0, 0, "", " 12.5 mS ", " 7  RX "},
    {"kind without a format", Source::Arinc429Receive, 107, kWord, 0, 0, "132  01  C48D155Ah  10 1 ", " 12.5 mS ",
     " 7  RX "},
    {"transmit", Source::Arinc429Transmit, 101, kExampleWord, 0, 0, "132  00  00003h   11 0 ", " TX ---> ", ""},
    {"analog with units", Source::Analog, 200, 32768, 0, 0, "0.0001  V", " 50.0 mS ", " 00001234 "},
    {"analog lowest", Source::Analog, 200, 0, 0, 0, "-10.0000  V", " 50.0 mS ", " 00001234 "},
    {"analog volts", Source::Analog, 201, 65535, 0, 0, "10.0000", " 50.0 mS ", " 00001234 "},
    {"analog held at minimum", Source::AnalogScaled, 200, 0, 0, 0, "-10.0000  V", " 50.0 mS ", " 00001234 "},
    {"analog held at maximum", Source::AnalogScaled, 200, 52429, 0, 0, "10.0000  V", " 50.0 mS ", " 00001234 "},
    {"analog volts unscaled", Source::AnalogScaled, 201, 52429, 0, 0, "6.0003", " 50.0 mS ", " 00001234 "},
    {"ARINC-717 value", Source::Arinc717, 1, 4, 0, 0, "-1024.000000", "RxCnt  [4]", ""},
    {"ARINC-717 not found", Source::Arinc717, -1, 4, 0, 0, "Not Found in Spreadsheet", "RxCnt  [0]", ""},
    {"ARINC-717 index beyond", Source::Arinc717, 7, 4, 0, 0, "Not Found in Spreadsheet", "RxCnt  [0]", ""},
    {"ARINC-717 no receiver", Source::Arinc717WithoutReceiver, 1, 4, 0, 0, "", "RxCnt  [0]", ""},
    {"A/B/C BNR", Source::AscbAbc, 0, 0x0F80, 0, 0, "124.000000", "", ""},
    {"A/B/C 2CMP negative", Source::AscbAbc, 3, 0x0F80, 0, 0, "-4.000000", "", ""},
    {"A/B/C 2CMP positive", Source::AscbAbc, 3, 0x0700, 0, 0, "56.000000", "", ""},
};

class ChannelFormatterTest : public FormatterTest {
 protected:
  // Sets the case's source up and returns its entry.
  ChannelMapEntry Prepare(const FormatCase& c) {
    switch (c.source) {
      case Source::AscbdFloat: return Ascbd(kFloat, c);
      case Source::AscbdOwnStatus:
        SetReadWord(kValueGroup, kOwnStatusOffset, static_cast<std::uint32_t>(c.status));
        SetReadWord(kValueGroup, kOwnStatus.byteOffset, c.raw);
        return AscbdEntry(kOwnStatus, c.kind);
      case Source::AscbdInt: return Ascbd(kInt, c);
      case Source::AscbdInt12: return Ascbd(kInt12, c);
      case Source::AscbdUint: return Ascbd(kUint, c);
      case Source::AscbdStatus: return Ascbd(kStatus, c);
      case Source::AscbdEnum: return Ascbd(kEnum, c);
      case Source::AscbdEnumWithText: return Ascbd(kEnumWithText, c);
      case Source::NotFoundBeforeSetup: RunControl.AcquisitionReady = false; [[fallthrough]];
      case Source::NotFound: return AscbdEntry({999, "Float", 0}, c.kind);
      case Source::Arinc429Receive: {
        A429LabelEntry* label = A429LabelTable.Find(kTestAdapter, 1, c.raw & 0xFF);
        label->WordPeriod = A429Halves(c.raw, 12500);
        label->CountFreshness = A429Halves(7, 0);
        return Arinc429Entry(1, c.raw & 0xFF, c.kind, 0);
      }
      case Source::Arinc429Transmit: return Arinc429Entry(4, c.raw & 0xFF, c.kind, c.raw);
      case Source::Analog:
        StoreAnalogStatus(static_cast<std::uint16_t>(c.raw), 0x1234);
        return AnalogEntry(c.kind, 1.0, 0.0, -10.0, 10.0);
      case Source::AnalogScaled:
        StoreAnalogStatus(static_cast<std::uint16_t>(c.raw), 0x1234);
        return AnalogEntry(c.kind, 2.0, 1.0, -10.0, 10.0);
      case Source::Arinc717:
        Arinc717Values.Open(3);
        Arinc717Values.Publish(1, "-1024.000000", c.raw);
        return Arinc717Entry();
      case Source::Arinc717WithoutReceiver: return Arinc717Entry();
      case Source::AscbAbc:
        LastSettings.AcquisitionMode = kModeAbcLive;
        Frames.CurrentFrameNumber = kAbcTestSlot;
        StoreAbcFrame(static_cast<std::uint16_t>(c.raw));
        return AbcEntry(17, c.kind);
    }
    return DefaultChannelMapEntry();
  }

  ChannelMapEntry Ascbd(const TestRegistryParameter& parameter, const FormatCase& c) {
    SetReadWord(kValueGroup, parameter.byteOffset, c.raw);
    SetReadStatus(kValueGroup, static_cast<std::uint32_t>(c.status));
    return AscbdEntry(parameter, c.kind);
  }
};

TEST_F(ChannelFormatterTest, EveryKindAndDisplayFormatGivesItsTexts) {
  for (const FormatCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ClearMap();
    SetReadStatus(kValueGroup, 0);
    RunControl.AcquisitionReady = true;
    LastSettings.StatusDisplayFormat = c.statusDisplayFormat;
    const std::int32_t index = Add(Prepare(c));
    if (c.source == Source::Arinc717 || c.source == Source::Arinc717WithoutReceiver) {
      ChannelMap.DecodeItem(index).ExtraIndex = c.kind;
    }
    Pass();
    const DisplayTextRow& row = RowOf(index);
    EXPECT_EQ(row.ChannelNumber, static_cast<std::int32_t>(ChannelMap.Entry(index).ChannelNumber));
    EXPECT_STREQ(row.Value, c.value);
    EXPECT_STREQ(row.Status, c.statusText);
    EXPECT_STREQ(row.GroupStatus, c.groupText);
    Arinc717Values.Close();
  }
}

TEST_F(ChannelFormatterTest, MultiWordEntriesFillOneRowPerWordAndTheNextEntryFollows) {
  const std::uint8_t binary[12] = {0x01, 0x02, 0x03, 0x04, 0xA0, 0xB1, 0xC2, 0xD3, 0, 0, 0, 0xFF};
  std::memcpy(ReadBufferOf(kValueGroup).data() + kBinary.byteOffset, binary, sizeof binary);
  std::memcpy(ReadBufferOf(kValueGroup).data() + kText.byteOffset,
              "AB\x01"
              "DEFGH",
              8);
  SetReadStatus(kValueGroup, 8);
  const std::int32_t bytes = Add(AscbdEntry(kBinary, 2, 3));
  const std::int32_t text = Add(AscbdEntry(kText, 2, 2));
  // A single-value type that a MAP file gave two words keeps the grid's two rows.
  const std::int32_t wide = Add(AscbdEntry(kUint, 1, 2));
  const std::int32_t after = Add(AscbdEntry(kInt, 1));
  SetReadWord(kValueGroup, kUint.byteOffset, 77);
  SetReadWord(kValueGroup, kInt.byteOffset, 5);
  Pass();

  EXPECT_STREQ(RowOf(bytes, 0).Value, "01 02 03 04 ");
  EXPECT_STREQ(RowOf(bytes, 1).Value, "a0 b1 c2 d3 ");
  EXPECT_STREQ(RowOf(bytes, 2).Value, "00 00 00 ff ");
  // Each row counts its own stale reading.
  EXPECT_STREQ(RowOf(bytes, 0).GroupStatus, "Bad   [1]");
  EXPECT_STREQ(RowOf(bytes, 2).GroupStatus, "Bad   [3]");
  EXPECT_EQ(RowOf(bytes, 2).ChannelNumber, static_cast<std::int32_t>(ChannelMap.Entry(bytes).ChannelNumber) + 2);
  EXPECT_STREQ(RowOf(text, 0).Value, "AB D");
  EXPECT_STREQ(RowOf(text, 1).Value, "EFGH");
  EXPECT_STREQ(RowOf(wide, 0).Value, "77");
  EXPECT_STREQ(RowOf(wide, 1).Value, "");
  EXPECT_EQ(ShownDisplayRows(after).first, ShownDisplayRows(wide).first + 2);
  EXPECT_STREQ(RowOf(after).Value, "5");
  std::int32_t first;
  std::memcpy(&first, binary, 4);
  EXPECT_EQ(ChannelMap.Entry(bytes).TypeCode, first);
}

TEST_F(ChannelFormatterTest, StaleReadingsCountEveryPassAndTheFirstAfterArmingIsLogged) {
  const std::int32_t stale = Add(AscbdEntry(kOtherFloat, 2));
  const std::int32_t fresh = Add(AscbdEntry(kFloat, 2));
  SetReadStatus(kOtherGroup, 12);
  RunControl.StatusErrorLogArmed = true;
  Frames.LatestFrameIrig = 0x01232359'59123456ull;
  Frames.CurrentFrameNumber = 0xABCDEF;
  Pass();
  Pass();
  Pass();
  EXPECT_STREQ(RowOf(stale).GroupStatus, "Bad   [3]");
  EXPECT_STREQ(RowOf(fresh).GroupStatus, "Good   [0]");
  EXPECT_EQ(ChannelMap.StatusErrorCounter(stale), 3u);
  EXPECT_EQ(ChannelMap.TotalStatusErrorCount.load(), 3u);
  EXPECT_FALSE(RunControl.StatusErrorLogArmed);
  const std::string log = RunLogText();
  EXPECT_NE(log.find("First Status Error Detected:"), std::string::npos);
  EXPECT_NE(log.find("    IRIG Time:      123:23:59:59.123456"), std::string::npos);
  EXPECT_NE(log.find("    ASCB Frame Num: 0x00ABCDEF"), std::string::npos);
  EXPECT_EQ(log.find("First Status Error"), log.rfind("First Status Error"));

  ASSERT_TRUE(ClearStatusErrorCounts());
  SetReadStatus(kOtherGroup, 0);
  Pass();
  EXPECT_STREQ(RowOf(stale).GroupStatus, "Good   [0]");
}

// A row whose reading did not change is left alone; anything else that could change its texts shows.
TEST_F(ChannelFormatterTest, RowsFollowEveryChangeOfTheirReading) {
  const std::int32_t index = Add(AscbdEntry(kInt, 1));
  // The map's first entry reading all zeros at the first pass: nothing was shown before, so it is.
  ASSERT_EQ(index, 0);
  SetReadWord(kValueGroup, kInt.byteOffset, 0);
  Pass();
  EXPECT_STREQ(RowOf(index).Value, "0");
  SetReadWord(kValueGroup, kInt.byteOffset, 5);
  Pass();
  EXPECT_STREQ(RowOf(index).Value, "5");
  SetReadWord(kValueGroup, kInt.byteOffset, 6);
  Pass();
  EXPECT_STREQ(RowOf(index).Value, "6");
  ClearDisplayTable();
  Pass();
  EXPECT_STREQ(RowOf(index).Value, "6");
  LastSettings.StatusDisplayFormat = 1;
  Pass();
  EXPECT_STREQ(RowOf(index).GroupStatus, "FV   [0]");
  // Bound to nothing after a registry change, then found again with the same value.
  ChannelMap.DecodeItem(index).DecodeIndex = kDecodeNotFound;
  Pass();
  EXPECT_STREQ(RowOf(index).Value, "Not Found in ESCAPE");
  ResolveChannelDecodeItems(ChannelMap.Count());
  Pass();
  EXPECT_STREQ(RowOf(index).Value, "6");
  // Before the receive set-up has loaded a registry, ASCB-D rows keep what they showed.
  RunControl.AcquisitionReady = false;
  SetReadWord(kValueGroup, kInt.byteOffset, 7);
  Pass();
  EXPECT_STREQ(RowOf(index).Value, "6");
}

TEST_F(ChannelFormatterTest, AscbAbcRowsChangeOnlyWhileTheirMessageIsInTheCurrentFrame) {
  LastSettings.AcquisitionMode = kModeAbcLive;
  Frames.CurrentFrameNumber = kAbcTestSlot;
  StoreAbcFrame(0x0F80);
  const std::int32_t index = Add(AbcEntry(17, 0));
  const std::int32_t absent = Add(AbcEntry(18, 0));
  Pass();
  EXPECT_STREQ(RowOf(index).Value, "124.000000");
  EXPECT_STREQ(RowOf(absent).Value, "");
  // In the ASCB-D modes the frame number is no ring slot, and a slot beyond the ring is no slot.
  StoreAbcFrame(0x0700);
  LastSettings.AcquisitionMode = kModeAscbDLive;
  Pass();
  EXPECT_STREQ(RowOf(index).Value, "124.000000");
  LastSettings.AcquisitionMode = kModeAbcPlayback;
  Frames.CurrentFrameNumber = 123456;
  Pass();
  EXPECT_STREQ(RowOf(index).Value, "124.000000");
  Frames.CurrentFrameNumber = kAbcTestSlot;
  Pass();
  EXPECT_STREQ(RowOf(index).Value, "56.000000");
}

// The reader rewrites a bus-1 slot while a pass reads it: the word must come from one frame, at that
// frame's position of the message. The two frames place message 140 apart, and each holds at the other's
// position bytes that read as neither value, so a position of one frame with bytes of the other shows.
TEST_F(ChannelFormatterTest, APassNeverReadsABus1WordMixedFromTwoFramesOfItsSlot) {
  ChannelMapEntry entry = AbcEntry(140, 0);
  entry.Key[1] = 0;
  entry.Key[2] = 1;
  entry.Key[3] = 1;
  entry.SourceSize = 16;
  entry.Resolution = 1.0;
  const std::int32_t index = Add(entry);
  char* value = DisplayTable.Row(ShownDisplayRows(index).first).Value;
  LastSettings.AcquisitionMode = kModeAbcLive;
  Frames.CurrentFrameNumber = kAbcTestSlot;
  // Without a definition messages from id 130 on are 3 bytes long; the first two keep the word clear of
  // the slot byte.
  const TestAbcFrame frames[2] = {
      AbcFrameOf({{130, 3}, {131, 3}, {140, 3, true, 0x1111, 1}}, kAbcTestSlot),
      AbcFrameOf({{130, 3}, {131, 3}, {132, 3}, {140, 3, true, 0x2222, 1}}, kAbcTestSlot),
  };
  std::string texts[2];
  for (int f = 0; f < 2; ++f) {
    TakeAbcFrame(1, frames[f]);
    Pass();
    texts[f] = value;
  }
  ASSERT_EQ(texts[0], "4369.000000");
  ASSERT_EQ(texts[1], "8738.000000");

  constexpr std::uint32_t kFramesWritten = 4000;
  std::atomic<std::uint32_t> written{0};
  std::thread reader([&] {
    for (std::uint32_t n = 0; n < kFramesWritten; ++n) {
      TakeAbcFrame(1, frames[n & 1]);
      written = n + 1;
      std::this_thread::sleep_for(std::chrono::microseconds(1));
    }
  });
  std::uint32_t seen[2] = {0, 0};
  std::vector<std::string> wrong;
  while (written < kFramesWritten) {
    value[0] = '\0';
    Pass();
    if (value == texts[0]) {
      ++seen[0];
    } else if (value == texts[1]) {
      ++seen[1];
    } else if (wrong.size() < 10) {
      wrong.emplace_back(value[0] ? value : "(missing)");
    }
  }
  reader.join();
  EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
  EXPECT_GT(seen[0], 0u);
  EXPECT_GT(seen[1], 0u);
}

// Keys edited or loaded after the entry was bound never reach outside a table: they read as no data.
TEST_F(ChannelFormatterTest, KeysOutsideTheTablesShowNoData) {
  const std::int32_t label = Add(Arinc429Entry(1, 0132, 101, 0));
  const std::int32_t analog = Add(AnalogEntry(200, 1.0, 0.0, -10.0, 10.0));
  const std::int32_t abc = Add(AbcEntry(17, 3));
  const std::int32_t huge = Add(AscbdEntry(kBinary, 2, 70000));
  LastSettings.AcquisitionMode = kModeAbcLive;
  Frames.CurrentFrameNumber = kAbcTestSlot;
  StoreAbcFrame(0x0F80);
  ChannelMapEntry& labelEntry = ChannelMap.EditEntry(label);
  labelEntry.Key[1] = 300;
  labelEntry.Key[3] = -5;
  ChannelMap.EditEntry(analog).Key[2] = 9;
  ChannelMapEntry& abcEntry = ChannelMap.EditEntry(abc);
  abcEntry.Key[3] = 5000;
  abcEntry.Key[1] = 40;
  BuildChannelGrid();
  ChannelMap.DecodeItem(label).DecodeIndex = kDecodeArinc429;
  ChannelMap.DecodeItem(analog).DecodeIndex = kDecodeAnalog;
  ChannelMap.DecodeItem(abc).DecodeIndex = kDecodeAscbAbc;
  Pass();
  EXPECT_STREQ(RowOf(label).Value, "000  00  00000h   00 0 ");
  EXPECT_STREQ(RowOf(label).GroupStatus, " 0  RX ");
  EXPECT_STREQ(RowOf(analog).Value, "-10.0000  V");
  EXPECT_STREQ(RowOf(abc).Value, "");
  // The grid gives the oversized entry the rows that are left; the pass stays inside the table.
  EXPECT_EQ(ShownDisplayRows(huge).first + ShownDisplayRows(huge).count - 1, kLastDisplayRow);
  EXPECT_STREQ(DisplayTable.Row(kLastDisplayRow).Value, "00 00 00 00 ");
}

}  // namespace
}  // namespace cvx
