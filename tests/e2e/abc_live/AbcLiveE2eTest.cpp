// Live ASCB-A/B/C reception of both buses on their fixed ports from the simulated adapter: the definition
// file's variables, added to the channel map from the tree's two sides, show the values the simulator put
// into the frames; the recording holds every frame of both buses, and playing it back shows the same
// values frame by frame.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/IrigTime.h"
#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/abc/AbcDefinition.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/channels/ChannelFormatter.h"
#include "engine/channels/ChannelGrid.h"
#include "engine/channels/ChannelMapPeers.h"
#include "engine/channels/Channelmap.h"
#include "engine/channels/DisplayTable.h"
#include "engine/channels/MapEditState.h"
#include "engine/reception/ASCBABCThread.h"
#include "engine/recording/PlaybackFile.h"
#include "engine/recording/Recording.h"
#include "engine/recording/SsdABCReadThread.h"
#include "platform/ByteRecord.h"
#include "platform/NamedMutex.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"
#include "tests/support/TestUiDispatcher.h"

namespace cvx {
namespace {

using namespace std::chrono_literals;
using Texts = std::map<std::string, std::string>;  // value text by channel name

constexpr std::uint32_t kFrames = 40;  // of each bus
constexpr std::uint32_t kAdapterAddress = 0x7F000011;  // adapter 17 sends from 127.0.0.17
constexpr std::uint32_t kDiscretes = 0x5;

// A variable of the definition file as the simulator fills it: its place among the file's VAR lines.
struct Variable {
  const char* name;  // the channel's name: side, message and variable
  int index;
  int bus;
  int bits;
  bool twosComplement;
  float resolution;
};

const Variable kVariables[] = {
    {"LEFT SIDE\\ADC1\\PALT", 0, 0, 16, false, 1.0f},      {"LEFT SIDE\\ADC1\\CAS", 1, 0, 10, false, 0.25f},
    {"LEFT SIDE\\IRS1\\PITCH", 2, 0, 14, true, 0.01f},     {"RIGHT SIDE\\ADC2\\PALT", 3, 1, 16, false, 1.0f},
    {"RIGHT SIDE\\ADC2\\VS", 4, 1, 6, true, 16.0f},       {"RIGHT SIDE\\FMS\\MODE", 5, 1, 5, false, 1.0f},
};

// The simulator's value of the variable in frame k of its bus, as the display shows it (VS goes negative
// every few frames).
std::string ExpectedText(const Variable& v, std::uint32_t k) {
  const std::uint32_t mask = (1u << v.bits) - 1;
  const std::uint32_t raw = (k * static_cast<std::uint32_t>(v.index + 1) + static_cast<std::uint32_t>(v.index)) & mask;
  const bool negative = v.twosComplement && (raw >> (v.bits - 1)) != 0;
  const double value = negative ? static_cast<double>(static_cast<std::int32_t>(raw | ~mask)) : raw;
  char text[64];
  std::snprintf(text, sizeof text, "%-7.6f", value * double{v.resolution});
  return text;
}

// What a frame k of the simulator carries as its IRIG time, from 200:10:20:30 on at 100 frames a second.
std::uint64_t ExpectedIrig(std::uint32_t k) {
  const std::uint32_t centis = 3000 + k;  // hundredths of a second past 10:20:00
  const std::uint32_t seconds = centis / 100;
  return PackIrigWords(0, ToPackedBcd(seconds) << 8 | ToPackedBcd(centis % 100), 0x1020, 0x200);
}

class AbcLiveE2e : public ::testing::Test {
 protected:
  AbcLiveE2e() {
    ResetRunControlState();
    AbcLive.Reset();
    AbcFrames.Clear();
    AdapterLink.Reset();
    LastSettings = DefaultLastSettings();
    LastSettings.FileLimitMinutes = 60;
    UpdateGridColumnNumbers();
    MapEditing = MapEditingState{};
    ClearChannelMap();
    ChannelGrid.Reset(ChannelMap);
    ClearDisplayTable();
    ChannelMapPeers.abcMessages = &AbcDefinitions;
    RunControl.SelectedAdapterAddress = kAdapterAddress;
    AdapterLink.SelectedAdapterId = 17;
    AdapterStatusRecord status{};
    status.DiscreteInputs = kDiscretes;
    std::vector<std::uint8_t> bytes(sizeof status);
    std::memcpy(bytes.data(), &status, sizeof status);
    AdapterLink.StoreStatusDatagram(kAdapterAddress, bytes);
  }
  ~AbcLiveE2e() override {
    playback_.reset();
    reader_.reset();
    AscbdRecording.Stop();
    AscbdRecording.WaitClosed();
    PlaybackFileHandle.Close();
    ChannelMapPeers = {};
    AbcDefinitions.Clear();
    ResetRunControlState();
  }

  // The tree's two sides, every message and every variable of each, into the channel map.
  void MapEveryVariable() {
    for (int side = 0; side < 2; ++side) {
      std::vector<std::string> messages;
      ASSERT_EQ(ListAbcMessageNodes(side, messages), 0);
      for (const std::string& message : messages) {
        std::vector<AbcVariableNode> variables;
        ASSERT_EQ(ListAbcVariableNodes(side, message, variables), 0);
        for (const AbcVariableNode& v : variables) {
          ASSERT_TRUE(AddAscbAbcParameterToMap(kAbcSideNames[side], message, v.name, v.definition));
        }
      }
    }
    ASSERT_EQ(ChannelMap.Count(), static_cast<std::int32_t>(std::size(kVariables)));
  }

  // The value texts the display table holds for the channels.
  static Texts DisplayTexts() {
    Texts texts;
    for (std::int32_t i = 0; i < ChannelMap.Count(); ++i) {
      texts[std::string(FixedText(ChannelMap.Entry(i).Name))] =
          std::string(FixedText(DisplayTable.Row(ShownDisplayRows(i).first).Value));
    }
    return texts;
  }
  static Texts Expected(std::uint32_t k, int bus = -1) {
    Texts texts;
    for (const Variable& v : kVariables) {
      if (bus < 0 || v.bus == bus) texts[v.name] = ExpectedText(v, k);
    }
    return texts;
  }
  static Texts OfBus(const Texts& all, int bus) {
    Texts texts;
    for (const Variable& v : kVariables) {
      if (v.bus == bus) texts[v.name] = all.at(v.name);
    }
    return texts;
  }

  testing::TempBaseFolder base_;
  testing::TestUiDispatcher ui_;
  testing::ScriptedDialogs dialogs_;
  std::unique_ptr<ASCBABCThread> reader_;
  std::unique_ptr<SsdABCReadThread> playback_;
};

TEST_F(AbcLiveE2e, BothBusesAreDecodedIntoTheirChannelsRecordedAndPlayBackWithTheSameValues) {
  ASSERT_GT(ParseDefinitionFile(testing::SourcePath("tests/e2e/abc_live/definition.csv")), 0);
  ASSERT_NO_FATAL_FAILURE(MapEveryVariable());

  LastSettings.AcquisitionMode = kModeAbcLive;
  reader_ = std::make_unique<ASCBABCThread>();
  reader_->Start();
  ASSERT_TRUE(ui_.RunUntil([&] { return reader_->BoundPort(0) == 51028 && reader_->BoundPort(1) == 51029; }, 5s));
  SetFixedText(LastSettings.RecordingBasePath, base_.Root() + "/Abc.01");
  ASSERT_EQ(AscbdRecording.StartAbc(), RecordingStart::Started);
  const std::string recording = RunControl.RecordingFileName.Load();
  {
    testing::ChildProcess simulator(
        {testing::kPython, testing::SourcePath("tools/kestrel-sim/kestrel-sim"), "--adapter", "17", "--status-to",
         "127.0.0.1:51000", "--abc", testing::SourcePath("tests/e2e/abc_live/definition.csv"), "--frames-rate", "100",
         "--frames-count", std::to_string(kFrames), "--frames-irig-start", "200:10:20:30", "--duration", "60"},
        base_.Root() + "/simulator.log");
    ASSERT_TRUE(simulator.Started());
    ASSERT_TRUE(ui_.RunUntil([] { return AbcLive.FramesTaken[0] == kFrames && AbcLive.FramesTaken[1] == kFrames; },
                             30s))
        << AbcLive.FramesTaken[0] << " " << AbcLive.FramesTaken[1];
  }
  EXPECT_EQ(AbcLive.ShortDatagrams, 0u);
  EXPECT_EQ(AbcLive.OtherSenderDatagrams, 0u);

  // Live: the display refresh's formatter pass shows the last frame of both buses.
  EXPECT_EQ(Frames.CurrentFrameNumber, (kFrames - 1) % 8);
  EXPECT_EQ(Frames.LatestFrameIrig, ExpectedIrig(kFrames - 1));
  Texts live;
  {
    MutexLock lock("MappedParametersMutex", 5000ms);
    ASSERT_TRUE(lock);
    FormatChannelValues();
    live = DisplayTexts();
  }
  EXPECT_EQ(live, Expected(kFrames - 1));
  AscbdRecording.Stop();
  AscbdRecording.WaitClosed();
  reader_.reset();

  // The recording: every frame of both buses behind its record header, each bus's frames in order.
  const std::vector<std::uint8_t> file = testing::ReadFileBytes(recording);
  ASSERT_EQ(file.size(), 2 * kFrames * kAbcRecordBytes);
  std::vector<int> buses;
  std::uint32_t perBus[2] = {0, 0};
  for (std::uint32_t r = 0; r < 2 * kFrames; ++r) {
    SCOPED_TRACE(r);
    AbcRecordHeader header{};
    std::memcpy(&header, file.data() + r * kAbcRecordBytes, sizeof header);
    EXPECT_EQ(header.SourceWord >> 28, kDiscretes);
    EXPECT_EQ(header.RecordCounter, r);
    EXPECT_EQ(header.FrameLength, 2048u);
    const int bus = AbcRecordBus(header);
    const AbcFrame frame(file.data() + r * kAbcRecordBytes + sizeof header, kAbcFrameBytes);
    EXPECT_EQ(AbcFrameIrig(frame), ExpectedIrig(perBus[bus]++));
    buses.push_back(bus);
  }
  EXPECT_EQ(perBus[0], kFrames);
  EXPECT_EQ(perBus[1], kFrames);

  // Playback: after each record the channels of its bus show that frame's values.
  LastSettings.AcquisitionMode = kModeAbcPlayback;
  LastSettings.MiscFlags |= kMiscFastPlayback;
  SetFixedText(LastSettings.PlaybackFilePath, recording);
  ClearDisplayTable();
  ASSERT_EQ(OpenRecordingForPlayback(recording), 0);
  auto played = std::make_shared<std::vector<Texts>>();
  playback_ = std::make_unique<SsdABCReadThread>(PlaybackReaderHooks{[played] {
    FormatChannelValues();
    played->push_back(DisplayTexts());
  }, {}});
  playback_->Start();
  RunControl.DisplayStopped = 0;
  ASSERT_TRUE(ui_.RunUntil([&] { return !dialogs_.Messages().empty(); }, 30s));
  playback_.reset();
  EXPECT_EQ(dialogs_.Messages().back().text, "End of Valid Recorded Data");
  ASSERT_EQ(played->size(), 2 * kFrames);
  std::uint32_t next[2] = {0, 0};
  for (std::size_t j = 0; j < played->size(); ++j) {
    SCOPED_TRACE(j);
    const int bus = buses[j];
    EXPECT_EQ(OfBus((*played)[j], bus), Expected(next[bus]++, bus));
  }
  EXPECT_EQ(played->back(), live);
}

}  // namespace
}  // namespace cvx
