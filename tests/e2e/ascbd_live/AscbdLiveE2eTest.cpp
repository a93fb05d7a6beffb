// Live ASCB-D reception on its fixed port from the simulated adapter, in every datagram layout: the live
// reader decodes and records the frames, and playing the recording back gives the same values frame by
// frame; a recording the simulator replays decodes as it was recorded. Then recordings on a disk that
// fills up: one that cannot write stops cleanly and plays to its last whole frame, one that has no time
// left is ended by the display refresh.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <sched.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/IrigTime.h"
#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/ascbd/RegistryLoad.h"
#include "engine/channels/DisplayUpdateThread.h"
#include "engine/reception/ASCBDReader.h"
#include "engine/recording/PlaybackFile.h"
#include "engine/recording/Recording.h"
#include "engine/recording/SsdReadThread.h"
#include "platform/ByteRecord.h"
#include "platform/NamedMutex.h"
#include "tests/engine/PddFixture.h"
#include "tests/engine/ReceptionFixture.h"
#include "tests/engine/RecordingFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"
#include "tests/support/TestUiDispatcher.h"

namespace cvx {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

constexpr std::uint32_t kFirstFrame = 100;
constexpr std::uint32_t kFrames = 40;
constexpr std::uint32_t kAdapterAddress = 0x7F000011;  // adapter 17 sends from 127.0.0.17

struct LayoutCase {
  const char* name;   // the simulator's layout
  const char* word2;  // header word 2 it sends
  std::size_t recordBytes;
  std::uint32_t maxOffset;  // where an eASCB-MAX frame's NIC data lies; 0 for the others
  const char* tag;
};

const LayoutCase kLayouts[] = {
    {"eascb", "0", 0x6200, 0, "eASCB   "},
    {"eascb-prefixed", "0", 0x6200, 0, "eASCB   "},
    {"max", "0x20000000", 0x8200, 0x2000, "eASCBMAX"},
    {"max-prefixed", "0", 0x8200, 0x1800, "eASCBMAX"},
    {"untagged", "0", 0x6000, 0, ""},
};

// The NIC data a record of the layout must hold for the frame.
Bytes ExpectedNic(const PddFrameRecord& frame, const LayoutCase& layout) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&frame);
  if (layout.maxOffset != 0) return Bytes(bytes + layout.maxOffset, bytes + layout.maxOffset + 0x8000);
  if (layout.recordBytes == 0x6200) return Bytes(bytes + 0x3000, bytes + 0x9000);
  Bytes nic(bytes + 0x3000, bytes + 0x5F00);
  nic.insert(nic.end(), bytes + 0x6000, bytes + 0x8F00);
  return nic;
}

class AscbdE2e : public ::testing::Test {
 protected:
  AscbdE2e() : built_(testing::ReceptionJob(kFirstFrame, kFrames)) {
    ResetRunControlState();
    AscbdLive.Reset();
    PddReceive = PddReceiveState{};
    LastSettings = DefaultLastSettings();
    LastSettings.AcquisitionMode = kModeAscbDLive;
    LastSettings.FileLimitMinutes = 60;
    SetFixedText(LastSettings.EscapeRegistryPath, built_.Path());
    RunControl.SelectedAdapterAddress = kAdapterAddress;
  }
  ~AscbdE2e() override {
    playback_.reset();
    reader_.reset();
    AscbdRecording.Stop();
    AscbdRecording.WaitClosed();
    PlaybackFileHandle.Close();
    ResetRunControlState();
  }

  std::string FramesFile() const { return (fs::path(built_.Path()).parent_path() / "frames.bin").string(); }

  void StartLiveReception(const std::string& recordingBase) {
    ASSERT_TRUE(LoadEscapeRegistry());
    reader_ = std::make_unique<ASCBD24KRAWReadThread>();
    reader_->Start();
    ASSERT_TRUE(ui_.RunUntil([&] { return reader_->BoundPort() == kAscbdFramePort; }, 5s));
    fs::create_directories(fs::path(recordingBase).parent_path());
    SetFixedText(LastSettings.RecordingBasePath, recordingBase);
    ASSERT_EQ(AscbdRecording.Start(), RecordingStart::Started);
  }

  // The simulated adapter 17 streams the frames at 100 frames a second, from the built frame records or
  // from a recording; returns once the reader has taken all of them.
  void StreamFrames(const LayoutCase& layout, const std::string& recording = "") {
    testing::ChildProcess simulator(
        {testing::kPython, testing::SourcePath("tools/kestrel-sim/kestrel-sim"), "--adapter", "17", "--status-to",
         "127.0.0.1:51000", recording.empty() ? "--frames" : "--recording",
         recording.empty() ? FramesFile() : recording, "--frames-layout", layout.name, "--frames-word2", layout.word2,
         "--frames-rate", "100", "--frames-irig-start", "123:14:05:59", "--duration", "60"},
        base_.Root() + "/simulator.log");
    ASSERT_TRUE(simulator.Started());
    ASSERT_TRUE(ui_.RunUntil([] { return RunControl.AscbdDatagramCount >= kFrames; }, 30s))
        << RunControl.AscbdDatagramCount;
  }

  std::string LiveSnapshot() {
    MutexLock lock("MappedParametersMutex", 5000ms);
    return testing::ReceptionSnapshot();
  }

  // The values after each of the first n frames, decoded straight from the built frame records.
  std::vector<std::string> Reference(std::uint32_t n) {
    PddReceive = PddReceiveState{};
    EXPECT_EQ(built_.Load(), 0);
    std::vector<std::string> values;
    for (std::uint32_t f = 0; f < n; ++f) {
      DecodePddFrame(built_.Frames()[f]);
      values.push_back(testing::ReceptionSnapshot());
    }
    return values;
  }

  // Plays the recording with its own registry, fast, to its end; the values after each frame.
  std::vector<std::string> PlayBack(const std::string& path) {
    LastSettings.AcquisitionMode = kModeAscbDPlayback;
    LastSettings.UseRecordedRegistry = 1;
    LastSettings.MiscFlags |= kMiscFastPlayback;
    SetFixedText(LastSettings.PlaybackFilePath, path);
    PddReceive = PddReceiveState{};
    const std::size_t boxes = dialogs_.Messages().size();
    EXPECT_EQ(OpenRecordingForPlayback(path), 0);
    EXPECT_TRUE(LoadEscapeRegistry());
    auto played = std::make_shared<std::vector<std::string>>();
    playback_ = std::make_unique<SsdReadThread>(
        PlaybackReaderHooks{[played] { played->push_back(testing::ReceptionSnapshot()); }, {}});
    playback_->Start();
    RunControl.DisplayStopped = 0;
    EXPECT_TRUE(ui_.RunUntil([&] { return dialogs_.Messages().size() > boxes; }, 30s));
    playback_.reset();
    EXPECT_EQ(dialogs_.Messages().back().text, "End of Valid Recorded Data");
    return *played;
  }

  testing::TempBaseFolder base_;
  testing::TestUiDispatcher ui_;
  testing::ScriptedDialogs dialogs_;
  testing::BuiltRegistry built_;
  std::unique_ptr<ASCBD24KRAWReadThread> reader_;
  std::unique_ptr<SsdReadThread> playback_;
};

class AscbdLayoutE2e : public AscbdE2e, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(AscbdLayoutE2e, LiveFramesAreDecodedRecordedAndPlayBackWithTheSameValues) {
  const LayoutCase& layout = GetParam();
  ASSERT_TRUE(built_.Built());
  ASSERT_NO_FATAL_FAILURE(StartLiveReception(base_.Root() + "/rec.d/Flight.01"));
  const std::string recording = RunControl.RecordingFileName.Load();
  ASSERT_NO_FATAL_FAILURE(StreamFrames(layout));

  // Live: every frame taken from the adapter and decoded; the getters read the last frame's values.
  EXPECT_EQ(AscbdLive.DecodedFrames, kFrames);
  // The recording's writer follows the reader.
  EXPECT_TRUE(ui_.RunUntil([] { return AscbdLive.RecordedFrames == kFrames; }, 10s)) << AscbdLive.RecordedFrames;
  EXPECT_EQ(AscbdLive.LastAscbdSourceId, 17);
  EXPECT_EQ(Frames.CurrentFrameNumber, kFirstFrame + kFrames - 1);
  EXPECT_EQ(Frames.LatestFrameIrig >> 40, 0x12314u);  // day 123, 14 h
  const std::string live = LiveSnapshot();
  AscbdRecording.Stop();
  AscbdRecording.WaitClosed();
  reader_.reset();

  // The recording holds each frame's header and NIC data as received, the prefix removed.
  const Bytes file = testing::ReadFileBytes(recording);
  ASSERT_EQ(file.size(), 0x401000 + kFrames * layout.recordBytes);
  for (std::uint32_t f = 0; f < kFrames; ++f) {
    SCOPED_TRACE(f);
    const std::uint8_t* record = file.data() + 0x401000 + f * layout.recordBytes;
    std::uint32_t number = 0;
    std::memcpy(&number, record, 4);
    EXPECT_EQ(number, kFirstFrame + f);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record) + 32, std::strlen(layout.tag)), layout.tag);
    const Bytes nic = ExpectedNic(built_.Frames()[f], layout);
    EXPECT_TRUE(std::equal(nic.begin(), nic.end(), record + 512));
  }

  const std::vector<std::string> reference = Reference(kFrames);
  EXPECT_EQ(live, reference.back());
  EXPECT_EQ(PlayBack(recording), reference);
}

INSTANTIATE_TEST_SUITE_P(Layouts, AscbdLayoutE2e, ::testing::ValuesIn(kLayouts), [](const auto& info) {
  std::string name = info.param.name;
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name;
});

TEST_F(AscbdE2e, TheSimulatorReplaysARecordingWithItsOwnFrameNumbersAndTimes) {
  ASSERT_TRUE(built_.Built());
  // An adapter-made eASCB-MAX recording, sent on as untagged frames.
  const std::string recording = base_.Root() + "/adapter.01";
  testing::WriteTestRecording(
      recording, built_.Bytes(), built_.Frames(),
      {.kind = testing::TestRecordKind::Max, .prefixed = true, .header = false, .word2 = 0x20000000});
  ASSERT_TRUE(LoadEscapeRegistry());
  reader_ = std::make_unique<ASCBD24KRAWReadThread>();
  reader_->Start();
  ASSERT_TRUE(ui_.RunUntil([&] { return reader_->BoundPort() == kAscbdFramePort; }, 5s));
  const LayoutCase untagged{"untagged", "0", 0x6000, 0, ""};
  ASSERT_NO_FATAL_FAILURE(StreamFrames(untagged, recording));
  const std::uint32_t last = kFirstFrame + kFrames - 1;
  EXPECT_EQ(Frames.CurrentFrameNumber, last);
  EXPECT_EQ(Frames.LatestFrameIrig, PackIrigWords(last, last + 1, last + 2, last + 3));
  const std::string live = LiveSnapshot();
  reader_.reset();
  EXPECT_EQ(live, Reference(kFrames).back());
}

// A small disk of its own, seen by this process only.
void MountSmallDisk(const std::string& folder, const char* size) {
  fs::create_directories(folder);
  ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << std::strerror(errno);
  ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
  ASSERT_EQ(::mount("tmpfs", folder.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()), 0)
      << std::strerror(errno);
}

TEST_F(AscbdE2e, ARecordingThatRunsOutOfDiskStopsCleanlyAndPlaysToItsLastWholeFrame) {
  ASSERT_TRUE(built_.Built());
  const std::string disk = base_.Root() + "/small.disk";
  // Room for the header, the registry image and about a dozen frames.
  ASSERT_NO_FATAL_FAILURE(MountSmallDisk(disk, "4400k"));
  ASSERT_NO_FATAL_FAILURE(StartLiveReception(disk + "/Flight.01"));
  const std::string recording = RunControl.RecordingFileName.Load();
  ASSERT_NO_FATAL_FAILURE(StreamFrames(kLayouts[0]));
  ASSERT_TRUE(ui_.RunUntil([&] { return !dialogs_.Messages().empty(); }, 5s));

  EXPECT_FALSE(RunControl.RecordingActive);
  // The file is closed by the writer in the background.
  ASSERT_TRUE(AscbdRecording.WaitClosed(30s));
  EXPECT_FALSE(RunControl.RecordingFileOpen);
  EXPECT_EQ(AscbdLive.DecodedFrames, kFrames);  // reception goes on without the recording
  const auto shown = dialogs_.Messages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].text.find("Recording stopped: cannot write " + recording), std::string::npos) << shown[0].text;
  EXPECT_NE(shown[0].text.find(std::strerror(ENOSPC)), std::string::npos);
  const std::string log = testing::RunLogText();
  EXPECT_NE(log.find("Recording stopped: cannot write"), std::string::npos);
  EXPECT_EQ(log.find("Recording stopped", log.find("Recording stopped") + 1), std::string::npos);
  reader_.reset();

  // Every frame written before the failure is there, whole; only the last one is cut.
  const std::uintmax_t size = fs::file_size(recording);
  const std::uint32_t whole = AscbdLive.RecordedFrames;
  ASSERT_GT(whole, 0u);
  ASSERT_LT(whole, kFrames);
  EXPECT_EQ((size - 0x401000) / 0x6200, whole);
  std::vector<std::string> reference = Reference(whole);
  EXPECT_EQ(PlayBack(recording), reference);
}

TEST_F(AscbdE2e, WhenNoRecordingTimeIsLeftTheDisplayRefreshEndsTheRecording) {
  ASSERT_TRUE(built_.Built());
  const std::string disk = base_.Root() + "/full.disk";
  ASSERT_NO_FATAL_FAILURE(MountSmallDisk(disk, "8m"));
  ASSERT_NO_FATAL_FAILURE(StartLiveReception(disk + "/Flight.01"));
  // Another file takes all but a second's worth of frames.
  struct statvfs volume {};
  ASSERT_EQ(::statvfs(disk.c_str(), &volume), 0);
  const std::uint64_t free = std::uint64_t{volume.f_bavail} * volume.f_frsize;
  ASSERT_GT(free, 2007040u);
  {
    const Bytes filler(free - 2007040 + 4096, 0x5A);
    testing::WriteFileBytes(disk + "/filler", filler.data(), filler.size());
  }
  ASSERT_TRUE(ComputeAscbdRecordTimeLeft());
  ASSERT_EQ(RunControl.RecordTimeLeftSeconds, 0u);

  std::mutex mutex;
  std::vector<RepaintItems> slowItems;
  DisplayUpdateThread refresh(DisplayRefreshHooks{{}, [&](const RepaintItems& items) {
                                                    std::lock_guard lock(mutex);
                                                    if (items.onceASecond) slowItems.push_back(items);
                                                  }});
  refresh.Start();
  ASSERT_TRUE(ui_.RunUntil([&] { return !dialogs_.Messages().empty(); }, 10s));
  refresh.Stop();
  EXPECT_EQ(dialogs_.Messages()[0].text, "\n   Recording completed    \n");
  EXPECT_EQ(dialogs_.Messages()[0].caption, "ASCB Corvexanth");
  EXPECT_FALSE(RunControl.RecordingActive);
  ASSERT_TRUE(AscbdRecording.WaitClosed(30s));
  EXPECT_FALSE(RunControl.RecordingFileOpen);
  ASSERT_FALSE(slowItems.empty());
  EXPECT_TRUE(slowItems[0].recordingCompleted);
  EXPECT_EQ(slowItems[0].recordTimeLeft, "Record Time Left: HHH:MM:SS");
}

}  // namespace
}  // namespace cvx
