// The channel-map tests' common ground: a clean map, grid and settings for each test, recording stand-ins
// for the modules the channel map calls, and the small map of every source kind whose files the golden
// folder holds (tests/engine/golden/make_golden.py writes them from the file layouts alone).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/abc/AbcFormat.h"
#include "engine/channels/ChannelGrid.h"
#include "engine/channels/ChannelMapPeers.h"
#include "engine/channels/Channelmap.h"
#include "tests/support/MutexHeldElsewhere.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx::testing {

struct TxDefinition {
  std::uint32_t slot, txChannel, rateMultiple, word;
  std::uint8_t adapterId;
};

class RecordingTxWords final : public Arinc429TxWords {
 public:
  double TxMasterRate(std::uint32_t adapterId, std::uint32_t txChannel) const override;
  std::optional<std::uint32_t> DefineArinc429TxWord(std::uint32_t slot, std::uint32_t txChannel,
                                                    std::uint32_t rateMultiple, std::uint32_t word,
                                                    std::uint8_t adapterId) override;
  void RestartTxSlots(std::uint8_t adapterId, std::uint32_t txChannel) override;
  double masterRate = 25.0;
  std::uint32_t nextSlot = 7;
  // New slots handed out before the next request is refused.
  std::uint32_t slotsLeft = 256;
  std::vector<TxDefinition> definitions;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> restarts;
  // Runs inside every definition, after it is recorded.
  std::function<void()> onDefine;
};

class FixedAbcLengths final : public AbcMessageLengths {
 public:
  std::array<std::int32_t, 256> MessageLengths() const override;
};

class ScriptedByteCount final : public ByteCountPrompt {
 public:
  std::optional<std::string> AskBytesToCopy(const std::string& parameterName, std::int32_t byteCount) override;
  std::optional<std::string> answer;
  std::vector<std::pair<std::string, std::int32_t>> asked;
};

// A fresh base folder, settings at their defaults, an empty map and grid, no peers but the recording ones.
class ChannelMapTest : public ::testing::Test {
 protected:
  ChannelMapTest();
  ~ChannelMapTest() override;

  TempBaseFolder folder;
  ScriptedDialogs dialogs;
  RecordingTxWords txWords;
  FixedAbcLengths abcLengths;
  ScriptedByteCount byteCount;
};

// An ASCB-D parameter of the test function (7, instance 1, channel 1).
AscbdParameterToAdd AscbdParameter(const std::string& name, const std::string& dataType, std::int32_t parameterId,
                                   std::int32_t words = 1);
// Adds it as the main window does: addition, sort, grid. The row used.
int AddAscbd(const AscbdParameterToAdd& parameter);

// The map of the golden files: eleven entries of every source kind, the last unassigned.
void BuildSmallMap();
inline constexpr std::uint32_t kSmallMapFrameNumber = 1234;
inline constexpr std::uint32_t kListingMasks[] = {0xFFFF, 0x1005, 0x00F0};

std::string GoldenPath(const std::string& name);
std::vector<std::uint8_t> GoldenBytes(const std::string& name);

}  // namespace cvx::testing
