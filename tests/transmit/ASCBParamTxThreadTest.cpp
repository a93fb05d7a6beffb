// The parameter transmitter's ramps, value words and texts tick by tick, its blocks as a destination
// receives them, and updates that arrive while ticks run.
#include "transmit/ASCBParamTxThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/transmit/ParamTxFixture.h"

namespace cvx {
namespace {

using namespace std::chrono_literals;

std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }
std::uint32_t Word(std::int64_t value) { return static_cast<std::uint32_t>(value); }

struct Row {
  const char* type;
  double minimum, maximum, change;
  std::uint32_t fixed;
};

// The value words of channel 0 over the first ticks.
std::vector<std::uint32_t> Ticks(const Row& row, int count) {
  ASCBParamTxThread thread;
  EXPECT_EQ(thread.AddParameter(0, row.type, 0, row.fixed, row.change, row.maximum, row.minimum), 0);
  std::vector<std::uint32_t> words;
  for (int i = 0; i < count; ++i) {
    thread.StepValues();
    words.push_back(thread.Block(0).Value[0]);
  }
  return words;
}

TEST(ParamTxRampTest, EachTypeSendsItsRampOrItsFixedWord) {
  struct Case {
    Row row;
    std::vector<std::uint32_t> words;
  };
  const Case cases[] = {
      // Step 1: up past the maximum turns there, down to the minimum turns there.
      {{"Float", 0, 1, 80, 0}, {Bits(1), Bits(1), Bits(0), Bits(1), Bits(1), Bits(0)}},
      {{"float", -1, 1, 40, 0}, {Bits(-0.5f), Bits(0), Bits(0.5f), Bits(1), Bits(1), Bits(0.5f)}},
      // Rounded half up, below zero too: -2.3 sends -2, -0.7 sends -1, -2.5 sends -2.
      {{"Integer", -2.3, -2.3, 0, 0}, {Word(-2), Word(-2)}},
      {{"Integer", -0.7, -0.7, 4, 0}, {Word(-1)}},
      {{"Integer", -2.5, -2.5, 0, 0}, {Word(-2)}},
      {{"Integer", -3, 3, 80, 0}, {Word(-2), Word(-1), 0, 1, 2, 3, 3, 2}},
      {{"Unsigned", 3e9, 3e9, 0, 0}, {3000000000u}},
      {{"Integer", 1e30, 1e30, 0, 0}, {0xFFFFFFFFu}},
      {{"Enum", 300, 300, 0, 0}, {44}},
      {{"Anything", 257.4, 257.4, 0, 0}, {1}},
      {{"Status", 5, 5, 0, 0}, {1}},
      // A constant: the minimum whatever the change when the limits meet, and whatever the limits
      // when the change is 0.
      {{"Integer", 7, 7, 80, 0}, {7, 7, 7}},
      {{"Integer", 7, 20, 0, 0}, {7, 7, 7}},
      {{"Integer", 9, 2, 80, 0}, {9, 9}},
      {{"Binary", 0, 100, 80, 0xDEADBEEF}, {0xDEADBEEF, 0xDEADBEEF}},
      {{"TEXT", 0, 100, 80, 0x41424344}, {0x41424344}},
      {{"Bitfield", 5, 5, 0, 0x80000001}, {0x80000001}},
      {{"Float", 1e300, 1e300, 0, 0}, {Bits(INFINITY)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Ticks(c.row, static_cast<int>(c.words.size())), c.words)
        << c.row.type << " " << c.row.minimum << ".." << c.row.maximum << " change " << c.row.change;
  }
}

// Integer 0..10 with change 4: the step 0.05 added in double reaches 0.49999999999999994 at tick 10,
// which rounds half up to 1 there, so the ramp turns to 1 at tick 10.
TEST(ParamTxRampTest, AnIntegerRampTurnsWhereTheSameDoubleArithmeticTurns) {
  const std::vector<std::uint32_t> words = Ticks({"Integer", 0, 10, 4, 0}, 30);
  double current = 0;
  for (int tick = 1; tick <= 30; ++tick) {
    current += 4.0 / 80.0;
    EXPECT_EQ(words[tick - 1], static_cast<std::uint32_t>(std::floor(current + 0.5))) << "tick " << tick;
    if (tick == 10) {
      EXPECT_LT(current, 0.5);
    }
  }
  EXPECT_EQ(words[8], 0u);
  EXPECT_EQ(words[9], 1u);
}

// The type stays what it was at the start.
TEST(ParamTxRampTest, AnUpdatedRowStartsOverOneStepAboveItsNewMinimum) {
  ASCBParamTxThread thread;
  ASSERT_EQ(thread.AddParameter(300, "Float", 4, 0, 80, 100, 0), 0);
  EXPECT_EQ(thread.UpdateParameter(301, 0, 0, 0, 0, 0), -1);
  for (int i = 0; i < 5; ++i) thread.StepValues();
  EXPECT_EQ(thread.Block(1).Value[44], Bits(5));
  ASSERT_EQ(thread.UpdateParameter(300, 0, 12, 160, 60, 40), 0);
  thread.StepValues();
  EXPECT_EQ(thread.Block(1).Value[44], Bits(42));
  EXPECT_EQ(thread.Block(1).Status[44], 12);
  thread.StepValues();
  EXPECT_EQ(thread.Block(1).Value[44], Bits(44));
}

TEST(ParamTxRampTest, CurrentValuesReadAsTheirTypeShowsThem) {
  ASCBParamTxThread thread;
  ASSERT_EQ(thread.AddParameter(1, "Float", 0, 0, 0, -2.5, -2.5), 0);
  ASSERT_EQ(thread.AddParameter(2, "Unsigned", 0, 0, 0, 3e9, 3e9), 0);
  ASSERT_EQ(thread.AddParameter(3, "Binary", 0, 0xAB, 0, 0, 0), 0);
  ASSERT_EQ(thread.AddParameter(8191, "Integer", 0, 0, 0, -7, -7), 0);
  EXPECT_EQ(thread.AddParameter(8192, "Integer", 0, 0, 0, 0, 0), -1);
  thread.StepValues();
  struct Case {
    std::uint32_t channel;
    const char* type;
    const char* text;
  };
  const Case cases[] = {{1, "Float", "-2.500"},          {2, "Unsigned", "3000000000"}, {2, "Integer", "-1294967296"},
                        {3, "Binary", "0x000000AB"},     {3, "Text", "0x000000AB"},     {3, "bitfield", "0x000000AB"},
                        {8191, "Integer", "-7"},         {8191, "Status", "-7"},        {4, "Float", "0.000"}};
  for (const Case& c : cases) {
    std::string text;
    ASSERT_EQ(thread.FormatCurrentValue(c.channel, c.type, text), 0);
    EXPECT_EQ(text, c.text) << c.channel << " " << c.type;
  }
  std::string untouched = "kept";
  EXPECT_EQ(thread.FormatCurrentValue(8192, "Float", untouched), -1);
  EXPECT_EQ(untouched, "kept");
}

// The tick written out plainly: every entry in list order writes its status and, after a ramp step in
// double, its word.
class PlainTicks {
 public:
  struct Entry {
    std::uint32_t channel;
    Row row;
    std::uint8_t status;
    double current = 0;
    bool rising = true;
  };

  void Add(std::uint32_t channel, const Row& row, std::uint8_t status) {
    entries_.push_back({channel, row, status, row.minimum});
  }
  void Update(std::uint32_t channel, const Row& row, std::uint8_t status) {
    for (Entry& entry : entries_) {
      if (entry.channel != channel) continue;
      entry = {channel, {entry.row.type, row.minimum, row.maximum, row.change, row.fixed}, status, row.minimum};
      return;
    }
  }
  void Tick(std::vector<ParamTxBlock>& blocks) {
    for (Entry& entry : entries_) {
      ParamTxBlock& block = blocks[entry.channel / 256];
      block.Status[entry.channel % 256] = entry.status;
      block.Value[entry.channel % 256] = Step(entry);
    }
  }

 private:
  static std::uint32_t Step(Entry& entry) {
    const std::string type = entry.row.type;
    if (type == "Binary" || type == "Text" || type == "Bitfield") return entry.row.fixed;
    const double step = entry.row.change / 80.0;
    if (step == 0 || entry.row.minimum >= entry.row.maximum) {
      entry.current = entry.row.minimum;
    } else if (entry.rising) {
      entry.current += step;
      if (entry.current > entry.row.maximum) {
        entry.current = entry.row.maximum;
        entry.rising = false;
      }
    } else {
      entry.current -= step;
      if (entry.current <= entry.row.minimum) {
        entry.current = entry.row.minimum;
        entry.rising = true;
      }
    }
    if (type == "Float") {
      if (std::fabs(entry.current) > 3.4028234663852886e38) return Bits(entry.current > 0 ? INFINITY : -INFINITY);
      return Bits(static_cast<float>(entry.current));
    }
    const double rounded = std::floor(entry.current + 0.5);
    std::int64_t whole = 0;
    if (rounded >= 0x1p63) {
      whole = INT64_MAX;
    } else if (rounded <= -0x1p63) {
      whole = INT64_MIN;
    } else if (!std::isnan(rounded)) {
      whole = static_cast<std::int64_t>(rounded);
    }
    const std::uint32_t word = Word(whole);
    if (type == "Integer" || type == "Unsigned") return word;
    return type == "Status" ? word & 3 : word & 0xFF;
  }

  std::vector<Entry> entries_;
};

// Ramps of each kind turning at their limits, below zero, past 32 bits, saturating, beyond the single's
// range (just beyond it too, where a plain conversion gives the largest single), downward for good and not
// a number; held rows; channels given twice, the later entry's status and word standing; and updates that
// move a row from one kind of ramp to another.
TEST(ParamTxRampTest, AMixedSetOfChannelsTicksAsEveryEntryWrittenInListOrder) {
  const double huge = 0x1p51;
  struct Channel {
    std::uint32_t channel;
    Row row;
  };
  const Channel channels[] = {
      {0, {"Float", -1.3, 2.6, 7, 0}},          {1, {"Integer", -3.3, 3.3, 8, 0}},
      {2, {"Status", -5.5, 9, 13, 0}},          {3, {"Enum", -300, 300, 900, 0}},
      {4, {"Unsigned", 4e9, 4.4e9, 3e9, 0}},    {5, {"Integer", -1e9, 1e9, 7e10, 0}},
      {6, {"Integer", -huge, huge, 1e17, 0}},   {7, {"Float", -huge, huge, 3e16, 0}},
      {8, {"Integer", -1e30, 1e30, 1e32, 0}},   {9, {"Float", 1e38, 1e39, 1e40, 0}},
      {10, {"Integer", 0, INFINITY, 1e20, 0}},  {11, {"Float", -INFINITY, 0, 80, 0}},
      {12, {"Integer", 5, 9, -80, 0}},          {13, {"Unsigned", 0, NAN, 80, 0}},
      {14, {"Float", 0, 1, NAN, 0}},            {15, {"Float", -0.0, 3, 0, 0}},
      {16, {"Integer", 9, 2, 80, 0}},           {17, {"Binary", 0, 9, 80, 0xDEADBEEF}},
      {18, {"Float", 0, 1, -3.4028235e38 * 80, 0}},
      {300, {"Integer", 0, 10, 40, 0}},         {300, {"Text", 0, 0, 0, 0x41424344}},
      {301, {"Bitfield", 0, 0, 0, 7}},          {301, {"Float", 0, 5, 30, 0}},
      {302, {"Status", 0, 3, 20, 0}},           {302, {"Enum", 250, 260, 16, 0}},
      {8191, {"Unsigned", -2.5, 2.5, 6, 0}},
  };
  const Channel updates[] = {
      {1, {"", 1e300, 1e301, 1e302, 0}}, {7, {"", -2, 2, 0, 0}}, {8, {"", -7.5, 7.5, 50, 0}},
      {16, {"", 2, 9, 80, 0}},           {17, {"", 0, 0, 0, 0x12345678}}, {300, {"", 1, 2, 3, 0}},
  };
  ASCBParamTxThread thread;
  PlainTicks plain;
  std::uint8_t status = 0;
  for (const Channel& c : channels) {
    status = static_cast<std::uint8_t>((status + 4) % 16);
    ASSERT_EQ(thread.AddParameter(c.channel, c.row.type, status, c.row.fixed, c.row.change, c.row.maximum,
                                  c.row.minimum),
              0);
    plain.Add(c.channel, c.row, status);
  }
  std::vector<ParamTxBlock> expected(kParamTxBlocks);
  for (ParamTxBlock& block : expected) block = {kParamTxBlockBytes};
  for (int tick = 1; tick <= 3000; ++tick) {
    if (tick == 1000) {
      for (const Channel& c : updates) {
        ASSERT_EQ(thread.UpdateParameter(c.channel, c.row.fixed, 12, c.row.change, c.row.maximum, c.row.minimum), 0);
        plain.Update(c.channel, c.row, 12);
      }
    }
    thread.StepValues();
    plain.Tick(expected);
    for (std::uint32_t b = 0; b < kParamTxBlocks; ++b) {
      ASSERT_EQ(std::memcmp(&thread.Block(b), &expected[b], sizeof(ParamTxBlock)), 0)
          << "block " << b << " tick " << tick;
    }
  }
}

// Channel 300 lives in block 1, slot 44 (bytes 184-187, status byte 1076); block 0 carries channel 5;
// block 2 carries nothing and is never sent.
TEST(ParamTxThreadTest, OnlyTheBlocksInUseGoToBasePlusBlockWithTheirWordsAndStatuses) {
  testing::BlockReceivers receivers(3);
  ASSERT_TRUE(receivers.Ready());
  ASCBParamTxThread thread;
  ASSERT_EQ(thread.OpenDestination(receivers.Base(), "127.0.0.1"), 0);
  ASSERT_EQ(thread.AddParameter(300, "Integer", 8, 0, 0, 1234, 1234), 0);
  ASSERT_EQ(thread.AddParameter(5, "Binary", 4, 0xCAFE, 0, 0, 0), 0);
  EXPECT_EQ(thread.BlockMask(), 0b011u);
  thread.Start();

  const std::vector<std::uint8_t> block0 = receivers.Block(0).Receive();
  const std::vector<std::uint8_t> block1 = receivers.Block(1).Receive();
  ASSERT_EQ(block0.size(), 1292u);
  ASSERT_EQ(block1.size(), 1292u);
  EXPECT_EQ(testing::WordAt(block1, 0), 1292u);
  EXPECT_EQ(testing::WordAt(block1, 4), 0u);
  EXPECT_EQ(testing::WordAt(block1, 184), 1234u);
  EXPECT_EQ(block1[1076], 8);
  EXPECT_EQ(testing::SlotValue(block0, 5), 0xCAFEu);
  EXPECT_EQ(testing::SlotStatus(block0, 5), 4);
  EXPECT_EQ(testing::WordAt(block0, 1288), 0u);
  for (std::uint32_t slot = 0; slot < 256; ++slot) {
    if (slot != 44) {
      EXPECT_EQ(testing::SlotValue(block1, slot) | testing::SlotStatus(block1, slot), 0u) << slot;
    }
    if (slot != 5) {
      EXPECT_EQ(testing::SlotValue(block0, slot) | testing::SlotStatus(block0, slot), 0u) << slot;
    }
  }
  EXPECT_TRUE(receivers.Block(2).Receive().empty());
  EXPECT_GE(thread.SendCount(), 2u);
  thread.Stop();
  const std::uint32_t sent = thread.SendCount();
  EXPECT_EQ(sent % 2, 0u) << "each pass sends both blocks";
}

TEST(ParamTxThreadTest, ADestinationMustBeADottedAddress) {
  ASCBParamTxThread thread;
  EXPECT_EQ(thread.OpenDestination(51100, "host"), -1);
  EXPECT_EQ(thread.OpenDestination(51100, "127.0.0.1 "), -1);
  EXPECT_EQ(thread.OpenDestination(51100, "10.0.0.1"), 0);
}

// Updates from another thread while ticks run: every tick writes each slot's value and status from one
// update, never the value of one and the status of another.
TEST(ParamTxThreadTest, UpdatesDuringTicksNeverMixTwoUpdatesInOneSlot) {
  ASCBParamTxThread thread;
  for (std::uint32_t channel = 0; channel < 64; ++channel) {
    ASSERT_EQ(thread.AddParameter(channel, "Integer", 0, 0, 0, 0, 0), 0);
  }
  std::atomic<bool> done{false};
  std::thread updater([&] {
    for (std::uint32_t k = 1; !done.load(); ++k) {
      const auto value = static_cast<double>(k % 1000);
      for (std::uint32_t channel = 0; channel < 64; ++channel) {
        thread.UpdateParameter(channel, 0, static_cast<std::uint8_t>(4 * (k % 4)), 0, value, value);
      }
    }
  });
  for (int tick = 0; tick < 20000; ++tick) {
    thread.StepValues();
    const ParamTxBlock& block = thread.Block(0);
    for (std::uint32_t channel = 0; channel < 64; ++channel) {
      const std::uint32_t value = block.Value[channel];
      if (value == 0) continue;  // not updated yet
      ASSERT_EQ(block.Status[channel], 4 * (value % 4)) << "tick " << tick << " channel " << channel;
    }
  }
  done = true;
  updater.join();
}

}  // namespace
}  // namespace cvx
