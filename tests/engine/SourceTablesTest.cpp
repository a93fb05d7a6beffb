#include <gtest/gtest.h>

#include <array>
#include <string>

#include "engine/A429LabelTable.h"
#include "engine/Arinc717Values.h"
#include "engine/abc/AbcFrameRing.h"

namespace cvx {
namespace {

TEST(A429LabelTable, KeysOutsideTheTableFindNothingAndReadAsNeverReceivedAsDoClearedEntries) {
  A429LabelTable.Clear();
  A429LabelEntry* entry = A429LabelTable.Find(255, 3, 255);
  ASSERT_NE(entry, nullptr);
  entry->WordPeriod = A429Halves(0x1FF, 0);
  entry->CountFreshness = A429Halves(2, 0);
  EXPECT_EQ(A429LabelTable.Read(255, 3, 255).Word, 0x1FFu);
  A429LabelTable.Clear();
  EXPECT_EQ(A429LabelTable.Read(255, 3, 255).Count, 0u);
  EXPECT_EQ(A429LabelTable.Read(255, 3, 255).Word, 0u);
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
  AbcMessagePositions positions{};
  positions[17] = 100 - kAbcStreamStart - 4;
  positions[255] = kAbcFrameBytes - kAbcStreamStart - 2;
  EXPECT_EQ(AbcFrames.StoreFrame(1, frame, positions), 5);
  EXPECT_EQ(AbcFrames.ReadMessageWord(1, 5, 17, 4), 0x1234);
  EXPECT_EQ(AbcFrames.ReadMessageWord(1, 5, 255, 0), 0xABCD);
  EXPECT_FALSE(AbcFrames.ReadMessageWord(1, 5, 255, 1));  // its second byte would lie past the frame
  EXPECT_FALSE(AbcFrames.ReadMessageWord(1, 5, 17, 1u << 20));
  EXPECT_FALSE(AbcFrames.ReadMessageWord(1, 5, 18, 0));  // not in the frame
  EXPECT_FALSE(AbcFrames.ReadMessageWord(1, 5, 256, 0));
  EXPECT_FALSE(AbcFrames.ReadMessageWord(1, 5, -1, 0));
  EXPECT_FALSE(AbcFrames.ReadMessageWord(2, 5, 17, 4));
  EXPECT_FALSE(AbcFrames.ReadMessageWord(1, 8, 17, 4));
  // Each bus has its own frames and index.
  EXPECT_FALSE(AbcFrames.ReadMessageWord(0, 5, 17, 4));
  AbcFrames.Clear();
  EXPECT_FALSE(AbcFrames.ReadMessageWord(1, 5, 17, 4));
}

}  // namespace
}  // namespace cvx
