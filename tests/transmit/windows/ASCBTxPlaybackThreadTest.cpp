// Transmit playback against the independent recording writer's sets: the layout each file set is opened
// with, the frames an adapter gets of it (compared with the writer's own reference) across its segments,
// the files refused, the IRIG seek, the busy bit that holds it back and a stop that sends no end notice.
#include "transmit/windows/ASCBTxPlaybackThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/RunControl.h"
#include "engine/adapter/AdapterTables.h"
#include "tests/support/TestUiDispatcher.h"
#include "tests/transmit/TxPlaybackFixture.h"
#include "transmit/windows/AscbTxConfigLogic.h"

namespace cvx {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;

constexpr int kAdapter = 1;
// The record area begins 0x1000 bytes past the 4 MiB mark, 0x400000 + 0x1000. The set written with
// the 5mb header is expected at 0x501000 instead, so the two header sizes can be told apart by the
// position alone.
constexpr std::uint64_t k4MbFirstRecord = 0x401000;

// Hands over a complete status record that is zero except for its TransmitFlags byte, not a change
// to one bit of the stored status. A test that needs another status field set has to build its own
// record.
void SetTransmitBusy(bool busy) {
  Bytes status(sizeof(AdapterStatusRecord), 0);
  status[offsetof(AdapterStatusRecord, TransmitFlags)] = busy ? kTransmitBusyFlag : 0;
  AdapterLink.StoreStatusDatagram(0x7F000000u | kAdapter, status);
}

class TxPlaybackThreadTest : public ::testing::Test {
 protected:
  // AdapterLink is shared by the whole process, so it is emptied first and the idle status stored
  // afterwards; in the other order the reset would discard that status.
  TxPlaybackThreadTest() {
    AdapterLink.Reset();
    SetTransmitBusy(false);
    std::filesystem::create_directories(folder_);
  }
  ~TxPlaybackThreadTest() override { AdapterLink.Reset(); }

  // A thread aimed at the receiver, counting its end notices.
  std::unique_ptr<ASCBTxPlaybackThread> Thread() {
    // The finish callback captures the fixture, so a thread made here must be gone before the
    // fixture is. The tests ensure this by holding it in a local variable.
    auto thread = std::make_unique<ASCBTxPlaybackThread>();
    thread->SetDestination("127.0.0.1", receiver_.Port(), kAdapter);
    thread->OnPlaybackFinished([this] { ++ends_; });
    return thread;
  }
  // Plays the set to its end; the frames the receiver got meanwhile.
  std::vector<Bytes> PlayToEnd(ASCBTxPlaybackThread& thread) {
    // Take() is used as a running total of the frames received since the fixture began, so the
    // count before the start marks where this playback's frames begin in the later result.
    const std::size_t before = receiver_.Take().size();
    thread.Start();
    // Needs ends_ to be 0 on entry, because the wait ends at exactly one notice; a caller that
    // plays several sets resets the counter before each.
    EXPECT_TRUE(dispatcher_.RunUntil([&] { return ends_ == 1; }, 20s)) << "no end notice";
    const std::uint32_t sent = thread.Counters().FramesSent;
    // The end notice can overtake datagrams still on their way through the socket. The sent
    // counter is read after the notice and tells how many more frames to wait for.
    EXPECT_TRUE(dispatcher_.RunUntil([&] { return receiver_.Take().size() >= before + sent; }, 10s));
    const std::vector<Bytes> all = receiver_.Take();
    return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
  }

  testing::TempBaseFolder base_;
  testing::TestUiDispatcher dispatcher_;
  testing::FrameReceiver receiver_;
  // A dotted folder: segment names come from the file name alone.
  std::string folder_ = base_.Root() + "/v1.2";
  int ends_ = 0;
};

// One file set with what opening and playing it must give. The entries of sent index the writer's
// full reference, so a frame that is not played leaves a gap in the numbers and does not shift the
// later ones.
struct LayoutCase {
  const char* name;
  const char* job;
  const char* opened;  // extension of the file opened
  std::uint32_t code;
  std::uint64_t firstRecord;
  std::size_t frameBytes;
  std::vector<std::size_t> sent;  // the reference frames sent, in order
  // Segments count from 1 as in the file extensions, and 0 means that no segment is touched.
  int removedSegment = 0;         // a segment deleted before the playback
  int cutSegment = 0;             // a segment whose last record is cut short
};

TEST_F(TxPlaybackThreadTest, EachLayoutIsSentAsTheAdapterTakesItThroughItsSegmentsAndEndsWithOneNotice) {
  // Opening at .02 skips the frames of segment 1: with segments 2, 3, 2 the first one sent is
  // frame 2, and its record is at offset 0 because the header space is in segment 1. A deleted
  // segment 3 ends the playback after frames 0 to 3, although segment 4 exists. A cut last record
  // in a segment of 3 loses frame 2, and playback goes on with frame 3 in the next segment.
  const LayoutCase cases[] = {
      {"Eascb", R"("segments": [3, 2, 2])", ".01", kTxLayoutEascb, k4MbFirstRecord, 0x6200, {0, 1, 2, 3, 4, 5, 6}},
      {"Eascb5Mb", R"("header": "5mb", "segments": [3])", ".01", kTxLayoutEascb, 0x501000, 0x6200, {0, 1, 2}},
      {"Max", R"("layout": "max", "segments": [2, 2])", ".01", kTxLayoutMax, k4MbFirstRecord, 0x8200, {0, 1, 2, 3}},
      {"Prefixed", R"("layout": "eascb-prefixed", "segments": [3, 1])", ".01", kTxLayoutPrefixedEascb, 0, 0x6200,
       {0, 1, 2, 3}},
      {"MaxPrefixed", R"("layout": "max-prefixed", "segments": [2, 1])", ".01", kTxLayoutPrefixedMax, 0, 0x8200,
       {0, 1, 2}},
      {"Untagged", R"("layout": "untagged", "segments": [3, 2])", ".01", kTxLayoutShort, k4MbFirstRecord, 0x6200,
       {0, 1, 2, 3, 4}},
      {"TaggedShort", R"("layout": "eascb-short", "segments": [3])", ".01", kTxLayoutShort, k4MbFirstRecord, 0x6200,
       {0, 1, 2}},
      {"Headerless", R"("header": "none", "segments": [3, 1])", ".01", kTxLayoutEascb, 0, 0x6200, {0, 1, 2, 3}},
      {"FromSecond", R"("segments": [2, 3, 2])", ".02", kTxLayoutEascb, 0, 0x6200, {2, 3, 4, 5, 6}},
      {"UntaggedSecond", R"("layout": "untagged", "segments": [2, 3])", ".02", kTxLayoutShort, 0, 0x6200, {2, 3, 4}},
      {"ThirdMissing", R"("segments": [2, 2, 2, 2])", ".01", kTxLayoutEascb, k4MbFirstRecord, 0x6200, {0, 1, 2, 3}, 3},
      {"CutRecord", R"("segments": [3, 2])", ".01", kTxLayoutEascb, k4MbFirstRecord, 0x6200, {0, 1, 3, 4}, 0, 1},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    ends_ = 0;
    ASSERT_TRUE(testing::WriteTxSet(folder_, c.name, c.job));
    const std::string base = folder_ + "/" + c.name;
    if (c.removedSegment != 0) std::filesystem::remove(SegmentPath(base, c.removedSegment));
    if (c.cutSegment != 0) {
      const std::string cut = SegmentPath(base, c.cutSegment);
      // Taking off 100 bytes leaves the last record incomplete while the ones before it stay
      // whole.
      std::filesystem::resize_file(cut, std::filesystem::file_size(cut) - 100);
    }
    std::unique_ptr<ASCBTxPlaybackThread> thread = Thread();
    ASSERT_EQ(thread->OpenFileSet(base + c.opened), 0);
    EXPECT_EQ(thread->Layout(), c.code);
    // Checked before the start: opening alone already leaves the position on the first record.
    EXPECT_EQ(thread->Position(), static_cast<std::int64_t>(c.firstRecord));
    const std::vector<Bytes> reference = testing::SentFrames(folder_, c.name, c.frameBytes);
    std::vector<Bytes> expected;
    for (const std::size_t k : c.sent) expected.push_back(reference.at(k));
    const std::vector<Bytes> got = PlayToEnd(*thread);
    // The numbers are compared first, so a lost or reordered frame shows up as a short list of
    // numbers. The byte comparison goes through EXPECT_TRUE, which keeps the content of frames of
    // 25,088 bytes (0x6200) or more out of the failure text.
    EXPECT_EQ(testing::FrameNumbers(got), testing::FrameNumbers(expected));
    EXPECT_TRUE(got == expected) << "the frames' bytes differ from the reference";
    // The dispatcher runs a little longer so that a second end notice, if one were queued, would
    // be counted before the check for exactly one.
    dispatcher_.RunFor(30ms);
    EXPECT_EQ(ends_, 1);
    EXPECT_EQ(thread->Counters().FramesSent, c.sent.size());
    EXPECT_EQ(thread->Counters().SendErrors, 0u);
  }
}

TEST_F(TxPlaybackThreadTest, FilesThatAreNoPlayableRecordingAreRefused) {
  // A fixed seed makes the noise identical in each run, so a refusal cannot depend on chance.
  std::mt19937 random(7);
  // At 0x500000 bytes the noise reaches 0xFF000 bytes beyond the 4 MiB header's first record
  // position, so Foreign.01 has data there to be examined and is not merely too short.
  Bytes noise(0x500000);
  for (std::uint8_t& byte : noise) byte = static_cast<std::uint8_t>(random());
  testing::WriteFileBytes(folder_ + "/Foreign.01", noise.data(), noise.size());
  testing::WriteFileBytes(folder_ + "/Foreign.02", noise.data(), 0x20000);
  testing::WriteFileBytes(folder_ + "/Short.01", noise.data(), 100);
  std::filesystem::create_directories(folder_ + "/Folder.01");
  ASSERT_TRUE(testing::WriteTxSet(folder_, "OneFrame", R"("segments": [1])"));
  ASSERT_TRUE(testing::WriteTxSet(folder_, "UntaggedHeaderless", R"("layout": "untagged", "header": "none")"));
  ASSERT_TRUE(testing::WriteTxSet(folder_, "UntaggedNotBcd",
                                  R"("layout": "untagged", "raw_irig": [{"frame": 1, "words": [0, 24832, 0, 1]}])"));
  // Frame 1 is stamped a day before frame 0, so time runs backwards between the first two records.
  ASSERT_TRUE(testing::WriteTxSet(folder_, "UntaggedBackwards",
                                  R"("layout": "untagged", "irig": {"start": "100:00:00:00",
                                      "jumps": [{"frame": 1, "time": "099:00:00:00"}]})"));
  ASSERT_TRUE(testing::WriteTxSet(folder_, "Eascb", ""));
  // Only their names refuse these.
  std::filesystem::copy_file(folder_ + "/Eascb.01", folder_ + "/Eascb.00");
  std::filesystem::copy_file(folder_ + "/Eascb.01", folder_ + "/Eascb.x1");
  for (const char* name : {"Foreign.01", "Foreign.02", "Short.01", "Folder.01", "Missing.01", "OneFrame.01",
                           "UntaggedHeaderless.01", "UntaggedNotBcd.01", "UntaggedBackwards.01", "Eascb", "Eascb.00",
                           "Eascb.x1"}) {
    // A new thread for each name keeps a refused open from affecting the next one. The first-time
    // lookup has to refuse the same names as the open.
    ASCBTxPlaybackThread thread;
    EXPECT_EQ(thread.OpenFileSet(folder_ + "/" + name), -1) << name;
    EXPECT_FALSE(FirstTxPlaybackIrig(folder_ + "/" + name)) << name;
  }
}

TEST_F(TxPlaybackThreadTest, TheSeekStandsAtTheLastFrameNotLaterThanTheStartTime) {
  // Segment 2 starts a minute later than segment 1 ends; 600 frames of 12.5 ms.
  ASSERT_TRUE(testing::WriteTxSet(folder_, "Seek", R"("nic": "zeros", "segments": [250, 250, 100],
      "irig": {"start": "123:14:05:59.000000", "jumps": [{"frame": 250, "time": "123:14:07:00"}]})"));
  ASSERT_TRUE(testing::WriteTxSet(folder_, "SeekPrefixed",
                                  R"("nic": "zeros", "layout": "eascb-prefixed", "segments": [150],
                                     "irig": {"start": "010:00:00:00"})"));
  struct SeekCase {
    const char* set;
    const char* start;
    std::int32_t segment;  // -1: refused
    std::uint64_t frame;   // inside the segment
  };
  // Segment 1 holds 250 frames, from 14:05:59 to 14:06:02.1125. The start 14:06:00 is 1 s in, 1000
  // / 12.5 = frame 80. 14:06:30 falls into the gap and stays on frame 249, the last before it.
  // 14:07:04 is 4 s after the jump, frame 320 from there, less the 250 of segment 2 = frame 70 of
  // segment 3. A time before the recording gives its first frame, and one after its last frame is
  // refused.
  const SeekCase cases[] = {
      {"Seek", "123:14:05:00", 1, 0},    {"Seek", "123:14:06:00", 1, 80},   {"Seek", "123:14:06:02", 1, 240},
      {"Seek", "123:14:06:30", 1, 249},  {"Seek", "123:14:07:02", 2, 160},  {"Seek", "123:14:07:03", 2, 240},
      {"Seek", "123:14:07:04", 3, 70},   {"Seek", "123:14:08:00", -1, 0},   {"SeekPrefixed", "010:00:00:01", 1, 80},
      {"SeekPrefixed", "010:00:00:02", -1, 0},
  };
  for (const SeekCase& c : cases) {
    SCOPED_TRACE(std::string(c.set) + " " + c.start);
    ASCBTxPlaybackThread thread;
    ASSERT_EQ(thread.OpenFileSet(folder_ + "/" + c.set + ".01"), 0);
    const std::optional<std::uint64_t> target = ParseTxIrigStart(c.start);
    ASSERT_TRUE(target);
    if (c.segment < 0) {
      EXPECT_EQ(thread.SeekIrigTime(*target), -1);
      continue;
    }
    ASSERT_EQ(thread.SeekIrigTime(*target), 0);
    EXPECT_EQ(thread.Segment(), c.segment);
    // Header space precedes the records in segment 1 of the Seek set; its later segments and the
    // prefixed set start at offset 0. The layout code doubles as the record size in bytes, so
    // frame times code is the offset within the records.
    const bool headed = c.segment == 1 && thread.Layout() == kTxLayoutEascb;
    EXPECT_EQ(thread.Position(), static_cast<std::int64_t>((headed ? k4MbFirstRecord : 0) + c.frame * thread.Layout()));
  }
}

TEST_F(TxPlaybackThreadTest, WhileTheAdapterIsBusyNothingIsReadOrSentThenTheFramesGoOnInOrder) {
  ASSERT_TRUE(testing::WriteTxSet(folder_, "Busy", R"("segments": [4])"));
  // Busy is set before the start, so the thread meets it at its first frame.
  SetTransmitBusy(true);
  std::unique_ptr<ASCBTxPlaybackThread> thread = Thread();
  ASSERT_EQ(thread->OpenFileSet(folder_ + "/Busy.01"), 0);
  thread->Start();
  // Several busy waits prove that the thread is running and checking again; without them the zero
  // counters below would also fit a thread that had not begun.
  EXPECT_TRUE(dispatcher_.RunUntil([&] { return thread->Counters().BusyWaits > 5u; }, 10s));
  EXPECT_EQ(thread->Counters().FramesRead, 0u);
  EXPECT_TRUE(receiver_.Take().empty());
  EXPECT_EQ(thread->Position(), static_cast<std::int64_t>(k4MbFirstRecord));
  SetTransmitBusy(false);
  ASSERT_TRUE(dispatcher_.RunUntil([&] { return ends_ == 1 && receiver_.Take().size() == 4; }, 10s));
  EXPECT_TRUE(receiver_.Take() == testing::SentFrames(folder_, "Busy", 0x6200));
}

TEST_F(TxPlaybackThreadTest, AStoppedPlaybackSendsNoEndNoticeAndTheSizeFlagOfTheReceiveSideStays) {
  ASSERT_TRUE(testing::WriteTxSet(folder_, "Long", R"("nic": "zeros", "segments": [400])"));
  ASSERT_TRUE(testing::WriteTxSet(folder_, "Big", R"("header": "5mb", "segments": [2])"));
  // The shared flag is set to the opposite of the opened file's header: true with the 4 MiB file,
  // false with the 5 MiB one. A position taken from the flag would therefore be wrong in both
  // rounds, and the flag must come out unchanged.
  for (const bool is5Mb : {true, false}) {
    // A circular live recording rewinds by this flag; the transmit side reads each file's own.
    Playback.RecordedRegistryIs5Mb = is5Mb;
    std::unique_ptr<ASCBTxPlaybackThread> thread = Thread();
    ASSERT_EQ(thread->OpenFileSet(folder_ + (is5Mb ? "/Long.01" : "/Big.01")), 0);
    EXPECT_EQ(thread->Position(), is5Mb ? 0x401000 : 0x501000);
    EXPECT_TRUE(FirstTxPlaybackIrig(folder_ + (is5Mb ? "/Long.01" : "/Big.01")));
    EXPECT_EQ(Playback.RecordedRegistryIs5Mb, is5Mb);
  }
  std::unique_ptr<ASCBTxPlaybackThread> thread = Thread();
  ASSERT_EQ(thread->OpenFileSet(folder_ + "/Long.01"), 0);
  thread->Start();
  ASSERT_TRUE(dispatcher_.RunUntil([&] { return receiver_.Take().size() >= 3; }, 5s));
  // Destroying the thread is what stops it here. Frames have already arrived, so the stop falls
  // into a running playback, and the dispatcher run that follows would deliver a notice left in
  // the queue.
  thread.reset();
  dispatcher_.RunFor(50ms);
  EXPECT_EQ(ends_, 0);
  EXPECT_NE(testing::RunLogText().find("ASCB-D transmit playback stopped: frames "), std::string::npos);
}

}  // namespace
}  // namespace cvx
