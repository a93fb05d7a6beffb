/*
 * Runs the recorder end to end: numbered frames are handed to an AscbdRecorder, its writer puts
 * them into files in a temporary folder, and the bytes read back show which frames arrived, in
 * what order and whether they are whole. Settings go in, and counts and file names come out,
 * through process-wide state such as LastSettings, RunControl and AscbdLive, so the fixture resets
 * that state before each test. Where timing matters, a gate stalls the writer, so that the ring
 * fills or a close stays pending at a known point. Stop returns before the ring is written out, so
 * a test that stops a recording waits for the close before it reads the file.
 */
#include "engine/recording/Recording.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "engine/FolderTree.h"
#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/TimeStamps.h"
#include "engine/reception/ASCBABCThread.h"
#include "engine/reception/ASCBDReader.h"
#include "platform/ByteRecord.h"
#include "tests/engine/PddFixture.h"
#include "tests/engine/ReceptionFixture.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"
#include "tests/support/TestUiDispatcher.h"

namespace cvx {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// The file limit of these tests: one "minute" of 8 frames.
constexpr std::uint32_t kFramesPerMinute = 8;
// The length of each eASCB record made here, 25,088 bytes. The ring sizes below rest on it: 31
// pages are 126,976 bytes, which is five records and 1,536 bytes over, and 1 MiB takes 41 whole
// records. Another length moves the counts those tests expect.
constexpr std::size_t kRecord = 0x6200;

// Gives each test its own folder, a dispatcher that stands for the user-interface thread and
// dialogs that keep their messages instead of showing them. Gates and recorders belong to the
// tests themselves; a gate is declared before the recorder whose writer calls it, so that it is
// destroyed after it.
class RecordingTest : public ::testing::Test {
 protected:
  // The state reset here is global to the process, so a value left by an earlier test would
  // otherwise show up in the counts and flags checked by the next one.
  RecordingTest() {
    ResetRunControlState();
    AscbdLive.Reset();
    AbcLive.Reset();
    PddReceive = PddReceiveState{};
    LastSettings = DefaultLastSettings();
    // One minute, together with the 8 frames a minute that the tests pass to the recorder, brings
    // the file limit within reach of a few hundred appends at most.
    LastSettings.FileLimitMinutes = 1;
    // The folder name has a dot of its own on purpose: taking the extension off the settings path
    // must turn ".../flight.2/Rec.01" into ".../flight.2/Rec" and leave the folder alone.
    folder_ = base_.Root() + "/flight.2";
    fs::create_directories(folder_);
    SetFixedText(LastSettings.RecordingBasePath, folder_ + "/Rec.01");
  }
  // Resets once more, so that a test outside this fixture does not start with the flags and names
  // of the last recording.
  ~RecordingTest() override { ResetRunControlState(); }

  // Hands the record over as the first of two parts and leaves the second empty, so the bytes in
  // the file must equal this one buffer.
  static AppendOutcome Append(AscbdRecorder& recorder, const Bytes& record) {
    return recorder.Append(RecordParts{{record, {}}});
  }
  // Still names the last file after the recording has closed, which is how the tests find the file
  // to read back.
  static std::string FileName() { return RunControl.RecordingFileName.Load(); }
  // The boxes the writer handed to this thread, once there are as many.
  std::vector<testing::ShownMessage> Shown(std::size_t count) {
    // Running the dispatcher while waiting is what lets the boxes arrive, as they are handed to
    // this very thread. The check is an EXPECT because an ASSERT cannot be used in a function that
    // returns a value; after a timeout the caller gets the messages there are and its own size
    // check fails.
    EXPECT_TRUE(ui_.RunUntil([&] { return dialogs_.Messages().size() >= count; }, 30s));
    return dialogs_.Messages();
  }

  testing::TempBaseFolder base_;
  testing::TestUiDispatcher ui_;
  testing::ScriptedDialogs dialogs_;
  std::string folder_;
};

// A record whose bytes say which frame it is, each of them.
Bytes Record(std::uint32_t number) {
  Bytes record(kRecord);
  // Bytes change every 8 positions and from one frame to the next: for frame 1, bytes 8 to 15 are
  // 14 and bytes 16 to 23 are 15. A record shifted by 8 bytes or mixed from two neighbouring
  // frames therefore does not compare equal.
  for (std::size_t i = 0; i < kRecord; ++i) record[i] = static_cast<std::uint8_t>(number * 13 + i / 8);
  // The pattern alone repeats after 256 frames, as it is cut to a byte; the full number in the
  // first four bytes keeps later frames apart.
  std::memcpy(record.data(), &number, 4);
  std::memcpy(record.data() + 32, "eASCB   ", 8);
  return record;
}

// The caller sees to it that four bytes remain from the offset on; nothing is checked here. The
// copy avoids reading through a pointer that may not be aligned for a 32-bit number.
std::uint32_t NumberAt(const Bytes& file, std::size_t offset) {
  std::uint32_t number = 0;
  std::memcpy(&number, file.data() + offset, 4);
  return number;
}

// The frame numbers of the records of a file from the offset on; a record that is not what its number
// says counts as 0.
std::vector<std::uint32_t> Numbers(const std::string& path, std::size_t from) {
  const Bytes file = testing::ReadFileBytes(path);
  std::vector<std::uint32_t> numbers;
  // An incomplete record at the end is left out of the result. Tests that care about one check the
  // file's size as well.
  for (std::size_t at = from; at + kRecord <= file.size(); at += kRecord) {
    const std::uint32_t number = NumberAt(file, at);
    // The number read from the file is used to rebuild the whole record, so a record is compared
    // with what it claims to be, not with what the test expects at that place. Frames are numbered
    // from 1, which leaves 0 free to mean a damaged record.
    const Bytes want = Record(number);
    numbers.push_back(std::equal(want.begin(), want.end(), file.begin() + static_cast<std::ptrdiff_t>(at)) ? number : 0);
  }
  return numbers;
}

// Both ends are included, and a first number above the last gives an empty run.
std::vector<std::uint32_t> FrameRun(std::uint32_t first, std::uint32_t last) {
  std::vector<std::uint32_t> numbers;
  for (std::uint32_t n = first; n <= last; ++n) numbers.push_back(n);
  return numbers;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  // The search goes on one character after each hit, so overlapping hits would count separately.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// Holds the writer before its next write until let go, as a disk that stalls.
class WriterGate {
 public:
  // Affects the next arrival only; a write that has already passed the gate runs on. A test that
  // needs the writer to be standing here waits for the arrival too.
  void Hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void LetGo() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    changed_.notify_all();
  }
  // Lets this many more writes through while held.
  void LetThrough(int writes) {
    {
      std::lock_guard lock(mutex_);
      // Passes add up and are used one for each write while the gate is held. With the writer
      // already waiting at arrival 1, two passes let two writes go, and arrival 3 waits again.
      passes_ += writes;
    }
    changed_.notify_all();
  }
  // On the writer, before each write.
  void Pass() {
    std::unique_lock lock(mutex_);
    // Counted and announced before the wait, so that WaitArrivals can see a writer that is now
    // stuck. Arrival number n also means that the n - 1 writes before it are over.
    ++arrivals_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !held_ || passes_ > 0; });
    // An open gate uses up no passes; they are spent only by writes let through a held one.
    if (held_) --passes_;
  }
  int Arrivals() {
    std::lock_guard lock(mutex_);
    return arrivals_;
  }
  // Until the writer has come to the gate this many times in all.
  bool WaitArrivals(int count) {
    std::unique_lock lock(mutex_);
    // The time limit turns a writer that never comes into a failed check instead of a test that
    // hangs.
    return changed_.wait_for(lock, 30s, [&] { return arrivals_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  int passes_ = 0;
  int arrivals_ = 0;
};

// Checks the layout of a file byte by byte: a header of 4096 bytes, a registry image of 4 MiB,
// then the records. Header and image make 0x1000 + 0x400000 = 0x401000 bytes, the offset at which
// the other tests begin to look for records.
TEST_F(RecordingTest, ANewRecordingHoldsItsHeaderTheDecodersRegistryAndThenItsFrames) {
  testing::BuiltRegistry built(testing::ReceptionJob(100, 1));
  ASSERT_TRUE(built.Built());
  ASSERT_EQ(built.Load(), 0);
  AscbdRecorder recorder({kFramesPerMinute});
  // Taken before the start, so that the time in the file, which has whole seconds, can be
  // bracketed by the clock before and after.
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
  // Header and image count as recorded as soon as Start returns, before any frame has been
  // appended.
  EXPECT_EQ(RunControl.RecordedByteCount, 0x401000u);
  EXPECT_NE(testing::RunLogText().find(" Status Error Log ARMED"), std::string::npos);

  for (std::uint32_t n = 1; n <= 3; ++n) EXPECT_EQ(Append(recorder, Record(n)), AppendOutcome::Queued);
  recorder.Stop();
  // The byte and frame counts below are final only after this wait, because Stop leaves the writer
  // to finish the ring.
  recorder.WaitClosed();
  EXPECT_EQ(RunControl.RecordedByteCount, 0x401000u + 3 * kRecord);
  EXPECT_EQ(AscbdLive.RecordedFrames, 3u);
  EXPECT_FALSE(RunControl.RecordingActive);
  EXPECT_FALSE(RunControl.RecordingFileOpen);
  EXPECT_EQ(Append(recorder, Record(4)), AppendOutcome::NotRecording);

  const Bytes file = testing::ReadFileBytes(name);
  ASSERT_EQ(file.size(), 0x401000u + 3 * kRecord);
  std::uint32_t start = 0;
  std::memcpy(&start, file.data(), 4);
  EXPECT_GE(static_cast<std::time_t>(start), before);
  EXPECT_LE(static_cast<std::time_t>(start), std::time(nullptr));
  // The header holds the start time in its first four bytes and zeros up to 4096; with a 4 MiB
  // image no size marker is set.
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
  AscbdRecorder recorder({kFramesPerMinute});
  ASSERT_EQ(recorder.Start(), RecordingStart::Started);
  EXPECT_EQ(RunControl.RecordedByteCount, 0x501000u);
  EXPECT_TRUE(Playback.RecordedRegistryIs5Mb);
  recorder.Stop();
  recorder.WaitClosed();
  const Bytes file = testing::ReadFileBytes(FileName());
  ASSERT_EQ(file.size(), 0x501000u);
  // Nine bytes are compared, so the zero that ends the marker has to be in the header as well.
  EXPECT_EQ(std::memcmp(file.data() + 8, "ESCPE5MB", 9), 0);
}

// One way of going on at the file limit. Circular writes over the same file, legacy moves to the
// next numbered segment, and with neither set a whole new recording starts. The name becomes part
// of the test's name.
struct LimitCase {
  const char* name;
  bool circular, legacy;
};

class RecordingLimitTest : public RecordingTest, public ::testing::WithParamInterface<LimitCase> {};

// The records the first file takes: its limit counts its header.
std::uint32_t FirstFileFrames() {
  const std::uint64_t limit = RecordingLimitBytes(1, kFramesPerMinute, kRecord, true);
  // Rounds up, because the frame that reaches the limit still goes into the file. Where 167,424
  // bytes are left for records, that is 6.67 records and the file takes 7.
  return static_cast<std::uint32_t>((limit - 0x401000 + kRecord - 1) / kRecord);
}

// Disk space a closed file holds past its end, beyond the block its last byte lies in.
std::uint64_t SpacePastEnd(const std::string& path) {
  struct stat file {};
  // A file that cannot be examined counts as holding the largest possible number of bytes, so the
  // caller's upper bound fails instead of passing unnoticed.
  if (::stat(path.c_str(), &file) != 0) return ~std::uint64_t{0};
  const std::uint64_t used = std::uint64_t(file.st_blocks) * 512;
  // Rounds the size up to whole blocks of 4096. A file of 5000 bytes ends at 8192; if 24 units of
  // 512 bytes are in use, that is 12,288 bytes, and 4096 of them lie past the end.
  const std::uint64_t end = (std::uint64_t(file.st_size) + 4095) & ~std::uint64_t{4095};
  return used > end ? used - end : 0;
}

// Appends ten frames more than the first file takes, in each of the three modes, and looks for
// every one of them afterwards. The first file has the same full size in all modes; only where the
// last ten went differs.
TEST_P(RecordingLimitTest, TheFrameThatReachesTheFileLimitEndsTheFileAndTheNextGoesOnWithNothingDropped) {
  LastSettings.CircularRecording = GetParam().circular;
  LastSettings.LegacyZebExtensionMode = GetParam().legacy;
  AscbdRecorder recorder({kFramesPerMinute});
  ASSERT_EQ(recorder.Start(), RecordingStart::Started);
  const std::string first = FileName();
  const std::uint32_t frames = FirstFileFrames();
  const std::uint32_t total = frames + 10;
  for (std::uint32_t n = 1; n <= total; ++n) ASSERT_EQ(Append(recorder, Record(n)), AppendOutcome::Queued) << n;
  recorder.Stop();
  recorder.WaitClosed();
  EXPECT_EQ(AscbdLive.RecordedFrames, total);
  EXPECT_TRUE(dialogs_.Messages().empty());
  const std::uint64_t full = 0x401000 + std::uint64_t{frames} * kRecord;
  EXPECT_EQ(fs::file_size(first), full);  // never past the limit
  // What was claimed ahead of the writes is given back with each file (a little for the file system's
  // own bookkeeping aside).
  for (const auto& entry : fs::directory_iterator(folder_)) {
    EXPECT_LT(SpacePastEnd(entry.path().string()), 256u << 10) << entry.path();
  }

  if (GetParam().circular) {
    // The ten newest over the oldest.
    std::vector<std::uint32_t> want = FrameRun(frames + 1, total);
    // The ten new frames replaced records 1 to 10 in place, so the file reads from the newest run
    // straight into what is left of the old one. This needs a first file of more than ten records.
    const std::vector<std::uint32_t> kept = FrameRun(11, frames);
    want.insert(want.end(), kept.begin(), kept.end());
    EXPECT_EQ(Numbers(first, 0x401000), want);
    EXPECT_EQ(FileName(), first);
    return;
  }
  EXPECT_EQ(Numbers(first, 0x401000), FrameRun(1, frames));
  if (GetParam().legacy) {
    // Later segments count no header: 8 x 0x6200 - 0x8200 bytes, reached by their 7th record; they hold
    // records from their first byte.
    const std::string base = RunControl.RecordingBaseName.Load();
    // Of the ten frames beyond the first file, seven fill the second segment and three are left
    // for the third. Reading starts at offset 0, as these segments have neither header nor
    // registry image.
    EXPECT_EQ(Numbers(base + ".02", 0), FrameRun(frames + 1, frames + 7));
    EXPECT_EQ(Numbers(base + ".03", 0), FrameRun(frames + 8, total));
    EXPECT_EQ(FileName(), base + ".03");
    EXPECT_EQ(RunControl.RecordingSegment, 3);
    return;
  }
  // A new recording, stamped and with its own header and registry image, within the same minute.
  const std::string second = FileName();
  // Both recordings can get the same stamp, as they start so close together, yet the names have to
  // differ or the second would replace the first.
  EXPECT_NE(second, first);
  EXPECT_EQ(RunControl.RecordingBaseName.Load() + ".01", second);
  EXPECT_EQ(Numbers(second, 0x401000), FrameRun(frames + 1, total));
  EXPECT_EQ(testing::ReadFileBytes(second).size(), 0x401000 + 10 * kRecord);
  // Each new recording arms the log again, so the line appears once for each of the two files.
  EXPECT_EQ(Count(testing::RunLogText(), "Status Error Log ARMED"), 2u);
}

// The files in the way are made only after the start, when the base name with its stamp is known,
// and before the limit is reached. One frame beyond the first file is enough to make the recorder
// look for a segment name.
TEST_F(RecordingTest, ALegacySegmentWhoseNumberIsTakenGoesOnInTheNextFreeNumber) {
  LastSettings.LegacyZebExtensionMode = 1;
  AscbdRecorder recorder({kFramesPerMinute});
  ASSERT_EQ(recorder.Start(), RecordingStart::Started);
  const std::string base = RunControl.RecordingBaseName.Load();
  for (const char* taken : {".02", ".03"}) testing::WriteFileBytes(base + taken, "other", 5);
  const std::uint32_t frames = FirstFileFrames();
  for (std::uint32_t n = 1; n <= frames + 1; ++n) ASSERT_EQ(Append(recorder, Record(n)), AppendOutcome::Queued);
  recorder.Stop();
  recorder.WaitClosed();
  EXPECT_EQ(FileName(), base + ".04");
  // The segment number follows the name actually used, so it jumps from 1 to 4 and does not count
  // the files written.
  EXPECT_EQ(RunControl.RecordingSegment, 4);
  EXPECT_EQ(testing::ReadFileText(base + ".02"), "other");
  EXPECT_EQ(testing::ReadFileText(base + ".03"), "other");
  EXPECT_EQ(Numbers(base + ".04", 0), std::vector<std::uint32_t>{frames + 1});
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

// Copies the header out of the file's bytes; the record must lie wholly within the file, which the
// callers make sure of beforehand.
AbcRecordHeader AbcHeaderAt(const Bytes& file, std::size_t record) {
  AbcRecordHeader header{};
  std::memcpy(&header, file.data() + record * kAbcRecordBytes, sizeof header);
  return header;
}

TEST_F(RecordingTest, AnAbcRecordingHoldsOnlyFrameRecordsNumberedAcrossBothBuses) {
  // A value left from before, to show that the start sets the counter back to 0.
  RunControl.AbcRecordCounter = 99;
  AscbdRecorder recorder({kFramesPerMinute});
  const std::time_t before = std::time(nullptr);
  ASSERT_EQ(recorder.StartAbc(), RecordingStart::Started);
  EXPECT_EQ(RunControl.AbcRecordCounter, 0u);
  EXPECT_EQ(RunControl.RecordedByteCount, 0u);
  EXPECT_TRUE(RunControl.StatusErrorLogArmed);
  const std::string name = FileName();
  EXPECT_EQ(name.rfind(folder_ + "/Rec_", 0), 0u) << name;
  EXPECT_EQ(name.substr(name.size() - 3), ".01");

  EXPECT_EQ(recorder.AppendAbcFrame(0, AbcFrameNumbered(1), 0x3), AppendOutcome::Queued);
  EXPECT_EQ(recorder.AppendAbcFrame(1, AbcFrameNumbered(2), 0x3), AppendOutcome::Queued);
  EXPECT_EQ(recorder.AppendAbcFrame(1, AbcFrameNumbered(3), 0xC), AppendOutcome::Queued);
  // An ASCB-D record has no place in it.
  EXPECT_EQ(Append(recorder, Record(4)), AppendOutcome::NotRecording);
  recorder.Stop();
  recorder.WaitClosed();
  EXPECT_EQ(RunControl.AbcRecordCounter, 3u);
  EXPECT_EQ(RunControl.RecordedByteCount, 3 * kAbcRecordBytes);
  EXPECT_EQ(AbcLive.RecordedFrames, 3u);

  const Bytes file = testing::ReadFileBytes(name);
  ASSERT_EQ(file.size(), 3 * kAbcRecordBytes);
  // The last argument of AppendAbcFrame ends up in the top four bits and the bus in the lowest:
  // 0x3 on bus 1 gives 0x3 << 28 | 1 = 0x30000001, and 0xC on bus 1 gives 0xC0000001.
  const std::uint32_t words[] = {0x30000000, 0x30000001, 0xC0000001};
  for (std::size_t r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    const AbcRecordHeader header = AbcHeaderAt(file, r);
    EXPECT_EQ(header.SourceWord, words[r]);
    EXPECT_GE(static_cast<std::time_t>(header.WriteTime), before);
    EXPECT_LE(static_cast<std::time_t>(header.WriteTime), std::time(nullptr));
    // The counter runs on from bus 0 to bus 1, so it equals the record's place in the file.
    EXPECT_EQ(header.RecordCounter, r);
    EXPECT_EQ(header.FrameLength, 2048u);
    const auto* frame = file.data() + r * kAbcRecordBytes + sizeof header;
    EXPECT_TRUE(std::all_of(frame, frame + kAbcFrameBytes, [&](std::uint8_t b) { return b == r + 1; }));
  }
}

class AbcRecordingLimitTest : public RecordingTest, public ::testing::WithParamInterface<LimitCase> {};

// The record numbers and frames of an A/B/C file, in order.
std::vector<std::pair<std::uint32_t, int>> AbcRecords(const std::string& path) {
  const Bytes file = testing::ReadFileBytes(path);
  std::vector<std::pair<std::uint32_t, int>> records;
  // Only records that are there in full are read. Each gives its counter and the first byte of its
  // frame, which is enough as AbcFrameNumbered fills the frame with one value.
  for (std::size_t r = 0; (r + 1) * kAbcRecordBytes <= file.size(); ++r) {
    records.emplace_back(AbcHeaderAt(file, r).RecordCounter, file[r * kAbcRecordBytes + sizeof(AbcRecordHeader)]);
  }
  return records;
}

// With "minutes" of 8 records the limit is 7 records, in every segment.
TEST_P(AbcRecordingLimitTest, AtTheFileLimitTheRecordingRewindsToItsStartMovesToTheNextSegmentOrStartsANewOne) {
  LastSettings.CircularRecording = GetParam().circular;
  LastSettings.LegacyZebExtensionMode = GetParam().legacy;
  AscbdRecorder recorder({kFramesPerMinute});
  ASSERT_EQ(recorder.StartAbc(), RecordingStart::Started);
  const std::string first = FileName();
  // Nine frames are two more than a segment takes. Frame n has counter n - 1 as long as the
  // numbering is not started again, so each pair shows both where a frame went and whether its
  // number ran on.
  for (std::uint8_t n = 1; n <= 9; ++n) {
    ASSERT_EQ(recorder.AppendAbcFrame(n % 2, AbcFrameNumbered(n), 0), AppendOutcome::Queued) << int{n};
  }
  recorder.Stop();
  recorder.WaitClosed();
  using Records = std::vector<std::pair<std::uint32_t, int>>;
  const Records firstSeven = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}};
  if (GetParam().circular) {
    // Over the oldest records, numbered on.
    EXPECT_EQ(AbcRecords(first), (Records{{7, 8}, {8, 9}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}}));
    // The byte count starts again with the rewind: it covers the two records written since,
    // although the file still holds seven.
    EXPECT_EQ(RunControl.RecordedByteCount, 2 * kAbcRecordBytes);
    return;
  }
  EXPECT_EQ(AbcRecords(first), firstSeven);
  EXPECT_NE(FileName(), first);
  if (GetParam().legacy) {
    EXPECT_EQ(FileName(), RunControl.RecordingBaseName.Load() + ".02");
    // A further segment belongs to the same recording, so its records continue with 7 and 8.
    EXPECT_EQ(AbcRecords(FileName()), (Records{{7, 8}, {8, 9}}));
    return;
  }
  // A new recording numbers its records from 0.
  EXPECT_EQ(AbcRecords(FileName()), (Records{{0, 8}, {1, 9}}));
  EXPECT_EQ(RunControl.AbcRecordCounter, 2u);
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
    // Legacy stamps are taken for each second and the others for each minute, hence the two steps.
    // Names for a whole minute ahead are occupied, so the start meets a taken one even if the
    // clock moves on in between.
    for (std::time_t t = now; t <= now + 60; t += legacy ? 1 : 60) {
      const std::string stamp = legacy ? MakeCTimeStampNameAt(t) : MakeTimeStampNameAt(t);
      taken.push_back(Paths.recordingsFolder + "Capture_Frame_" + stamp + ".01");
      testing::WriteFileText(taken.back(), "older recording");
    }
    AscbdRecorder recorder({kFramesPerMinute});
    ASSERT_EQ(recorder.Start(), RecordingStart::Started);
    recorder.Stop();
    recorder.WaitClosed();
    const std::string name = FileName();
    EXPECT_EQ(name.substr(name.size() - 5), "_2.01") << name;
    // The counter is part of the base name, so later segments of the recording would carry it too.
    EXPECT_EQ(RunControl.RecordingBaseName.Load(), name.substr(0, name.size() - 3));
    for (const std::string& path : taken) EXPECT_EQ(testing::ReadFileText(path), "older recording") << path;
  }
}

using testing::FileSizeLimit;

// A size limit on files makes the write fail in the middle of the sixth record. The gate holds the
// writer until all seven frames are queued, so that the failure meets frames still waiting behind
// it.
TEST_F(RecordingTest, AFailedWriteStopsTheRecordingOnceKeepsEverythingWrittenBeforeItAndEndsInAWholeRecord) {
  WriterGate gate;
  gate.Hold();
  AscbdRecorder recorder({kFramesPerMinute, kRecordingRingBytes, [&] { gate.Pass(); }});
  {
    // Leaves room for the header, the image, five whole records and 100 bytes of the sixth. The
    // limit stays in force until the recorder has closed the file.
    FileSizeLimit limit(0x401000 + 5 * kRecord + 100);
    ASSERT_EQ(recorder.Start(), RecordingStart::Started);
    for (std::uint32_t n = 1; n <= 7; ++n) ASSERT_EQ(Append(recorder, Record(n)), AppendOutcome::Queued);
    gate.LetGo();
    // The failure happens on the writer, later than the appends, so the end of the recording has
    // to be awaited before the next append can be refused.
    ASSERT_TRUE(ui_.RunUntil([] { return !RunControl.RecordingActive; }, 30s));
    EXPECT_EQ(Append(recorder, Record(8)), AppendOutcome::NotRecording);
    recorder.Stop();
    recorder.WaitClosed();
  }
  EXPECT_FALSE(RunControl.RecordingFileOpen);
  // Only whole records count as recorded.
  EXPECT_EQ(AscbdLive.RecordedFrames, 5u);

  const auto shown = Shown(1);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "Corvexanth ASCB");
  EXPECT_EQ(shown[0].icon, DialogIcon::Error);
  EXPECT_NE(shown[0].text.find("Recording stopped: cannot write " + FileName()), std::string::npos) << shown[0].text;
  const std::string log = testing::RunLogText();
  // Neither the second refused append nor the Stop that follows may report the failure again.
  EXPECT_EQ(Count(log, "Recording stopped"), 1u);
  EXPECT_EQ(Count(log, "Recording stopped: cannot write"), 1u);

  // The part of the sixth record that fitted is cut off again.
  const Bytes file = testing::ReadFileBytes(FileName());
  ASSERT_EQ(file.size(), 0x401000u + 5 * kRecord);
  EXPECT_EQ(Numbers(FileName(), 0x401000), FrameRun(1, 5));
}

// Follows a close from Stop to the last byte. While the gate is held the close is pending and its
// progress can be asked for; once it opens, the writer empties the ring, closes the file and the
// telling arrives.
TEST_F(RecordingTest, StopReturnsWithTheDiskStalledAndTheWriterThenWritesOutTheRingAndNamesTheClosedFile) {
  WriterGate gate;
  gate.Hold();
  AscbdRecorder recorder({kFramesPerMinute, kRecordingRingBytes, [&] { gate.Pass(); }});
  // A plain int is enough here: with a dispatcher in place the telling runs on this thread, inside
  // RunUntil.
  int told = 0;
  recorder.OnClosed([&] { ++told; });
  ASSERT_EQ(recorder.Start(), RecordingStart::Started);
  for (std::uint32_t n = 1; n <= 30; ++n) ASSERT_EQ(Append(recorder, Record(n)), AppendOutcome::Queued);
  recorder.Stop();
  EXPECT_FALSE(RunControl.RecordingActive);
  EXPECT_EQ(Append(recorder, Record(31)), AppendOutcome::NotRecording);
  ASSERT_TRUE(recorder.Closing());
  const std::optional<ClosingRecording> closing = recorder.ClosingProgress();
  ASSERT_TRUE(closing);
  EXPECT_EQ(closing->fileName, FileName());
  // A lower bound only: the 30 records, 752,640 bytes, must all still be waiting while the writer
  // stands at the gate.
  EXPECT_GE(closing->bytesToWrite, 30 * kRecord);
  EXPECT_EQ(ClosingRecordingText(*closing), "Closing " + FileName() + ": 1 MB to write");
  EXPECT_FALSE(recorder.LastClosed());
  EXPECT_EQ(AscbdLive.RecordedFrames, 0u);

  gate.LetGo();
  ASSERT_TRUE(ui_.RunUntil([&] { return told == 1; }, 30s));
  EXPECT_FALSE(recorder.Closing());
  EXPECT_FALSE(recorder.ClosingProgress());
  EXPECT_EQ(AscbdLive.RecordedFrames, 30u);
  EXPECT_EQ(Numbers(FileName(), 0x401000), FrameRun(1, 30));
  EXPECT_FALSE(RunControl.RecordingFileOpen);
  const std::optional<ClosedFile> closed = recorder.LastClosed();
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->name, FileName());
  EXPECT_EQ(closed->bytes, 0x401000u + 30 * kRecord);
  EXPECT_EQ(closed->frames, 30u);
  // The file has 4,198,400 + 752,640 = 4,951,040 bytes, and the text gives whole megabytes without
  // rounding up.
  EXPECT_EQ(ClosedRecordingText(*closed), "Recording closed: " + FileName() + " (4 MB, 30 frames)");
  EXPECT_EQ(Count(testing::RunLogText(), ClosedRecordingText(*closed)), 1u);
  // The next recording names no closed file.
  ASSERT_EQ(recorder.Start(), RecordingStart::Started);
  EXPECT_FALSE(recorder.LastClosed());
  recorder.Stop();
  ASSERT_TRUE(recorder.WaitClosed(30s));
}

TEST_F(RecordingTest, AWaitForTheCloseEndsOnlyOnceTheWriterHasToldOfItWhereNoUserInterfaceThreadTakesTheTelling) {
  // With no user-interface thread the writer tells of its end on its own thread; a caller that has
  // waited for the close tears down what that telling uses.
  SetAppDispatcher(nullptr);
  AscbdRecorder recorder({kFramesPerMinute, kRecordingRingBytes, {}});
  std::atomic<bool> toldWhole{false};
  recorder.OnClosed([&] {
    // The pause keeps the telling under way long enough for a wait that ended too early to return
    // first and find the flag still unset.
    std::this_thread::sleep_for(200ms);
    toldWhole = true;
  });
  ASSERT_EQ(recorder.Start(), RecordingStart::Started);
  ASSERT_EQ(Append(recorder, Record(1)), AppendOutcome::Queued);
  recorder.Stop();
  ASSERT_TRUE(recorder.WaitClosed(30s));
  EXPECT_TRUE(toldWhole);
  EXPECT_FALSE(recorder.Closing());
  // Gives the fixture's dispatcher back before the test ends.
  SetAppDispatcher(&ui_);
}

// A burst is one report for all frames lost until the ring has drained below half, even if a few
// frames got in between. Two refused frames with some accepted ones between them must therefore
// make a single log line that counts 2.
TEST_F(RecordingTest, ABurstOfDropsEndsOnlyOnceTheRingHasDrainedBelowHalf) {
  WriterGate gate;
  gate.Hold();
  // About 330 eASCB records; each write takes at most 1 MiB (41) of them off the ring.
  AscbdRecorder recorder({kAscbdFramesPerMinute, 8 << 20, [&] { gate.Pass(); }});
  ASSERT_EQ(recorder.Start(), RecordingStart::Started);
  std::uint32_t n = 0;
  std::uint32_t queued = 0;
  // Appends until the ring refuses one.
  const auto fill = [&] {
    // The append that ends the loop is the one that was dropped, so each call of fill loses
    // exactly one frame and uses up its number.
    std::uint32_t taken = 0;
    while (Append(recorder, Record(++n)) == AppendOutcome::Queued) ++taken;
    queued += taken;
    return taken;
  };
  EXPECT_GT(fill(), 300u);
  // The disk takes two writes and stalls again: the second write, which took a full batch, leaves the
  // ring above half full, and it takes some frames more.
  gate.LetThrough(2);
  // The third arrival means that two writes are over. They took at most 82 of some 334 records off
  // the ring, so about 250 remain, well above half, and the burst is still open.
  ASSERT_TRUE(gate.WaitArrivals(3));
  EXPECT_GE(fill(), 1u);
  gate.LetGo();
  // Wait until the ring is empty, so that the burst has ended before the next frame is taken.
  ASSERT_TRUE(ui_.RunUntil([&] { return AscbdLive.RecordedFrames == queued; }, 30s));
  ASSERT_EQ(Append(recorder, Record(++n)), AppendOutcome::Queued);
  recorder.Stop();
  ASSERT_TRUE(recorder.WaitClosed(30s));

  EXPECT_EQ(RunControl.RecordingDroppedFrames, 2u);
  const std::string log = testing::RunLogText();
  EXPECT_EQ(Count(log, "frames were not recorded"), 1u) << log;
  EXPECT_EQ(Count(log, "fell behind, 2 frames were not recorded in " + FileName()), 1u) << log;
}

// Loses one frame in the first file and then feeds the recorder until the limit starts the next
// one, whose count has to begin at 0 again.
TEST_F(RecordingTest, TheDroppedCountIsTheCurrentFilesAndStartsAgainWhenTheFileLimitStartsTheNextFile) {
  LastSettings.CircularRecording = false;
  LastSettings.LegacyZebExtensionMode = false;
  WriterGate gate;
  gate.Hold();
  // 31 pages of ring hold five eASCB records.
  AscbdRecorder recorder({kFramesPerMinute, 31 * 4096, [&] { gate.Pass(); }});
  ASSERT_EQ(recorder.Start(), RecordingStart::Started);
  const std::string first = FileName();
  std::uint32_t queued = 0;
  std::uint32_t n = 0;
  while (Append(recorder, Record(++n)) == AppendOutcome::Queued) ++queued;
  EXPECT_EQ(RunControl.RecordingDroppedFrames, 1u);
  gate.LetGo();
  ASSERT_TRUE(ui_.RunUntil([&] { return AscbdLive.RecordedFrames == queued; }, 30s));
  // Each frame is awaited before the next is appended, so the small ring cannot fill again and add
  // to the count. The bound on n ends the loop if the file never changes.
  while (FileName() == first && n <= FirstFileFrames() + 10) {
    ASSERT_EQ(Append(recorder, Record(++n)), AppendOutcome::Queued);
    ++queued;
    ASSERT_TRUE(ui_.RunUntil([&] { return AscbdLive.RecordedFrames == queued; }, 30s));
  }
  ASSERT_NE(FileName(), first);
  // The count is awaited and not checked at once, since the file's name may change a little before
  // it.
  EXPECT_TRUE(ui_.RunUntil([] { return RunControl.RecordingDroppedFrames == 0; }, 30s));
  recorder.Stop();
  ASSERT_TRUE(recorder.WaitClosed(30s));
}

// Makes two bursts apart from each other, the second one while the recording is being stopped, and
// checks the outcome of each append, the total and a log line for each burst.
TEST_F(RecordingTest, AFullRingDropsWholeFramesCountsThemAndLogsEachBurstOnce) {
  // 31 pages of ring hold five eASCB records.
  WriterGate gate;
  gate.Hold();
  AscbdRecorder recorder({kAscbdFramesPerMinute, 31 * 4096, [&] { gate.Pass(); }});
  ASSERT_EQ(recorder.Start(), RecordingStart::Started);
  const auto append = [&](std::uint32_t first, std::uint32_t last) {
    std::map<AppendOutcome, std::vector<std::uint32_t>> outcomes;
    for (std::uint32_t n = first; n <= last; ++n) outcomes[Append(recorder, Record(n))].push_back(n);
    return outcomes;
  };
  using Outcomes = std::map<AppendOutcome, std::vector<std::uint32_t>>;
  // The disk stalls at the first write.
  EXPECT_EQ(append(1, 9), (Outcomes{{AppendOutcome::Queued, FrameRun(1, 5)}, {AppendOutcome::Dropped, FrameRun(6, 9)}}));
  EXPECT_EQ(RunControl.RecordingDroppedFrames, 4u);
  gate.LetGo();
  // Draining the ring ends the first burst; without this wait the later losses could run together
  // with it into one report.
  ASSERT_TRUE(ui_.RunUntil([] { return AscbdLive.RecordedFrames == 5; }, 30s));
  EXPECT_EQ(append(10, 11), (Outcomes{{AppendOutcome::Queued, FrameRun(10, 11)}}));
  ASSERT_TRUE(ui_.RunUntil([] { return AscbdLive.RecordedFrames == 7; }, 30s));
  // It stalls again, and the recording stops while it does.
  const int arrivals = gate.Arrivals();
  gate.Hold();
  EXPECT_EQ(append(12, 12), (Outcomes{{AppendOutcome::Queued, {12}}}));
  ASSERT_TRUE(gate.WaitArrivals(arrivals + 1));
  // Frame 12 keeps its place in the ring while its write is held up, so only four of the five
  // places are free: 13 to 16 get in and 17 to 22 are lost.
  EXPECT_EQ(append(13, 22), (Outcomes{{AppendOutcome::Queued, FrameRun(13, 16)}, {AppendOutcome::Dropped, FrameRun(17, 22)}}));
  gate.LetGo();
  recorder.Stop();
  recorder.WaitClosed();

  // Four frames of the first burst and six of the second, as the count covers the whole file and
  // not the last burst.
  EXPECT_EQ(RunControl.RecordingDroppedFrames, 10u);
  std::vector<std::uint32_t> want = FrameRun(1, 5);
  for (std::uint32_t n = 10; n <= 16; ++n) want.push_back(n);
  EXPECT_EQ(Numbers(FileName(), 0x401000), want);
  const std::string log = testing::RunLogText();
  EXPECT_EQ(Count(log, "frames were not recorded"), 2u) << log;
  for (const char* burst : {"fell behind, 4 frames were not recorded in ", "fell behind, 6 frames were not recorded in "}) {
    EXPECT_EQ(Count(log, burst + FileName()), 1u) << burst;
  }
  // The next recording counts afresh.
  ASSERT_EQ(recorder.Start(), RecordingStart::Started);
  EXPECT_EQ(RunControl.RecordingDroppedFrames, 0u);
  recorder.Stop();
  recorder.WaitClosed();
}

TEST_F(RecordingTest, ARecordingWhoseHeaderCannotBeWrittenIsRefusedAndReported) {
  AscbdRecorder recorder({kFramesPerMinute});
  {
    // 4096 bytes are room for the header but not for the registry image behind it, so the start
    // itself fails partway through the file.
    FileSizeLimit limit(0x1000);
    EXPECT_EQ(recorder.Start(), RecordingStart::WriteFailed);
  }
  EXPECT_FALSE(RunControl.RecordingActive);
  EXPECT_FALSE(RunControl.RecordingFileOpen);
  EXPECT_TRUE(fs::is_empty(folder_)) << "no half-written first segment is left";
  EXPECT_EQ(Shown(1).size(), 1u);
  EXPECT_EQ(testing::RunLogText().find("Status Error Log ARMED"), std::string::npos);
}

// Each file of the folder holds its header and whole records, every one as it was handed over, in order.
void ExpectWholeRecordsInOrder(const std::string& folder, int leastFiles) {
  // Looks at each file by itself, as a directory is not listed in the order of writing. Gaps in
  // the numbers are accepted, because frames may be dropped or fall between two recordings;
  // damaged or misplaced ones are not. There may be more files than asked for, since the file
  // limit starts new ones.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string path = entry.path().string();
    SCOPED_TRACE(path);
    ++files;
    EXPECT_EQ((fs::file_size(path) - 0x401000) % kRecord, 0u);
    const std::vector<std::uint32_t> numbers = Numbers(path, 0x401000);
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), 0u), 0);
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
  }
  EXPECT_GE(files, leastFiles);
}

// A frame the reader received into the recording's room: committed, or passed over.
void Receive(AscbdRecorder& recorder, std::uint8_t* at, std::uint32_t number, bool recorded = true) {
  const Bytes record = Record(number);
  // The bytes must be in place before the commit, which hands them over for writing. The records
  // of a reservation are settled one by one, in the order in which they were given out.
  std::memcpy(at, record.data(), record.size());
  if (recorded) {
    recorder.CommitReceived({at, record.size()});
  } else {
    recorder.SkipReceived();
  }
}

// Ten recordings started and stopped, each next one while the last is still being closed, beside a reader
// that hands over frames numbered from 1 on with handOver until the end.
void StartAndStopBeside(AscbdRecorder& recorder, const std::function<void(std::uint32_t&)>& handOver) {
  // Tells the reader to stop; atomic because the two threads share it without a lock.
  std::atomic<bool> done{false};
  std::thread reader([&] {
    // Each call of handOver moves the number on itself, so a frame is never offered twice and the
    // numbers in a file can only rise.
    for (std::uint32_t n = 1; !done;) handOver(n);
  });
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(recorder.Start(), RecordingStart::Started);
    std::this_thread::sleep_for(2ms);
    recorder.Stop();
    // A second Stop with nothing recording has to be harmless.
    recorder.Stop();
  }
  done = true;
  // The reader ends before the wait for the close, so no frame is still being handed over when the
  // files are examined.
  reader.join();
  ASSERT_TRUE(recorder.WaitClosed(60s));
}

// The reader appends without knowing about the starts and stops, so some frames meet no recording
// and are refused. Each frame that is taken must still end up whole in one file.
TEST_F(RecordingTest, StopAndStartNeverMeetAFrameBeingHandedOver) {
  AscbdRecorder recorder({kFramesPerMinute, 1 << 20});
  StartAndStopBeside(recorder, [&](std::uint32_t& n) {
    Append(recorder, Record(n++));
    std::this_thread::sleep_for(100us);
  });
  EXPECT_TRUE(dialogs_.Messages().empty());
  ExpectWholeRecordsInOrder(folder_, 10);
}

// Mixes the two ways in: records filled in place in reserved room, and records copied by Append.
// Frame 2 is received and passed over and must leave no gap in the file, and frame 4, appended
// after the room was settled, must follow frame 3.
TEST_F(RecordingTest, FramesReceivedIntoTheRoomAreRecordedInTheirOrderAmongThoseAppendedAndThosePassedOverAreNot) {
  AscbdRecorder recorder({kFramesPerMinute});
  std::array<std::uint8_t*, 3> records{};
  EXPECT_EQ(recorder.Reserve(kRecord, records).count, 0u) << "no room while nothing records";
  ASSERT_EQ(recorder.Start(), RecordingStart::Started);
  const std::string first = FileName();
  const AscbdRecordRoom::Lease lease = recorder.Reserve(kRecord, records);
  ASSERT_EQ(lease.count, 3u);
  Receive(recorder, records[0], 1);
  Receive(recorder, records[1], 2, false);
  Receive(recorder, records[2], 3);
  ASSERT_EQ(Append(recorder, Record(4)), AppendOutcome::Queued);

  // A frame in the room of a recording stopped since goes to the one started after it.
  const AscbdRecordRoom::Lease stopped = recorder.Reserve(kRecord, records);
  ASSERT_EQ(stopped.count, 3u);
  Receive(recorder, records[0], 5);
  recorder.Stop();
  ASSERT_TRUE(recorder.WaitClosed(60s));
  ASSERT_EQ(recorder.Start(), RecordingStart::Started);
  // This room was reserved during the first recording, but the commit comes after the second has
  // started, and that is the one it goes to. The third reserved record is never settled, and frame
  // 7 still follows 6 directly.
  Receive(recorder, records[1], 6);
  ASSERT_EQ(Append(recorder, Record(7)), AppendOutcome::Queued);
  recorder.Stop();
  ASSERT_TRUE(recorder.WaitClosed(60s));
  EXPECT_EQ(Numbers(first, 0x401000), (std::vector<std::uint32_t>{1, 3, 4, 5}));
  EXPECT_EQ(Numbers(FileName(), 0x401000), (std::vector<std::uint32_t>{6, 7}));
  // Four frames of the first recording and two of the second: a new start does not set this count
  // back.
  EXPECT_EQ(AscbdLive.RecordedFrames, 6u);
}

TEST_F(RecordingTest, StopAndStartNeverMeetAFrameBeingReceivedIntoTheRoom) {
  AscbdRecorder recorder({kFramesPerMinute, 1 << 20});
  std::array<std::uint8_t*, 4> records{};
  StartAndStopBeside(recorder, [&](std::uint32_t& n) {
    const AscbdRecordRoom::Lease lease = recorder.Reserve(kRecord, records);
    // Without room, as between two recordings, the frame is offered by Append instead, so the loop
    // always moves on to the next number.
    if (lease.count == 0) Append(recorder, Record(n++));
    for (std::size_t k = 0; k < lease.count; ++k) {
      Receive(recorder, records[k], n++);
      std::this_thread::sleep_for(50us);
    }
  });
  EXPECT_TRUE(dialogs_.Messages().empty());
  ExpectWholeRecordsInOrder(folder_, 10);
}

// A child process records and is killed in the middle, so no Stop and no close take place. What it
// had written must be usable: whole frames in rising order, with at most a piece of one more at
// the end.
TEST_F(RecordingTest, ARecorderKilledWhileItWritesLeavesItsFramesWholeAndInOrder) {
  int names[2];
  ASSERT_EQ(::pipe(names), 0);
  constexpr std::uint32_t kFrames = 4000;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child records without pause until it is killed, and sends its file's name first.
    AscbdRecorder recorder;
    // _exit leaves at once, without the parent's exit handlers and test reports running a second
    // time in the child. The differing codes appear in the message of the check on the child's
    // status.
    if (recorder.Start() != RecordingStart::Started) ::_exit(2);
    const std::string name = FileName() + "\n";
    // The child changes its own copy of RunControl, which the parent cannot see, so the name has
    // to travel through the pipe.
    if (::write(names[1], name.data(), name.size()) != static_cast<ssize_t>(name.size())) ::_exit(3);
    for (std::uint32_t n = 1; n <= kFrames; ++n) {
      Append(recorder, Record(n));
      std::this_thread::sleep_for(50us);
    }
    for (;;) ::pause();
  }
  ::close(names[1]);
  std::string name;
  // Reads up to the line end, or to the end of the pipe if the child is gone. For that the parent
  // had to close its own writing end first, or the read would never end.
  for (char c = 0; ::read(names[0], &c, 1) == 1 && c != '\n';) name += c;
  ::close(names[0]);
  // Killed as soon as 200 frames are in its file, while it goes on writing.
  const bool grew = ui_.RunUntil(
      [&] {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(name, error);
        // Waits for 4,198,400 + 200 x 25,088 = 9,216,000 bytes. Errors count as not yet grown.
        return !error && size >= 0x401000 + 200 * kRecord;
      },
      60s);
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child that left by _exit after a failure is told apart here from one that was really killed.
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  ASSERT_TRUE(grew) << name;

  const Bytes file = testing::ReadFileBytes(name);
  const std::vector<std::uint32_t> numbers = Numbers(name, 0x401000);
  ASSERT_GE(numbers.size(), 200u);
  EXPECT_EQ(std::count(numbers.begin(), numbers.end(), 0u), 0) << "every whole record is the frame it says";
  // No neighbour may be equal or smaller, so the numbers rise strictly. Gaps are allowed, as the
  // ring may have dropped frames.
  EXPECT_TRUE(std::adjacent_find(numbers.begin(), numbers.end(), std::greater_equal<>()) == numbers.end());
  // A write the kill cut leaves the beginning of the next frame only.
  const std::size_t cut = (file.size() - 0x401000) % kRecord;
  // With fewer than four bytes the number of the cut frame cannot be read, and there is nothing to
  // compare.
  if (cut >= 4) {
    const std::size_t at = file.size() - cut;
    const Bytes next = Record(NumberAt(file, at));
    EXPECT_TRUE(std::equal(file.begin() + static_cast<std::ptrdiff_t>(at), file.end(), next.begin()));
    EXPECT_GT(NumberAt(file, at), numbers.back());
  }
}

// The folder is taken from the settings path: a bare file name means the current folder, a file in
// the root gives "/", and a dot in a folder's name is not mistaken for an extension. A folder that
// does not exist makes the calculation fail and must leave the earlier value, here 1234,
// untouched.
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

// At 80 records a second, 1 GiB of free space lasts about 535 seconds with records of 0x6200 bytes
// and about 403 with 0x8200. Before any record has been received, a length of 0 counts as 0x6200.
TEST_F(RecordingTest, TheTimeLeftCountsRecordsAsLongAsThoseOfTheStreamReceived) {
  SetFixedText(LastSettings.RecordingBasePath, folder_ + "/Rec.01");
  const struct {
    std::uint32_t lastRecordBytes;
    std::uint64_t countedBytes;
  } cases[] = {{0, 0x6200}, {0x6200, 0x6200}, {0x8200, 0x8200}, {0x6000, 0x6000}};
  for (const auto& c : cases) {
    AscbdLive.LastRecordBytes = c.lastRecordBytes;
    struct statvfs volume {};
    // Asked anew for each case, right before the calculation, so that both see nearly the same
    // free space.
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
