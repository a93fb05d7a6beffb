#include "arinc/A429TransmitWords.h"

#include <gtest/gtest.h>

#include <vector>

#include "arinc/Arinc429Settings.h"
#include "engine/adapter/AdapterTables.h"
#include "tests/arinc/CommandCapture.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx {
namespace {

struct Expected {
  int adapter;
  std::uint32_t code;
  std::array<std::uint32_t, 5> words;
};

TEST(A429TransmitWords, NewSlotsCountUpPerAdapterAndChannelAndEachSendsItsSlotCount) {
  testing::TempBaseFolder base;
  AdapterLink.Reset();
  A429Settings.ClearSlotCounters();
  testing::CommandCapture capture({17, 18});
  A429TransmitWords& tx = Arinc429Transmit;

  EXPECT_EQ(tx.DefineArinc429TxWord(273, 0, 2, 0xA, 17), 0u);
  EXPECT_EQ(tx.DefineArinc429TxWord(273, 0, 3, 0xB, 17), 1u);
  EXPECT_EQ(tx.DefineArinc429TxWord(273, 1, 1, 0xC, 17), 0u);
  EXPECT_EQ(tx.DefineArinc429TxWord(256, 0, 1, 0xD, 18), 0u) << "another adapter counts from 0";
  EXPECT_EQ(tx.DefineArinc429TxWord(1, 0, 4, 0xE, 17), 1u) << "a slot below 256 is redefined in place";
  EXPECT_EQ(tx.DefineArinc429TxWord(273, 2, 1, 0xF, 17), std::nullopt);
  EXPECT_EQ(tx.DefineArinc429TxWord(1, 2, 1, 0xF, 17), std::nullopt);
  EXPECT_EQ(tx.DefineArinc429TxWord(273, 0, 1, 0xF, 0), std::nullopt) << "never to adapter 0";
  tx.RestartTxSlots(17, 0);
  EXPECT_EQ(tx.DefineArinc429TxWord(273, 0, 5, 0x10, 17), 0u);
  while (A429Settings.TakeSlot(18, 1)) {
  }
  EXPECT_EQ(tx.DefineArinc429TxWord(273, 1, 1, 0x11, 18), std::nullopt) << "all 256 slots taken";

  const std::vector<Expected> expected = {
      {17, 8, {0, 0, 2, 0xA, 0}}, {17, 7, {0, 0x20, 0, 1, 0}},  {17, 8, {0, 1, 3, 0xB, 0}},
      {17, 7, {0, 0x20, 0, 2, 0}}, {17, 8, {1, 0, 1, 0xC, 0}},  {17, 7, {1, 0x20, 0, 1, 0}},
      {18, 8, {0, 0, 1, 0xD, 0}}, {18, 7, {0, 0x20, 0, 1, 0}},  {17, 8, {0, 1, 4, 0xE, 0}},
      {17, 8, {0, 0, 5, 0x10, 0}}, {17, 7, {0, 0x20, 0, 1, 0}},
  };
  const std::vector<testing::CapturedCommand> sent = capture.Commands(expected.size());
  ASSERT_EQ(sent.size(), expected.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sent[i].adapter, expected[i].adapter);
    EXPECT_EQ(sent[i].code, expected[i].code);
    EXPECT_EQ(sent[i].words, expected[i].words);
  }
  // Every command arrived, so none was armed over one still waiting in its mailbox. Their spacing on the
  // wire is left unchecked: a sender delayed by a loaded machine sends the earlier one late.
  AdapterLink.Reset();
}

}  // namespace
}  // namespace cvx
