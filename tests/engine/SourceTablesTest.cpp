#include <gtest/gtest.h>

#include <array>
#include <string>

#include "engine/A429LabelTable.h"
#include "engine/AbcFrameRing.h"
#include "engine/Arinc717Values.h"

namespace cvx {
namespace {

TEST(A429LabelTable, KeysOutsideTheTableFindNothingAndReadAsNeverReceived) {
  A429LabelTable.Clear();
  A429LabelEntry* entry = A429LabelTable.Find(255, 3, 255);
  ASSERT_NE(entry, nullptr);
  entry->Word = 0x1FF;
  entry->Count = 2;
  EXPECT_EQ(A429LabelTable.Read(255, 3, 255).Word, 0x1FFu);
  for (const auto& [adapter, channel, label] :
       {std::array{256, 0, 0}, {0, 4, 0}, {0, 0, 256}, {-1, 0, 0}, {0, -1, 0}}) {
    EXPECT_EQ(A429LabelTable.Find(adapter, channel, label), nullptr);
    EXPECT_EQ(A429LabelTable.Read(adapter, channel, label).Count, 0u);
  }
}

TEST(Arinc717Values, TextsAreCutToTheirSlotAndOnlyTheReceiversParametersRead) {
  char text[kArinc717ValueTextBytes];
  std::uint32_t count = 9;
  Arinc717Values.Close();
  EXPECT_EQ(Arinc717Values.Read(0, text, count), Arinc717Read::NoReceiver);
  EXPECT_EQ(count, 0u);
  Arinc717Values.Open(2);
  EXPECT_EQ(Arinc717Values.Read(0, text, count), Arinc717Read::Value);
  EXPECT_STREQ(text, "");
  Arinc717Values.Publish(1, std::string(60, '7'), 12);
  Arinc717Values.Publish(2, "beyond", 1);
  ASSERT_EQ(Arinc717Values.Read(1, text, count), Arinc717Read::Value);
  EXPECT_EQ(std::string(text), std::string(kArinc717ValueTextBytes - 1, '7'));
  EXPECT_EQ(count, 12u);
  EXPECT_EQ(Arinc717Values.Read(2, text, count), Arinc717Read::NoParameter);
  EXPECT_EQ(Arinc717Values.Read(-1, text, count), Arinc717Read::NoParameter);
}

TEST(AbcFrames, FramesGoToTheSlotTheyNameAndReadsStayInsideTheFrame) {
  AbcFrames.Clear();
  std::array<std::uint8_t, kAbcFrameBytes> frame{};
  frame[kAbcSlotByte] = 0xFD;  // slot 5
  frame[100] = 0x34;
  frame[101] = 0x12;
  frame[kAbcFrameBytes - 2] = 0xCD;
  frame[kAbcFrameBytes - 1] = 0xAB;
  EXPECT_EQ(AbcFrames.StoreFrame(1, frame), 5);
  std::uint16_t word = 0;
  ASSERT_TRUE(AbcFrames.ReadWord(1, 5, 100, word));
  EXPECT_EQ(word, 0x1234);
  ASSERT_TRUE(AbcFrames.ReadWord(1, 5, kAbcFrameBytes - 2, word));
  EXPECT_EQ(word, 0xABCD);
  EXPECT_FALSE(AbcFrames.ReadWord(1, 5, kAbcFrameBytes - 1, word));
  EXPECT_FALSE(AbcFrames.ReadWord(2, 5, 100, word));
  EXPECT_FALSE(AbcFrames.ReadWord(0, 8, 100, word));
  // Each bus has its own index.
  AbcFrames.SetMessagePosition(1, 5, 17, 9);
  EXPECT_EQ(AbcFrames.MessagePosition(1, 5, 17), 9);
  EXPECT_EQ(AbcFrames.MessagePosition(0, 5, 17), 0);
  EXPECT_EQ(AbcFrames.MessagePosition(1, 5, 256), 0);
  AbcFrames.ClearMessagePositions(1, 5);
  EXPECT_EQ(AbcFrames.MessagePosition(1, 5, 17), 0);
}

}  // namespace
}  // namespace cvx
