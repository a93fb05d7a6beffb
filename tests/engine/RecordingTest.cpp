#include "engine/Recording.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <span>
#include <thread>
#include <vector>

#include "engine/ASCBDReader.h"
#include "engine/FolderTree.h"
#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/TimeStamps.h"
#include "platform/ByteRecord.h"
#include "tests/engine/PddFixture.h"
#include "tests/engine/ReceptionFixture.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// The file limit of these tests: one "minute" of 8 frames.
constexpr std::uint32_t kFramesPerMinute = 8;
constexpr std::size_t kRecord = 0x6200;

class RecordingTest : public ::testing::Test {
 protected:
  RecordingTest() {
    ResetRunControlState();
    PddReceive = PddReceiveState{};
    LastSettings = DefaultLastSettings();
    LastSettings.FileLimitMinutes = 1;
    folder_ = base_.Root() + "/flight.2";
    fs::create_directories(folder_);
    SetFixedText(LastSettings.RecordingBasePath, folder_ + "/Rec.01");
  }
  ~RecordingTest() override { ResetRunControlState(); }

  // A record whose bytes say which frame it is.
  static Bytes Record(std::uint32_t number) {
    Bytes record(kRecord, static_cast<std::uint8_t>(number));
    std::memcpy(record.data(), &number, 4);
    std::memcpy(record.data() + 32, "eASCB   ", 8);
    return record;
  }
  static AppendOutcome Append(AscbdRecorder& recorder, const Bytes& record) {
    return recorder.Append(RecordParts{{record, {}}});
  }
  static std::string FileName() { return RunControl.RecordingFileName.Load(); }

  testing::TempBaseFolder base_;
  testing::ScriptedDialogs dialogs_;
  std::string folder_;
};

TEST_F(RecordingTest, ANewRecordingHoldsItsHeaderTheDecodersRegistryAndThenItsFrames) {
  testing::BuiltRegistry built(testing::ReceptionJob(100, 1));
  ASSERT_TRUE(built.Built());
  ASSERT_EQ(built.Load(), 0);
  AscbdRecorder recorder(kFramesPerMinute);
  const std::time_t before = std::time(nullptr);
  ASSERT_EQ(recorder.Start(), RecordingStart::Started);

  // The settings path loses its extension; the name is it, "_" and the stamp, the first segment ".01".
  EXPECT_EQ(FixedText(LastSettings.RecordingBasePath), folder_ + "/Rec");
  const std::string name = FileName();
  EXPECT_EQ(name.rfind(folder_ + "/Rec_", 0), 0u) << name;
  EXPECT_EQ(name.substr(name.size() - 3), ".01");
  EXPECT_EQ(RunControl.RecordingBaseName.Load() + ".01", name);
  EXPECT_TRUE(RunControl.RecordingActive);
  EXPECT_TRUE(RunControl.RecordingFileOpen);
  EXPECT_TRUE(RunControl.StatusErrorLogArmed);
  EXPECT_EQ(RunControl.RecordingSegment, 1);
  EXPECT_EQ(RunControl.RecordedByteCount, 0x401000u);
  EXPECT_NE(testing::RunLogText().find(" Status Error Log ARMED"), std::string::npos);

  for (std::uint32_t n = 1; n <= 3; ++n) EXPECT_EQ(Append(recorder, Record(n)), AppendOutcome::Written);
  EXPECT_EQ(RunControl.RecordedByteCount, 0x401000u + 3 * kRecord);
  recorder.Stop();
  EXPECT_FALSE(RunControl.RecordingActive);
  EXPECT_FALSE(RunControl.RecordingFileOpen);

  const Bytes file = testing::ReadFileBytes(name);
  ASSERT_EQ(file.size(), 0x401000u + 3 * kRecord);
  std::uint32_t start = 0;
  std::memcpy(&start, file.data(), 4);
  EXPECT_GE(static_cast<std::time_t>(start), before);
  EXPECT_LE(static_cast<std::time_t>(start), std::time(nullptr));
  EXPECT_TRUE(std::all_of(file.begin() + 4, file.begin() + 4096, [](std::uint8_t b) { return b == 0; }));
  const Bytes& registry = built.Bytes();
  EXPECT_TRUE(std::equal(registry.begin(), registry.end() - 4, file.begin() + 4096));
  // The file's CRC word is not part of the registry image.
  EXPECT_TRUE(std::all_of(file.begin() + 4096 + static_cast<std::ptrdiff_t>(registry.size() - 4),
                          file.begin() + 0x401000, [](std::uint8_t b) { return b == 0; }));
  for (std::uint32_t n = 1; n <= 3; ++n) {
    const Bytes record = Record(n);
    EXPECT_TRUE(std::equal(record.begin(), record.end(), file.begin() + 0x401000 + (n - 1) * kRecord)) << n;
  }
}

TEST_F(RecordingTest, ARegistryNeedingMoreThan4MbIsStoredAsA5MbImage) {
  // The byte length alone decides the size of the stored image.
  PddReceive.byteLength = 0x400000;
  AscbdRecorder recorder(kFramesPerMinute);
  ASSERT_EQ(recorder.Start(), RecordingStart::Started);
  EXPECT_EQ(RunControl.RecordedByteCount, 0x501000u);
  EXPECT_TRUE(Playback.RecordedRegistryIs5Mb);
  recorder.Stop();
  const Bytes file = testing::ReadFileBytes(FileName());
  ASSERT_EQ(file.size(), 0x501000u);
  EXPECT_EQ(std::memcmp(file.data() + 8, "ESCPE5MB", 9), 0);
}

struct LimitCase {
  const char* name;
  bool circular, legacy;
};

class RecordingLimitTest : public RecordingTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(RecordingLimitTest, AtTheFileLimitTheRecordingRewindsMovesToTheNextSegmentOrEnds) {
  LastSettings.CircularRecording = GetParam().circular;
  LastSettings.LegacyZebExtensionMode = GetParam().legacy;
  AscbdRecorder recorder(kFramesPerMinute);
  ASSERT_EQ(recorder.Start(), RecordingStart::Started);
  const std::string first = FileName();
  // The first segment's limit counts its header; the records it takes up to there:
  const std::uint64_t limit = RecordingLimitBytes(1, kFramesPerMinute, kRecord, true);
  const auto frames = static_cast<std::uint32_t>((limit - 0x401000 + kRecord - 1) / kRecord);
  for (std::uint32_t n = 1; n < frames; ++n) ASSERT_EQ(Append(recorder, Record(n)), AppendOutcome::Written) << n;
  const std::uint64_t full = 0x401000 + std::uint64_t{frames} * kRecord;

  if (GetParam().circular) {
    EXPECT_EQ(Append(recorder, Record(frames)), AppendOutcome::Rewound);
    EXPECT_EQ(RunControl.RecordedByteCount, 0x401000u);
    EXPECT_EQ(Append(recorder, Record(200)), AppendOutcome::Written);
    recorder.Stop();
    const Bytes file = testing::ReadFileBytes(first);
    EXPECT_EQ(file.size(), full);  // never grows past the limit
    const Bytes newest = Record(200);
    EXPECT_TRUE(std::equal(newest.begin(), newest.end(), file.begin() + 0x401000));  // over the oldest frame
    return;
  }
  if (GetParam().legacy) {
    EXPECT_EQ(Append(recorder, Record(frames)), AppendOutcome::NextSegment);
    const std::string second = FileName();
    EXPECT_EQ(second, RunControl.RecordingBaseName.Load() + ".02");
    EXPECT_EQ(RunControl.RecordingSegment, 2);
    EXPECT_EQ(RunControl.RecordedByteCount, 0u);
    // Later segments count no header: 8 x 0x6200 - 0x8200 bytes, reached by the 7th record.
    for (std::uint32_t n = 1; n < 7; ++n) ASSERT_EQ(Append(recorder, Record(500 + n)), AppendOutcome::Written);
    EXPECT_EQ(Append(recorder, Record(507)), AppendOutcome::NextSegment);
    EXPECT_EQ(FileName(), RunControl.RecordingBaseName.Load() + ".03");
    recorder.Stop();
    EXPECT_EQ(fs::file_size(first), full);
    const Bytes segment = testing::ReadFileBytes(second);
    ASSERT_EQ(segment.size(), 7 * kRecord);
    const Bytes opening = Record(501);
    EXPECT_TRUE(std::equal(opening.begin(), opening.end(), segment.begin()));  // no header, no image
    return;
  }
  EXPECT_EQ(Append(recorder, Record(frames)), AppendOutcome::NewRecordingNeeded);
  EXPECT_FALSE(RunControl.RecordingActive);
  EXPECT_FALSE(RunControl.RecordingFileOpen);
  EXPECT_FALSE(recorder.IsOpen());
  EXPECT_EQ(Append(recorder, Record(300)), AppendOutcome::NotRecording);
  EXPECT_EQ(fs::file_size(first), full);
  // The Record action starts the next one at once, within the same minute: both files stay whole.
  ASSERT_EQ(recorder.Start(), RecordingStart::Started);
  EXPECT_NE(FileName(), first);
  EXPECT_EQ(Append(recorder, Record(301)), AppendOutcome::Written);
  recorder.Stop();
  EXPECT_EQ(fs::file_size(first), full);
  EXPECT_EQ(fs::file_size(FileName()), 0x401000u + kRecord);
}

TEST_F(RecordingTest, ALegacySegmentWhoseNumberIsTakenGoesOnInTheNextFreeNumber) {
  LastSettings.LegacyZebExtensionMode = 1;
  AscbdRecorder recorder(kFramesPerMinute);
  ASSERT_EQ(recorder.Start(), RecordingStart::Started);
  const std::string base = RunControl.RecordingBaseName.Load();
  for (const char* taken : {".02", ".03"}) testing::WriteFileBytes(base + taken, "other", 5);
  const std::uint64_t limit = RecordingLimitBytes(1, kFramesPerMinute, kRecord, true);
  const auto frames = static_cast<std::uint32_t>((limit - 0x401000 + kRecord - 1) / kRecord);
  for (std::uint32_t n = 1; n < frames; ++n) ASSERT_EQ(Append(recorder, Record(n)), AppendOutcome::Written) << n;
  EXPECT_EQ(Append(recorder, Record(frames)), AppendOutcome::NextSegment);
  EXPECT_EQ(FileName(), base + ".04");
  EXPECT_EQ(RunControl.RecordingSegment, 4);
  EXPECT_TRUE(RunControl.RecordingActive);
  EXPECT_EQ(Append(recorder, Record(frames + 1)), AppendOutcome::Written);
  recorder.Stop();
  EXPECT_EQ(testing::ReadFileText(base + ".02"), "other");
  EXPECT_EQ(testing::ReadFileText(base + ".03"), "other");
  EXPECT_EQ(fs::file_size(base + ".04"), kRecord);
  EXPECT_NE(testing::RunLogText().find(base + ".02 is taken, the recording goes on in " + base + ".04"),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Modes, RecordingLimitTest,
                         ::testing::Values(LimitCase{"Circular", true, false}, LimitCase{"Legacy", false, true},
                                           LimitCase{"NewRecording", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// An A/B/C frame whose bytes say which one it is.
std::array<std::uint8_t, kAbcFrameBytes> AbcFrameNumbered(std::uint8_t number) {
  std::array<std::uint8_t, kAbcFrameBytes> frame;
  frame.fill(number);
  return frame;
}

AbcRecordHeader AbcHeaderAt(const Bytes& file, std::size_t record) {
  AbcRecordHeader header{};
  std::memcpy(&header, file.data() + record * kAbcRecordBytes, sizeof header);
  return header;
}

TEST_F(RecordingTest, AnAbcRecordingHoldsOnlyFrameRecordsNumberedAcrossBothBuses) {
  RunControl.AbcRecordCounter = 99;
  AscbdRecorder recorder(kFramesPerMinute);
  const std::time_t before = std::time(nullptr);
  ASSERT_EQ(recorder.StartAbc(), RecordingStart::Started);
  EXPECT_EQ(RunControl.AbcRecordCounter, 0u);
  EXPECT_EQ(RunControl.RecordedByteCount, 0u);
  EXPECT_TRUE(RunControl.StatusErrorLogArmed);
  const std::string name = FileName();
  EXPECT_EQ(name.rfind(folder_ + "/Rec_", 0), 0u) << name;
  EXPECT_EQ(name.substr(name.size() - 3), ".01");

  EXPECT_EQ(recorder.AppendAbcFrame(0, AbcFrameNumbered(1), 0x3), AppendOutcome::Written);
  EXPECT_EQ(recorder.AppendAbcFrame(1, AbcFrameNumbered(2), 0x3), AppendOutcome::Written);
  EXPECT_EQ(recorder.AppendAbcFrame(1, AbcFrameNumbered(3), 0xC, RecordWrite::Batched), AppendOutcome::Written);
  recorder.Flush();
  EXPECT_EQ(RunControl.AbcRecordCounter, 3u);
  EXPECT_EQ(RunControl.RecordedByteCount, 3 * kAbcRecordBytes);
  recorder.Stop();

  const Bytes file = testing::ReadFileBytes(name);
  ASSERT_EQ(file.size(), 3 * kAbcRecordBytes);
  const std::uint32_t words[] = {0x30000000, 0x30000001, 0xC0000001};
  for (std::size_t r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    const AbcRecordHeader header = AbcHeaderAt(file, r);
    EXPECT_EQ(header.SourceWord, words[r]);
    EXPECT_GE(static_cast<std::time_t>(header.WriteTime), before);
    EXPECT_LE(static_cast<std::time_t>(header.WriteTime), std::time(nullptr));
    EXPECT_EQ(header.RecordCounter, r);
    EXPECT_EQ(header.FrameLength, 2048u);
    const auto* frame = file.data() + r * kAbcRecordBytes + sizeof header;
    EXPECT_TRUE(std::all_of(frame, frame + kAbcFrameBytes, [&](std::uint8_t b) { return b == r + 1; }));
  }
}

class AbcRecordingLimitTest : public RecordingTest, public ::testing::WithParamInterface<LimitCase> {};

// With "minutes" of 8 records the limit is 7 records, in every segment.
TEST_P(AbcRecordingLimitTest, AtTheFileLimitTheRecordingRewindsToItsStartMovesToTheNextSegmentOrEnds) {
  LastSettings.CircularRecording = GetParam().circular;
  LastSettings.LegacyZebExtensionMode = GetParam().legacy;
  AscbdRecorder recorder(kFramesPerMinute);
  ASSERT_EQ(recorder.StartAbc(), RecordingStart::Started);
  const std::string first = FileName();
  const auto append = [&](std::uint8_t n) { return recorder.AppendAbcFrame(n % 2, AbcFrameNumbered(n), 0); };
  for (std::uint8_t n = 1; n < 7; ++n) ASSERT_EQ(append(n), AppendOutcome::Written) << int{n};
  const std::uint64_t full = 7 * kAbcRecordBytes;

  if (GetParam().circular) {
    EXPECT_EQ(append(7), AppendOutcome::Rewound);
    EXPECT_EQ(RunControl.RecordedByteCount, 0u);
    EXPECT_EQ(append(8), AppendOutcome::Written);
    recorder.Stop();
    const Bytes file = testing::ReadFileBytes(first);
    EXPECT_EQ(file.size(), full);
    EXPECT_EQ(AbcHeaderAt(file, 0).RecordCounter, 7u);  // over the oldest record
    EXPECT_EQ(file[sizeof(AbcRecordHeader)], 8);
    return;
  }
  if (GetParam().legacy) {
    EXPECT_EQ(append(7), AppendOutcome::NextSegment);
    EXPECT_EQ(FileName(), RunControl.RecordingBaseName.Load() + ".02");
    for (std::uint8_t n = 8; n < 14; ++n) ASSERT_EQ(append(n), AppendOutcome::Written) << int{n};
    EXPECT_EQ(append(14), AppendOutcome::NextSegment);
    recorder.Stop();
    EXPECT_EQ(fs::file_size(first), full);
    const Bytes second = testing::ReadFileBytes(RunControl.RecordingBaseName.Load() + ".02");
    ASSERT_EQ(second.size(), full);
    EXPECT_EQ(AbcHeaderAt(second, 0).RecordCounter, 7u);
    return;
  }
  EXPECT_EQ(append(7), AppendOutcome::NewRecordingNeeded);
  EXPECT_FALSE(RunControl.RecordingActive);
  EXPECT_EQ(append(8), AppendOutcome::NotRecording);
  EXPECT_EQ(fs::file_size(first), full);
  ASSERT_EQ(recorder.StartAbc(), RecordingStart::Started);
  EXPECT_NE(FileName(), first);
  EXPECT_EQ(RunControl.AbcRecordCounter, 0u);
  recorder.Stop();
}

INSTANTIATE_TEST_SUITE_P(Modes, AbcRecordingLimitTest,
                         ::testing::Values(LimitCase{"Circular", true, false}, LimitCase{"Legacy", false, true},
                                           LimitCase{"NewRecording", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordingTest, ANameAlreadyTakenGetsACounterAndTheOlderFileIsKept) {
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy);
    LastSettings.LegacyZebExtensionMode = legacy;
    SetFixedText(LastSettings.RecordingBasePath, "");
    // Every name a recording may get during the next few seconds is taken already.
    const std::time_t now = std::time(nullptr);
    std::vector<std::string> taken;
    for (std::time_t t = now; t <= now + 60; t += legacy ? 1 : 60) {
      const std::string stamp = legacy ? MakeCTimeStampNameAt(t) : MakeTimeStampNameAt(t);
      taken.push_back(Paths.recordingsFolder + "Capture_Frame_" + stamp + ".01");
      testing::WriteFileText(taken.back(), "older recording");
    }
    AscbdRecorder recorder(kFramesPerMinute);
    ASSERT_EQ(recorder.Start(), RecordingStart::Started);
    recorder.Stop();
    const std::string name = FileName();
    EXPECT_EQ(name.substr(name.size() - 5), "_2.01") << name;
    EXPECT_EQ(RunControl.RecordingBaseName.Load(), name.substr(0, name.size() - 3));
    for (const std::string& path : taken) EXPECT_EQ(testing::ReadFileText(path), "older recording") << path;
  }
}

// Writes fail once the file would pass the size limit of the process (SIGXFSZ ignored, so the write
// itself reports it), as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  rlimit saved_{};
};

TEST_F(RecordingTest, AFailedWriteStopsTheRecordingOnceAndKeepsEverythingWrittenBeforeIt) {
  AscbdRecorder recorder(kFramesPerMinute);
  {
    FileSizeLimit limit(0x401000 + 5 * kRecord + 100);
    ASSERT_EQ(recorder.Start(), RecordingStart::Started);
    for (std::uint32_t n = 1; n <= 5; ++n) ASSERT_EQ(Append(recorder, Record(n)), AppendOutcome::Written);
    EXPECT_EQ(Append(recorder, Record(6)), AppendOutcome::Failed);
    EXPECT_EQ(Append(recorder, Record(7)), AppendOutcome::NotRecording);
  }
  EXPECT_FALSE(RunControl.RecordingActive);
  EXPECT_FALSE(RunControl.RecordingFileOpen);
  recorder.Stop();

  const auto shown = dialogs_.Messages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "Corvexanth ASCB");
  EXPECT_EQ(shown[0].icon, DialogIcon::Error);
  EXPECT_NE(shown[0].text.find(FileName()), std::string::npos) << shown[0].text;
  const std::string log = testing::RunLogText();
  const std::size_t line = log.find("Recording stopped: cannot write");
  ASSERT_NE(line, std::string::npos);
  EXPECT_EQ(log.find("Recording stopped", line + 1), std::string::npos);

  const Bytes file = testing::ReadFileBytes(FileName());
  ASSERT_EQ(file.size(), 0x401000u + 5 * kRecord + 100);
  for (std::uint32_t n = 1; n <= 5; ++n) {
    const Bytes record = Record(n);
    EXPECT_TRUE(std::equal(record.begin(), record.end(), file.begin() + 0x401000 + (n - 1) * kRecord)) << n;
  }
}

TEST_F(RecordingTest, AppendWritesABatchAt256KiBOrWhenItsOldestRecordIs50msOldInPlaceOrCopiedInOrder) {
  AscbdRecorder recorder(kAscbdFramesPerMinute);
  ASSERT_EQ(recorder.Start(), RecordingStart::Started);
  std::vector<Bytes> records;
  for (std::uint32_t n = 1; n <= 12; ++n) records.push_back(Record(n));
  // Ten records fill 250,880 bytes of the batch; the eleventh does not fit and has the ten written.
  for (std::size_t r = 0; r < 11; ++r) {
    SCOPED_TRACE(r);
    const std::span<const std::uint8_t> bytes(records[r]);
    const bool inPlace = r % 2 == 1;
    const RecordParts parts = inPlace ? RecordParts{{bytes.first(512), bytes.subspan(512)}} : RecordParts{{bytes, {}}};
    ASSERT_EQ(recorder.Append(parts, inPlace ? RecordWrite::InPlace : RecordWrite::Batched), AppendOutcome::Written);
    EXPECT_EQ(recorder.TakeWrittenRecords(), r < 10 ? 0u : 10u);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  ASSERT_EQ(recorder.Append(RecordParts{{records[11], {}}}, RecordWrite::InPlace), AppendOutcome::Written);
  EXPECT_EQ(recorder.TakeWrittenRecords(), 2u) << "the eleventh was 50 ms old";
  recorder.Stop();

  const Bytes file = testing::ReadFileBytes(FileName());
  ASSERT_EQ(file.size(), 0x401000u + records.size() * kRecord);
  for (std::size_t r = 0; r < records.size(); ++r) {
    EXPECT_TRUE(std::equal(records[r].begin(), records[r].end(), file.begin() + 0x401000 + r * kRecord)) << r;
  }
}

TEST_F(RecordingTest, ABatchThatMeetsAFullDiskCountsAndKeepsOnlyItsWholeRecords) {
  AscbdRecorder recorder(kFramesPerMinute);
  {
    FileSizeLimit limit(0x401000 + 3 * kRecord + 100);
    ASSERT_EQ(recorder.Start(), RecordingStart::Started);
    for (std::uint32_t n = 1; n <= 5; ++n) {
      const Bytes record = Record(n);
      const RecordParts parts{{std::span<const std::uint8_t>(record), {}}};
      ASSERT_EQ(recorder.Append(parts, RecordWrite::Batched), AppendOutcome::Written);
    }
    EXPECT_EQ(recorder.TakeWrittenRecords(), 0u);
    recorder.Flush();
  }
  EXPECT_EQ(recorder.TakeWrittenRecords(), 3u);
  EXPECT_FALSE(RunControl.RecordingActive);
  EXPECT_EQ(dialogs_.Messages().size(), 1u);
  EXPECT_EQ(testing::ReadFileBytes(FileName()).size(), 0x401000u + 3 * kRecord + 100);
}

TEST_F(RecordingTest, ARecordingWhoseHeaderCannotBeWrittenIsRefusedAndReported) {
  AscbdRecorder recorder(kFramesPerMinute);
  {
    FileSizeLimit limit(0x1000);
    EXPECT_EQ(recorder.Start(), RecordingStart::WriteFailed);
  }
  EXPECT_FALSE(RunControl.RecordingActive);
  EXPECT_FALSE(RunControl.RecordingFileOpen);
  EXPECT_EQ(dialogs_.Messages().size(), 1u);
  EXPECT_EQ(testing::RunLogText().find("Status Error Log ARMED"), std::string::npos);
}

TEST_F(RecordingTest, StopAndStartNeverMeetAFrameBeingWritten) {
  AscbdRecorder recorder(kFramesPerMinute);
  std::atomic<bool> done{false};
  std::atomic<int> failures{0};
  std::thread reader([&] {
    const Bytes record = Record(1);
    while (!done) {
      if (Append(recorder, record) == AppendOutcome::Failed) ++failures;
    }
  });
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(recorder.Start(), RecordingStart::Started);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    recorder.Stop();
    recorder.Stop();
  }
  done = true;
  reader.join();
  EXPECT_EQ(failures, 0);
  EXPECT_TRUE(dialogs_.Messages().empty());
}

TEST_F(RecordingTest, TheTimeLeftIsMeasuredInTheRecordingsFolderAndKeptWhenItCannotBe) {
  const struct {
    const char* path;
    std::string folder;
  } cases[] = {{"", Paths.recordingsFolder}, {"Rec.01", "."}, {"/a.b/c/Rec.01", "/a.b/c"}, {"/Rec.01", "/"}};
  for (const auto& c : cases) {
    SetFixedText(LastSettings.RecordingBasePath, c.path);
    EXPECT_EQ(RecordingFolder(), c.folder) << c.path;
  }
  SetFixedText(LastSettings.RecordingBasePath, folder_ + "/Rec.01");
  RunControl.RecordTimeLeftSeconds = 0;
  EXPECT_TRUE(ComputeAscbdRecordTimeLeft());
  EXPECT_GT(RunControl.RecordTimeLeftSeconds, 0u);
  SetFixedText(LastSettings.RecordingBasePath, folder_ + "/missing/Rec.01");
  RunControl.RecordTimeLeftSeconds = 1234;
  EXPECT_FALSE(ComputeAscbdRecordTimeLeft());
  EXPECT_EQ(RunControl.RecordTimeLeftSeconds, 1234u);
}

TEST_F(RecordingTest, TheTimeLeftCountsRecordsAsLongAsThoseOfTheStreamReceived) {
  SetFixedText(LastSettings.RecordingBasePath, folder_ + "/Rec.01");
  const struct {
    std::uint32_t lastRecordBytes;
    std::uint64_t countedBytes;
  } cases[] = {{0, 0x6200}, {0x6200, 0x6200}, {0x8200, 0x8200}, {0x6000, 0x6000}};
  for (const auto& c : cases) {
    AscbdLive.LastRecordBytes = c.lastRecordBytes;
    struct statvfs volume {};
    ASSERT_EQ(::statvfs(folder_.c_str(), &volume), 0);
    const double expected = double(volume.f_bavail) * double(volume.f_frsize) / double(80 * c.countedBytes);
    ASSERT_TRUE(ComputeAscbdRecordTimeLeft());
    // Other programs may write meanwhile: the free space moves a little, not by a third.
    EXPECT_NEAR(double(RunControl.RecordTimeLeftSeconds), expected, expected * 0.01 + 1) << c.lastRecordBytes;
  }
  AscbdLive.Reset();
}

}  // namespace
}  // namespace cvx
