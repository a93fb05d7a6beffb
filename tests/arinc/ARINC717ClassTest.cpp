// The ARINC-717 receiver without a socket: rows added as pieces, sub-frames handed over as datagrams,
// the passes run by the test; values, texts, counts and the rows it refuses.
#include "arinc/ARINC717Class.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/Arinc717Values.h"

namespace cvx {
namespace {

using Words = std::map<int, std::uint16_t>;

// A datagram of the sub-frame with its sync word (or another word as sync) and the words given.
std::vector<std::uint8_t> SubFrame(std::uint16_t wordsPerSubFrame, int subFrame, const Words& words,
                                   std::uint16_t otherSync = 0) {
  std::vector<std::uint8_t> datagram(kA717HeaderBytes + 2u * wordsPerSubFrame, 0xEE);
  auto put = [&](int word, std::uint16_t value) { std::memcpy(&datagram[kA717HeaderBytes + 2u * (word - 1)], &value, 2); };
  for (int word = 1; word <= wordsPerSubFrame; ++word) put(word, 0);
  put(1, otherSync != 0 ? otherSync : kA717SyncWords[static_cast<std::size_t>(subFrame - 1)]);
  for (const auto& [word, value] : words) put(word, value);
  return datagram;
}

A717ParameterPiece Piece(std::string_view name, std::string_view type, std::int32_t word, std::int32_t startBit,
                         std::int32_t stopBit, bool split = false, std::int32_t subFrame = 1, double resolution = 1.0) {
  A717ParameterPiece piece;
  piece.name = name;
  piece.application = "FDR";
  piece.group = "ENGINE";
  piece.units = "ft";
  piece.dataType = type;
  piece.resolution = resolution;
  piece.word = word;
  piece.split = split;
  piece.startBit = startBit;
  piece.stopBit = stopBit;
  piece.subFrame = subFrame;
  return piece;
}

// Takes the sub-frame and runs the passes that process all of its slices.
void Receive(ARINC717Class& receiver, const std::vector<std::uint8_t>& datagram) {
  ASSERT_TRUE(receiver.AcceptDatagram(datagram));
  for (int slice = 0; slice < kA717Slices; ++slice) receiver.Pass();
}

std::string Text(const ARINC717Class& receiver, std::int32_t index, std::size_t size = kArinc717ValueTextBytes,
                 std::uint32_t* count = nullptr) {
  char text[64] = "unchanged";
  if (receiver.FormatParameterValue(text, size, count, index) != 0) return "<none>";
  return text;
}

std::uint32_t Count(const ARINC717Class& receiver, std::int32_t index) {
  return receiver.ParameterAt(index)->receptionCount.load();
}

std::uint32_t Latched(const ARINC717Class& receiver, std::int32_t index) {
  return receiver.ParameterAt(index)->latchedRaw.load();
}

TEST(ARINC717Class, EachDataTypeScalesAndWritesItsText) {
  struct Case {
    const char* type;
    int bits;  // above 16: two pieces, the high bits in word 2
    std::uint32_t raw;
    double resolution;
    double value;
    const char* text;
  };
  const Case cases[] = {
      {"int", 12, 0x800, 0.5, -1024.0, "-1024.000000"},
      {"int", 12, 0x800, 2.0, -4096.0, "-4096"},
      {"INT", 12, 0x7FF, 1.0, 2047.0, "2047"},
      {"int", 32, 0x80000000, 1.0, -2147483648.0, "-2147483648"},
      {"int", 32, 0x7FFFFFFF, 2.0, 4294967294.0, "-"},
      {"smag", 12, 0x801, 0.25, -0.25, "-0.250000"},
      {"smag", 12, 0x801, 3.0, -3.0, "-3"},
      {"smag", 12, 0x001, 1.0, 1.0, "1"},
      {"uint", 16, 0xFFFF, 1.0, 65535.0, "65535"},
      {"uint", 32, 0xFFFFFFFF, 1.0, 4294967295.0, "4294967295"},
      {"uint", 32, 0xFFFFFFFF, 2.0, 8589934590.0, "-"},
      {"uint", 12, 0x10, -1.0, -16.0, "-"},
      {"float", 12, 0x800, 0.5, -1024.0, "-1024.000000"},
      {"Float", 16, 0x7FFF, 1e308, 0.0, "0.000000"},  // the product overflows: a fault gives 0.0
      {"bcd", 4, 0x5, 1.0, 0.0, "0x5"},
      {"bcd", 8, 0x05, 1.0, 0.0, "0x05"},
      {"bcd", 12, 0x123, 1.0, 0.0, "0x123"},
      {"bcd", 16, 0x1234, 1.0, 0.0, "0x1234"},
      {"bcd", 20, 0x12345, 1.0, 0.0, "0x12345"},
      {"bcd", 21, 0x12345, 1.0, 0.0, "0x012345"},
      {"bcd", 25, 0x123456, 1.0, 0.0, "0x0123456"},
      {"bcd", 32, 0x12345678, 1.0, 0.0, "0x12345678"},
      {"binary", 12, 0xABC, 1.0, 0.0, "101010111100"},
      {"bitfield", 4, 0x5, 1.0, 0.0, "0101"},
      {"discrete", 3, 0x5, 1.0, 0.0, "101"},
      {"binary", 32, 0x80000001, 1.0, 0.0, "10000000000000000000000000000001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.bits) + " bits, raw " + std::to_string(c.raw));
    ARINC717Class receiver(64);
    Words words;
    if (c.bits > 16) {
      ASSERT_EQ(receiver.AddParameter(Piece("P", c.type, 2, 1, c.bits - 16, true, 1, c.resolution)), 0);
      ASSERT_EQ(receiver.AddParameter(Piece("P", c.type, 3, 1, 16, false, 1, c.resolution)), 0);
      words = {{2, static_cast<std::uint16_t>(c.raw >> 16)}, {3, static_cast<std::uint16_t>(c.raw)}};
    } else {
      ASSERT_EQ(receiver.AddParameter(Piece("P", c.type, 2, 1, c.bits, false, 1, c.resolution)), 0);
      words = {{2, static_cast<std::uint16_t>(c.raw)}};
    }
    Receive(receiver, SubFrame(64, 1, words));
    const A717Parameter* p = receiver.ParameterAt(0);
    EXPECT_EQ(p->totalBits, c.bits);
    EXPECT_EQ(p->latchedRaw.load(), c.raw);
    EXPECT_DOUBLE_EQ(p->value.load(), c.value);
    std::uint32_t count = 0;
    EXPECT_EQ(Text(receiver, 0, kArinc717ValueTextBytes, &count), c.text);
    EXPECT_EQ(count, 1u);
  }
}

TEST(ARINC717Class, ValueTextsAreCutToTheBufferLessTwo) {
  ARINC717Class receiver(64);
  ASSERT_EQ(receiver.AddParameter(Piece("HUGE", "float", 2, 1, 16, false, 1, 1e300)), 0);
  ASSERT_EQ(receiver.AddParameter(Piece("ALT", "int", 3, 1, 12, false, 1, 0.5)), 0);
  Receive(receiver, SubFrame(64, 1, {{2, 1}, {3, 0x800}}));
  // "%.6f" of 1e300 runs to 308 characters; the text is built in 40.
  EXPECT_EQ(Text(receiver, 0).size(), kArinc717ValueTextBytes - 2);
  EXPECT_EQ(Text(receiver, 0).substr(0, 5), "10000");
  EXPECT_EQ(Text(receiver, 1, 6), "-102");
  EXPECT_EQ(Text(receiver, 1, 2), "");
  EXPECT_EQ(Text(receiver, 2), "<none>");
  EXPECT_EQ(Text(receiver, -1), "<none>");
}

TEST(ARINC717Class, SplitPiecesJoinWithTheFirstWordOnTopAndCompleteAtTheLast) {
  ARINC717Class receiver(64);  // two words a slice: word 10 in slice 4, word 11 in slice 5
  ASSERT_EQ(receiver.AddParameter(Piece("N1", "uint", 10, 1, 8, true)), 0);
  ASSERT_EQ(receiver.AddParameter(Piece("N1", "uint", 11, 1, 4)), 0);
  EXPECT_EQ(receiver.ParameterAt(0)->totalBits, 12);
  ASSERT_TRUE(receiver.AcceptDatagram(SubFrame(64, 1, {{10, 0xFAB}, {11, 0xFFC}})));
  for (int slice = 0; slice <= 4; ++slice) receiver.Pass();
  EXPECT_EQ(Count(receiver, 0), 0u);
  receiver.Pass();
  EXPECT_EQ(Count(receiver, 0), 1u);
  EXPECT_EQ(Latched(receiver, 0), 0xABCu);
  EXPECT_EQ(Text(receiver, 0), "2748");
}

TEST(ARINC717Class, TwoSamplesOfOneParameterInASubFrameStayApart) {
  ARINC717Class receiver(64);
  for (const int first : {10, 14}) {
    ASSERT_EQ(receiver.AddParameter(Piece("N1", "uint", first, 1, 8, true)), 0);
    ASSERT_EQ(receiver.AddParameter(Piece("N1", "uint", first + 1, 1, 4)), 0);
  }
  // Word 10 lies within six words of word 15, but the first sample completed at word 11 in between.
  EXPECT_EQ(receiver.ParameterAt(0)->totalBits, 12);
  ASSERT_TRUE(receiver.AcceptDatagram(SubFrame(64, 1, {{10, 0xAB}, {11, 0xC}, {14, 0x12}, {15, 0x3}})));
  for (int slice = 0; slice <= 5; ++slice) receiver.Pass();
  EXPECT_EQ(Latched(receiver, 0), 0xABCu);
  receiver.Pass();
  receiver.Pass();
  EXPECT_EQ(Latched(receiver, 0), 0x123u);
  EXPECT_EQ(Count(receiver, 0), 2u);
}

TEST(ARINC717Class, ARowForEverySubFrameJoinsInEachAndCountsItsWidthOnce) {
  ARINC717Class receiver(64);
  ASSERT_EQ(receiver.AddParameter(Piece("EGT", "uint", 20, 1, 8, true, 0)), 0);
  ASSERT_EQ(receiver.AddParameter(Piece("EGT", "uint", 21, 1, 4, false, 0)), 0);
  ASSERT_EQ(receiver.AddParameter(Piece("FLAP", "uint", 21, 5, 8, false, 3)), 0);
  EXPECT_EQ(receiver.ParameterAt(0)->totalBits, 12);
  for (int sf = 1; sf <= kA717SubFrames; ++sf) {
    SCOPED_TRACE(sf);
    Receive(receiver, SubFrame(64, sf, {{20, static_cast<std::uint16_t>(0x10 * sf)}, {21, 0x95}}));
    EXPECT_EQ(Latched(receiver, 0), 0x100u * sf + 5);
    EXPECT_EQ(Count(receiver, 0), static_cast<std::uint32_t>(sf));
    EXPECT_EQ(Count(receiver, 1), sf >= 3 ? 1u : 0u) << "only sub-frame 3 holds FLAP";
  }
  EXPECT_EQ(Latched(receiver, 1), 9u);
}

TEST(ARINC717Class, RowsOutsideTheSubFrameOrTheBitsAreRefused) {
  struct Case {
    std::int32_t word, startBit, stopBit, subFrame;
    int result;
  };
  const Case cases[] = {
      {1, 1, 12, 1, 0},   {64, 1, 16, 1, 0}, {0, 1, 12, 1, -1},  {65, 1, 12, 1, -1}, {2, 0, 12, 1, -1},
      {2, 1, 17, 1, -1},  {2, 8, 1, 1, -1},  {2, 16, 16, 1, 0},  {2, 1, 12, 0, 0},   {2, 1, 12, 4, 0},
      {2, 1, 12, 5, -1},  {2, 1, 12, -1, -1}, {-3, 1, 12, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.word) + " " + std::to_string(c.startBit) + ".." + std::to_string(c.stopBit) +
                 " sf " + std::to_string(c.subFrame));
    ARINC717Class receiver(64);
    EXPECT_EQ(receiver.AddParameter(Piece("P", "uint", c.word, c.startBit, c.stopBit, false, c.subFrame)), c.result);
    EXPECT_EQ(receiver.ParameterCount(), c.result == 0 ? 1 : 0) << "a refused row makes no parameter";
  }

  // The row at the last word reads the last word.
  ARINC717Class last(64);
  ASSERT_EQ(last.AddParameter(Piece("P", "uint", 64, 1, 16)), 0);
  Receive(last, SubFrame(64, 1, {{64, 0xBEEF}}));
  EXPECT_EQ(Latched(last, 0), 0xBEEFu);
}

TEST(ARINC717Class, APieceThatWouldJoinPast32BitsIsRefusedAndChangesNothing) {
  ARINC717Class receiver(64);
  ASSERT_EQ(receiver.AddParameter(Piece("P", "uint", 2, 1, 12, true)), 0);
  ASSERT_EQ(receiver.AddParameter(Piece("P", "uint", 3, 1, 12, true)), 0);
  EXPECT_EQ(receiver.AddParameter(Piece("P", "uint", 4, 1, 12)), -1);
  EXPECT_EQ(receiver.ParameterAt(0)->totalBits, 24);
  ASSERT_EQ(receiver.AddParameter(Piece("P", "uint", 5, 1, 8)), 0);
  EXPECT_EQ(receiver.ParameterAt(0)->totalBits, 32);
  Receive(receiver, SubFrame(64, 1, {{2, 0xABC}, {3, 0xDEF}, {4, 0x111}, {5, 0x12}}));
  EXPECT_EQ(Latched(receiver, 0), 0xABCDEF12u);
}

TEST(ARINC717Class, OtherWordCountsTakeNoRowAndCountEveryDatagramOfAHeader) {
  ARINC717Class receiver(1000);
  EXPECT_EQ(receiver.WordsPerSubFrame(), 0);
  EXPECT_EQ(receiver.AddParameter(Piece("P", "uint", 1, 1, 12)), -1);
  EXPECT_EQ(receiver.ParameterCount(), 0);
  EXPECT_FALSE(receiver.AcceptDatagram(std::vector<std::uint8_t>(15)));
  EXPECT_TRUE(receiver.AcceptDatagram(std::vector<std::uint8_t>(16)));
  EXPECT_EQ(receiver.SubFrameCount(), 1u);
  EXPECT_EQ(receiver.ShortDatagrams(), 1u);
  for (const std::uint32_t words : {64u, 128u, 256u, 512u, 1024u, 2048u, 4096u, 8192u}) {
    EXPECT_EQ(ARINC717Class(words).WordsPerSubFrame(), words);
  }
  EXPECT_EQ(ARINC717Class(16384).WordsPerSubFrame(), 0);
  EXPECT_EQ(ARINC717Class(32).WordsPerSubFrame(), 0);
}

TEST(ARINC717Class, NoParameterIsMadePastTheValueTable) {
  ARINC717Class receiver(64);
  for (std::int32_t i = 0; i < kArinc717ValueSlots; ++i) {
    ASSERT_EQ(receiver.AddParameter(Piece("P" + std::to_string(i), "uint", 2, 1, 8)), 0);
  }
  EXPECT_EQ(receiver.AddParameter(Piece("ONE_TOO_MANY", "uint", 3, 1, 8)), -1);
  EXPECT_EQ(receiver.ParameterCount(), kArinc717ValueSlots);
  EXPECT_EQ(receiver.AddParameter(Piece("P7", "uint", 3, 1, 8)), 0) << "another piece of a parameter it has";
}

TEST(ARINC717Class, ANewSubFrameFinishesThePreviousOneAndShortOrUnsyncedOnesChangeNoValue) {
  ARINC717Class receiver(64);
  ASSERT_EQ(receiver.AddParameter(Piece("P", "uint", 60, 1, 12)), 0);  // slice 29
  ASSERT_TRUE(receiver.AcceptDatagram(SubFrame(64, 1, {{60, 5}})));
  receiver.Pass();
  receiver.Pass();
  EXPECT_EQ(Count(receiver, 0), 0u);

  EXPECT_FALSE(receiver.AcceptDatagram(std::vector<std::uint8_t>(kA717HeaderBytes + 2 * 64 - 1)));
  EXPECT_EQ(receiver.ShortDatagrams(), 1u);
  EXPECT_EQ(Count(receiver, 0), 0u) << "a short datagram does not finish the sub-frame";

  ASSERT_TRUE(receiver.AcceptDatagram(SubFrame(64, 1, {{60, 7}})));
  EXPECT_EQ(Count(receiver, 0), 1u);
  EXPECT_EQ(Latched(receiver, 0), 5u) << "the first sub-frame was finished before the second replaced it";
  for (int slice = 0; slice < kA717Slices; ++slice) receiver.Pass();
  EXPECT_EQ(Latched(receiver, 0), 7u);

  // Lost sync: the sub-frame counts, its slices do nothing.
  Receive(receiver, SubFrame(64, 1, {{60, 9}}, 0x123));
  EXPECT_EQ(receiver.SubFrameCount(), 3u);
  EXPECT_EQ(receiver.LastSyncWord(), 0x123);
  EXPECT_EQ(Count(receiver, 0), 2u);
  EXPECT_EQ(Latched(receiver, 0), 7u);
  // A longer datagram holds a whole sub-frame too.
  std::vector<std::uint8_t> longer = SubFrame(64, 1, {{60, 11}});
  longer.resize(longer.size() + 100, 0xFF);
  Receive(receiver, longer);
  EXPECT_EQ(Latched(receiver, 0), 11u);
  EXPECT_EQ(receiver.LastSyncWord(), 0x247);
}

TEST(ARINC717Class, ParametersAreFoundByNameApplicationAndGroupAndKeepTheirFirstRow) {
  ARINC717Class receiver(64);
  A717ParameterPiece a = Piece("N1", "uint", 2, 1, 8, false, 1, 0.5);
  A717ParameterPiece b = a;
  b.group = "";
  A717ParameterPiece again = Piece("N1", "bcd", 4, 1, 8, false, 1, 3.0);
  again.units = "rpm";
  ASSERT_EQ(receiver.AddParameter(a), 0);
  ASSERT_EQ(receiver.AddParameter(b), 0);
  ASSERT_EQ(receiver.AddParameter(again), 0);
  ASSERT_EQ(receiver.ParameterCount(), 2);
  EXPECT_EQ(receiver.FindParameter("N1", "FDR", "ENGINE"), 0);
  EXPECT_EQ(receiver.FindParameter("N1", "FDR", ""), 1);
  EXPECT_EQ(receiver.FindParameterIndex("N1", "FDR", ""), 1);
  EXPECT_EQ(receiver.FindParameter("N1", "", "ENGINE"), -1);
  EXPECT_EQ(receiver.FindParameter("n1", "FDR", "ENGINE"), -1);
  EXPECT_EQ(receiver.FindParameterRecord("N1", "FDR", "X"), nullptr);
  const A717Parameter* first = receiver.FindParameterRecord("N1", "FDR", "ENGINE");
  ASSERT_EQ(first, receiver.ParameterAt(0));
  EXPECT_EQ(first->dataType, A717DataType::Uint);
  EXPECT_EQ(first->resolution, 0.5);
  EXPECT_EQ(first->units, "ft");
  EXPECT_EQ(first->dataTypeText, "uint");
  EXPECT_EQ(receiver.ParameterAt(2), nullptr);
  EXPECT_EQ(receiver.ParameterAt(-1), nullptr);
}

TEST(ARINC717Class, DataTypeTextsAreComparedInLowerCase) {
  const std::pair<const char*, A717DataType> cases[] = {
      {"float", A717DataType::Float}, {"BINARY", A717DataType::Binary},     {"Int", A717DataType::Int},
      {"uint", A717DataType::Uint},   {"BitField", A717DataType::Bitfield}, {"SMAG", A717DataType::Smag},
      {"bcd", A717DataType::Bcd},     {"BNR", A717DataType::Other},         {"int ", A717DataType::Other},
      {"", A717DataType::Other},
  };
  for (const auto& [text, type] : cases) EXPECT_EQ(A717DataTypeOf(text), type) << text;
}

TEST(ARINC717Class, CompletionsArePublishedToTheValueTable) {
  ARINC717Class receiver(64);
  ASSERT_EQ(receiver.AddParameter(Piece("A", "int", 2, 1, 12, false, 1, 0.5)), 0);
  ASSERT_EQ(receiver.AddParameter(Piece("B", "binary", 3, 1, 4)), 0);
  Arinc717Values.Open(receiver.ParameterCount());
  Receive(receiver, SubFrame(64, 1, {{2, 0x800}, {3, 0x6}}));
  Receive(receiver, SubFrame(64, 1, {{2, 0x002}, {3, 0x6}}));
  char text[kArinc717ValueTextBytes];
  std::uint32_t count = 0;
  ASSERT_EQ(Arinc717Values.Read(0, text, count), Arinc717Read::Value);
  EXPECT_STREQ(text, "1.000000");
  EXPECT_EQ(count, 2u);
  ASSERT_EQ(Arinc717Values.Read(1, text, count), Arinc717Read::Value);
  EXPECT_STREQ(text, "0110");
  Arinc717Values.Close();
}

}  // namespace
}  // namespace cvx
