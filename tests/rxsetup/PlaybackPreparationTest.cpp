// The playback preparation on recordings of every layout written by the independent writer: the first
// IRIG time, the one-second arithmetic of BCD times, the position table strict and interpolated over
// segment sets, and the seek to a typed start time with Go.
#include "rxsetup/PlaybackPreparation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/ascbd/AscbdFormat.h"
#include "engine/recording/PlaybackFile.h"
#include "platform/ByteRecord.h"
#include "tests/rxsetup/DemoWorkspace.h"
#include "tests/rxsetup/FakeMainForm.h"
#include "tests/rxsetup/RecordingSets.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx::testing {
namespace {

namespace fs = std::filesystem;

// 4 MiB plus 4096 bytes: where the first record of a first segment starts in the default layout.
constexpr std::uint64_t kHeader4Mb = 0x401000;
// One second of recording in the default layout: 80 records of 0x6200 bytes, 2,007,040 bytes in
// all. Neighbouring table entries of a segment lie this far apart.
constexpr std::uint64_t kSecond = 80 * 0x6200;

// A packed time from its BCD fields, written as hexadecimal literals (0x123 for day 123).
constexpr std::uint64_t Irig(std::uint64_t day, std::uint64_t hours, std::uint64_t minutes, std::uint64_t seconds,
                             std::uint64_t sub = 0) {
  // The largest unit is highest, so comparing two values as integers compares the times.
  // 123:14:05:59 becomes 0x0123140559000000; the low 24 bits are the fraction, in six BCD digits.
  return day << 48 | hours << 40 | minutes << 32 | seconds << 24 | sub;
}

// The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
std::uint64_t TimeOf(const PlaybackPositionEntry& entry) { return std::uint64_t{entry.IrigHigh} << 32 | entry.IrigLow; }

// The settings, the position table, the open recording and the run state are globals, so the
// fixture sets them before each test and clears what a test leaves open or filled. A test writes a
// set with Write, has Build open and index it, then compares Entries or seeks.
class PlaybackPreparationTest : public ::testing::Test {
 protected:
  PlaybackPreparationTest() {
    ResetRunControlState();
    LastSettings = DefaultLastSettings();
    LastSettings.AcquisitionMode = kModeAscbDPlayback;
    LastSettings.UseRecordedRegistry = 0;
    LastSettings.LegacyZebExtensionMode = 0;
    PlaybackPositions.Clear();
    // A dotted folder: only the file name's own extension names a segment.
    folder_ = base_.Root() + "/flight.d/";
    fs::create_directories(folder_);
  }
  // The recording is closed here, before base_, a member destroyed after this body, gives up the
  // folder the file lies in.
  ~PlaybackPreparationTest() override {
    PlaybackFileHandle.Close();
    PlaybackPositions.Clear();
    ResetRunControlState();
  }

  // The set of the job's keys under the folder; the path of its first segment.
  std::string Write(const std::string& base, const std::string& keys, int firstSegment = 1) {
    // keys is a run of JSON members without braces. When it is empty the comma is left out too,
    // because a trailing one would be invalid JSON. firstSegment goes into both the job and the
    // returned path, so the two must stay in step: 2 gives a name ending in ".02".
    const std::string job = "{\"base\": \"" + folder_ + base + "\", \"first_segment\": " +
                            std::to_string(firstSegment) + (keys.empty() ? "" : ", ") + keys + "}";
    EXPECT_TRUE(WriteRecordingSet(job, folder_ + base + ".json"));
    return SegmentPath(folder_ + base, static_cast<std::uint32_t>(firstSegment));
  }

  // The recording opened as Config OK opens it, then its table built.
  void Build(const std::string& path, bool strict) {
    // Strictness has to be set before the table is built: the builder is not given it as an
    // argument and takes it from the settings.
    LastSettings.StrictParse = strict ? 1 : 0;
    SetFixedText(LastSettings.PlaybackFilePath, path);
    ASSERT_EQ(OpenRecordingForPlayback(path), 0);
    ASSERT_EQ(BuildPlaybackPositionTable(path, main_), 0);
    EXPECT_EQ(main_.trackBarMaximum, static_cast<int>(PlaybackPositions.TrackBarMaximum()));
    EXPECT_EQ(main_.view.trackBar, 0);
  }

  // Copies the table out in order of track bar position, so that an index into the result is also
  // a position.
  std::vector<PlaybackPositionEntry> Entries() const {
    std::vector<PlaybackPositionEntry> entries;
    for (std::uint32_t p = 0; p < PlaybackPositions.Count(); ++p) entries.push_back(*PlaybackPositions.Find(p));
    return entries;
  }

  std::vector<std::string> Shown() const { return ShownTexts(dialogs_); }

  TempBaseFolder base_;
  ScriptedDialogs dialogs_;
  FakeMainForm main_;
  std::string folder_;
};

TEST_F(PlaybackPreparationTest, TheFirstIrigTimeIsReadInEachLayoutAndChangesNoPlaybackState) {
  const std::string start = R"("irig": {"start": "123:14:05:59.250000"})";
  const std::uint64_t time = Irig(0x123, 0x14, 0x05, 0x59, 0x250000);
  const std::string live = Write("live", start);
  // The same bytes under a name without a number, so the refusal expected below can come from the
  // name alone.
  fs::copy_file(live, folder_ + "live.rec");
  // Two failures are kept apart. kNoIrigTime means a record was found and its layout recognised,
  // but its time is invalid: day 0, or 871, which is 0x367 and so BCD day 367. kIrigUnreadable
  // goes with an unknown layout, for the unnumbered copy and for the missing file.
  const struct {
    std::string path;
    std::uint64_t time;
    FirstRecordLayout layout;
  } cases[] = {
      {live, time, FirstRecordLayout::AfterFileHeader},
      {Write("max5", R"("layout": "max", "header": "5mb", )" + start), time, FirstRecordLayout::AfterFileHeader},
      {Write("untagged", R"("layout": "untagged", )" + start), time, FirstRecordLayout::AfterFileHeader},
      {Write("adapter", R"("layout": "max-prefixed", )" + start), time, FirstRecordLayout::Prefixed},
      {Write("plain", R"("header": "none", )" + start), time, FirstRecordLayout::Unprefixed},
      {Write("later", R"("layout": "untagged", "header": "none", )" + start, 2), time, FirstRecordLayout::Untagged},
      {Write("day0", R"("header": "none", "raw_irig": [{"frame": 0, "words": [0, 0, 0, 0]}])"), kNoIrigTime,
       FirstRecordLayout::Unprefixed},
      {Write("day367", R"("header": "none", "raw_irig": [{"frame": 0, "words": [0, 0, 0, 871]}])"), kNoIrigTime,
       FirstRecordLayout::Unprefixed},
      {folder_ + "live.rec", kIrigUnreadable, FirstRecordLayout::Unknown},
      {folder_ + "missing.01", kIrigUnreadable, FirstRecordLayout::Unknown},
  };
  // Both flags are raised beforehand, so a call that reset either one would show in the checks
  // after the loop.
  Playback.PlaybackRecordsPrefixed = true;
  Playback.PlaybackShortRecords = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const FirstIrigTime first = ExtractFirstIrigTime(c.path);
    EXPECT_EQ(first.time, c.time);
    EXPECT_EQ(first.layout, c.layout);
  }
  // A reader playing another file keeps the layout its own open found.
  EXPECT_TRUE(Playback.PlaybackRecordsPrefixed);
  EXPECT_TRUE(Playback.PlaybackShortRecords);
  // The fraction .250000 is dropped from the text, and both failure values fall back to the start
  // of day 1.
  EXPECT_EQ(IrigStartText(time), "123:14:05:59");
  EXPECT_EQ(IrigStartText(kNoIrigTime), "001:00:00:00");
  EXPECT_EQ(IrigStartText(kIrigUnreadable), "001:00:00:00");
}

TEST(IrigSeconds, ASecondLaterCarriesInBcdAndTheYearEndsAfterDay365Or366) {
  // Fields carry in decimal digits: 0x09 goes to 0x10 and not to 0x0A, day 0x099 to 0x100, and the
  // fraction stays as it was. A packed time holds no year, so day 365 wraps to day 1 just as 366
  // does, and counting on from 365 never gives 366.
  const struct {
    std::uint64_t from, to;
  } steps[] = {
      {Irig(0x123, 0x14, 0x05, 0x59, 0x123456), Irig(0x123, 0x14, 0x06, 0x00, 0x123456)},
      {Irig(0x001, 0x00, 0x00, 0x09), Irig(0x001, 0x00, 0x00, 0x10)},
      {Irig(0x099, 0x23, 0x59, 0x59), Irig(0x100, 0x00, 0x00, 0x00)},
      {Irig(0x109, 0x09, 0x59, 0x59), Irig(0x109, 0x10, 0x00, 0x00)},
      {Irig(0x365, 0x23, 0x59, 0x59), Irig(0x001, 0x00, 0x00, 0x00)},
      {Irig(0x366, 0x23, 0x59, 0x59), Irig(0x001, 0x00, 0x00, 0x00)},
  };
  for (const auto& step : steps) EXPECT_EQ(NextIrigSecond(step.from), step.to) << std::hex << step.from;
}

TEST(IrigSeconds, AStartTimeIsFourBcdFieldsOfATime) {
  // Spaces around the text are accepted here, and a field may have one digit. A day of four digits
  // is refused, and so is "0A1", whose A is a hexadecimal digit but not a BCD one.
  const struct {
    const char* text;
    std::optional<std::uint64_t> time;
  } cases[] = {
      {"123:14:05:59", Irig(0x123, 0x14, 0x05, 0x59)},
      {" 1:2:3:4 ", Irig(0x001, 0x02, 0x03, 0x04)},
      {"366:23:59:59", Irig(0x366, 0x23, 0x59, 0x59)},
      {"12:30", std::nullopt},
      {"001:25:00:00", std::nullopt},
      {"000:00:00:00", std::nullopt},
      {"367:00:00:00", std::nullopt},
      {"0A1:00:00:00", std::nullopt},
      {"001:00:60:00", std::nullopt},
      {"001:00:00:00:00", std::nullopt},
      {"1001:00:00:00", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParsePlaybackStartTime(c.text), c.time) << c.text;
  // Each nibble must be a decimal digit, in the fraction as well: 0x7F fails in the seconds, and
  // the single A fails in the last digit of the fraction.
  EXPECT_FALSE(IsValidIrigTime(Irig(0x123, 0x14, 0x05, 0x7F)));
  EXPECT_FALSE(IsValidIrigTime(Irig(0x123, 0x14, 0x05, 0x59, 0x00000A)));
}

TEST_F(PlaybackPreparationTest, StrictEntriesShowAnIrigJumpThatInterpolatedOnesCountPast) {
  // 800 frames at 80 a second give ten entries, and the jump at frame 400 falls exactly on entry
  // 5.
  const std::string path =
      Write("jump", R"("segments": [800], "irig": {"start": "123:14:05:59", "jumps": [{"frame": 400, "time": "123:15:00:00"}]})");
  for (const bool strict : {true, false}) {
    SCOPED_TRACE(strict);
    Build(path, strict);
    const std::vector<PlaybackPositionEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 10u);
    for (std::uint32_t p = 0; p < entries.size(); ++p) {
      // Offsets and frame numbers are the same in both modes. Entry 5 starts at 4,198,400 + 5 *
      // 2,007,040 = 14,233,600 and holds frame 1400.
      EXPECT_EQ(entries[p].FileOffset, kHeader4Mb + p * kSecond);
      EXPECT_EQ(entries[p].Segment, 1u);
      EXPECT_EQ(entries[p].FrameNumber, 1000 + 80 * p);
    }
    EXPECT_EQ(TimeOf(entries[4]), Irig(0x123, 0x14, 0x06, 0x03));
    // Strict mode reads the time in the entry's own record and so sees the jump. Otherwise the
    // time is counted from the segment's first: 14:05:59 plus five seconds.
    EXPECT_EQ(TimeOf(entries[5]), strict ? Irig(0x123, 0x15, 0x00, 0x00) : Irig(0x123, 0x14, 0x06, 0x04));
    EXPECT_EQ(main_.trackBarMaximum, 9);
  }
}

TEST_F(PlaybackPreparationTest, SegmentsAreIndexedOnlyInLegacyModeEachFromItsOwnFirstRecord) {
  // Segments of 160, 160 and 100 frames have two entries each, at their frames 0 and 80. That
  // makes six in legacy mode, and two when the first segment is indexed alone. The layouts differ
  // in where the first record starts and in the record size, the factor after 80.
  const struct {
    const char* name;
    const char* keys;
    std::uint64_t firstOffset;
    std::uint64_t second;
  } sets[] = {
      {"legacy", R"("segments": [160, 160, 100])", kHeader4Mb, kSecond},
      {"adapter", R"("layout": "eascb-prefixed", "segments": [160, 160, 100])", 0, 80 * 0x6222},
      {"headerless", R"("header": "none", "segments": [160, 160, 100])", 0, kSecond},
      {"max5", R"("layout": "max", "header": "5mb", "segments": [160, 160, 100])", 0x501000, 80 * 0x8200},
  };
  for (const auto& set : sets) {
    const std::string path = Write(set.name, std::string(set.keys) + R"(, "irig": {"start": "200:10:00:00"})");
    for (const bool legacy : {true, false}) {
      SCOPED_TRACE(std::string(set.name) + (legacy ? " legacy" : " single"));
      LastSettings.LegacyZebExtensionMode = legacy ? 1 : 0;
      Build(path, false);
      const std::vector<PlaybackPositionEntry> entries = Entries();
      ASSERT_EQ(entries.size(), legacy ? 6u : 2u);
      for (std::size_t p = 0; p < entries.size(); ++p) {
        const std::uint32_t segment = static_cast<std::uint32_t>(p / 2 + 1);
        EXPECT_EQ(entries[p].Segment, segment);
        // The offset of a file header counts in the first segment alone; later segments begin with
        // a record at 0. In the legacy set, entry 3 is the second of segment 2: offset 2,007,040,
        // frame 1000 + 160 + 80 = 1240, time 10:00:03.
        EXPECT_EQ(entries[p].FileOffset, (segment == 1 ? set.firstOffset : 0) + (p % 2) * set.second);
        EXPECT_EQ(entries[p].FrameNumber, 1000 + 160 * (segment - 1) + 80 * (p % 2));
        // Each segment's own first time: 2 s a segment, one more for its second entry.
        EXPECT_EQ(TimeOf(entries[p]), Irig(0x200, 0x10, 0x00, 2 * (segment - 1) + p % 2));
      }
    }
  }
}

// "X.1" opens as the first segment; the table, the seek and Go use that file itself, and the segments
// after it keep their ".02" names.
TEST_F(PlaybackPreparationTest, AFirstSegmentWithAOneDigitExtensionIsIndexedAndSoughtAsItself) {
  const std::string written = Write("short", R"("segments": [160, 160], "irig": {"start": "200:10:00:00"})");
  const std::string chosen = folder_ + "short.1";
  // Renamed and not copied, so "short.01" no longer exists, and a step that rebuilt the first
  // segment's name from its number would find no file.
  fs::rename(written, chosen);
  LastSettings.LegacyZebExtensionMode = 1;
  Build(chosen, false);
  const std::vector<PlaybackPositionEntry> entries = Entries();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[1].Segment, 1u);
  EXPECT_EQ(entries[2].Segment, 2u);
  const struct {
    const char* text;
    int position;
    std::string file;
  } seeks[] = {{"200:10:00:01", 1, chosen}, {"200:10:00:02", 2, folder_ + "short.02"}, {"200:10:00:00", 0, chosen}};
  // The seeks go from the first segment to the second and back, so the last one has to return to
  // the chosen name after another file was open.
  for (const auto& seek : seeks) {
    SCOPED_TRACE(seek.text);
    ASSERT_EQ(SeekPlaybackToIrig(seek.text, main_), 0);
    EXPECT_EQ(main_.view.trackBar, seek.position);
    EXPECT_EQ(Playback.PlaybackFileName.Load(), seek.file);
    EXPECT_EQ(PlaybackFileHandle.Position(), static_cast<std::int64_t>(entries[seek.position].FileOffset));
  }
  EXPECT_TRUE(Shown().empty());
}

TEST_F(PlaybackPreparationTest, OnlyWholeRecordsAreIndexed) {
  // 81 frames, the last cut short: its header is there, its record is not.
  const std::string path = Write("cut", R"("segments": [81], "cut": 1)");
  // Entry 1 would start at frame 80, the 81st and last. With that record cut short one entry is
  // left, while the complete set below has two.
  Build(path, true);
  EXPECT_EQ(PlaybackPositions.Count(), 1u);
  const std::string whole = Write("whole", R"("segments": [81])");
  Build(whole, true);
  EXPECT_EQ(PlaybackPositions.Count(), 2u);
}

TEST_F(PlaybackPreparationTest, AFirstTimeThatIsNoValidTimeGivesItsSegmentReadEntries) {
  // The raw words run from lowest to highest: 80 is 0x0050, the day; 2048 is 0x0800, hours and
  // minutes; 32512 is 0x7F00, whose upper byte puts 0x7F in the seconds.
  const std::string path = Write("unlocked", R"("segments": [240], "irig": {"start": "050:08:00:00"},
                                                "raw_irig": [{"frame": 0, "words": [0, 32512, 2048, 80]}])");
  Build(path, false);
  const std::vector<PlaybackPositionEntry> entries = Entries();
  ASSERT_EQ(entries.size(), 3u);
  // Counting on from seconds of 0x7F would give no usable times, so the entries are read from
  // their own records although strict mode is off. The invalid time itself stays in entry 0.
  EXPECT_EQ(TimeOf(entries[0]), Irig(0x050, 0x08, 0x00, 0x7F));
  EXPECT_EQ(TimeOf(entries[1]), Irig(0x050, 0x08, 0x00, 0x01));
  EXPECT_EQ(TimeOf(entries[2]), Irig(0x050, 0x08, 0x00, 0x02));
}

TEST_F(PlaybackPreparationTest, APathWithoutANumberedExtensionGivesNoTable) {
  const std::string path = Write("flight", "");
  Build(path, true);
  // A table of one entry exists first, so the count of 0 below shows that the failed build emptied
  // it and did not leave the old entries.
  ASSERT_EQ(PlaybackPositions.Count(), 1u);
  fs::copy_file(path, folder_ + "flight.rec");
  EXPECT_EQ(BuildPlaybackPositionTable(folder_ + "flight.rec", main_), -1);
  EXPECT_EQ(PlaybackPositions.Count(), 0u);
  EXPECT_EQ(main_.trackBarMaximum, 0);
}

TEST_F(PlaybackPreparationTest, AFullTableStopsIndexingWithOneRunLogLine) {
  // 131,100 seconds of frames, sparse: only the records an entry reads are written.
  const std::string path = Write("long", R"("header": "none", "segments": [10488000], "write": "seconds")");
  Build(path, true);
  // 10,488,000 frames at 80 a second would need 131,100 entries, 28 more than the table holds.
  EXPECT_EQ(PlaybackPositions.Count(), kPlaybackPositionCapacity);
  EXPECT_EQ(main_.trackBarMaximum, static_cast<int>(kPlaybackPositionCapacity - 1));
  const PlaybackPositionEntry last = *PlaybackPositions.Find(kPlaybackPositionCapacity - 1);
  // This entry lies about 263 GB into the file, so an offset kept in 32 bits would fail here.
  EXPECT_EQ(last.FileOffset, std::uint64_t{kPlaybackPositionCapacity - 1} * kSecond);
  const std::string log = RunLogText();
  const std::string line = "Playback position table full at 131072 entries";
  EXPECT_NE(log.find(line), std::string::npos) << log;
  // The first and the last occurrence are the same, so the line was logged once and not again for
  // each second left out.
  EXPECT_EQ(log.find(line), log.rfind(line));
}

TEST_F(PlaybackPreparationTest, TheSeekGoesToTheSmallestTimeNotBelowItsTargetAndReadsNothingBeforeIt) {
  const std::string path = Write("seek", R"("segments": [800], "irig": {"start": "123:14:05:59.500000"})");
  Build(path, true);
  // The entries lie on half seconds, from 14:05:59.5 to 14:06:08.5, and the targets on whole ones.
  // 14:06:00 therefore takes entry 1, at 14:06:00.5, and 14:06:09 lies above the last entry and is
  // refused. A target before the recording takes entry 0.
  const struct {
    const char* text;
    int position;  // -1: refused
    const char* message;
  } cases[] = {
      {"123:14:05:00", 0, nullptr},
      {"123:14:05:59", 0, nullptr},
      {"123:14:06:00", 1, nullptr},
      {"123:14:06:03", 4, nullptr},
      // The last second is reachable.
      {"123:14:06:08", 9, nullptr},
      {"123:14:06:09", -1, "Specified IRIG time exceeds end of recording."},
      {"12:30", -1, "Invalid Playback IRIG Start Time specified"},
      {"001:25:00:00", -1, "Invalid Playback IRIG Start Time specified"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // dialogs_ gathers messages over all the cases, so each case checks how far the count grew and
    // not its total.
    const std::size_t shown = dialogs_.Messages().size();
    main_.view.trackBar = 0;
    const int result = SeekPlaybackToIrig(c.text, main_);
    if (c.position < 0) {
      EXPECT_EQ(result, -1);
      ASSERT_EQ(dialogs_.Messages().size(), shown + 1);
      EXPECT_EQ(dialogs_.Messages().back().text, c.message);
      EXPECT_EQ(dialogs_.Messages().back().caption, "Corvexanth");
      continue;
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(dialogs_.Messages().size(), shown);
    EXPECT_EQ(main_.view.trackBar, c.position);
    // The position is kept both in the form and in the shared playback state, and a seek has to
    // move the two together.
    EXPECT_EQ(Playback.TrackBarPosition, static_cast<std::uint32_t>(c.position));
    // Go opened the segment at the entry's record and has read nothing of it.
    EXPECT_EQ(PlaybackFileHandle.Position(), static_cast<std::int64_t>(PlaybackPositions.Find(c.position)->FileOffset));
    EXPECT_EQ(PlaybackFileHandle.BytesRead(), 0u);
    EXPECT_TRUE(Playback.PlaybackOpen);
  }
}

TEST_F(PlaybackPreparationTest, InACircularRecordingTheSeekFindsTheTargetsSecondPastTheWrap) {
  // The newest frames come first in the file: the recording wrapped after five seconds.
  const std::string path = Write(
      "circular", R"("segments": [800], "irig": {"start": "123:14:10:00", "jumps": [{"frame": 400, "time": "123:14:05:00"}]})");
  // Strict mode is needed: interpolated times would count on past 14:10:04, and the part after the
  // wrap would not be in the table under its own times.
  Build(path, true);
  // Entries 0 to 4 hold 14:10:00 to 14:10:04, and 5 to 9 hold 14:05:00 to 14:05:04. Entry 0 is the
  // first one not below 14:05:02, but entry 7 has the smallest such time, so the search can
  // neither stop at the first match nor rely on sorted entries.
  ASSERT_EQ(SeekPlaybackToIrig("123:14:05:02", main_), 0);
  EXPECT_EQ(main_.view.trackBar, 7);
  ASSERT_EQ(SeekPlaybackToIrig("123:14:10:03", main_), 0);
  EXPECT_EQ(main_.view.trackBar, 3);
}

TEST_F(PlaybackPreparationTest, AnEmptyTableOrAFailedGoRefusesTheSeek) {
  const std::string path = Write("gone", R"("segments": [160])");
  // The fixture cleared the table and nothing is built yet, so no entry can match and the target
  // counts as past the end.
  EXPECT_EQ(SeekPlaybackToIrig("001:00:00:01", main_), -1);
  EXPECT_EQ(Shown().back(), "Specified IRIG time exceeds end of recording.");
  Build(path, true);
  // The table stays in memory, so the target is still found. The failure now comes from opening
  // the file, which has its own message and leaves no valid handle.
  fs::remove(path);
  EXPECT_EQ(SeekPlaybackToIrig("001:00:00:01", main_), -1);
  EXPECT_EQ(Shown().back(), "Error seeking to specified file position.");
  EXPECT_FALSE(PlaybackFileHandle.Valid());
}

TEST(PathDrive, APathsDriveIsMountedWhenItsFolderExists) {
  TempBaseFolder base;
  // What counts is the folder of the path: the test never creates "x.01", yet the first path
  // passes.
  EXPECT_TRUE(IsPathDriveMounted(base.Root() + "/x.01"));
  EXPECT_FALSE(IsPathDriveMounted(base.Root() + "/none/x.01"));
  EXPECT_FALSE(IsPathDriveMounted("C:\\CORVEXANTH\\RECORDINGS\\Recording.01"));
  EXPECT_FALSE(IsPathDriveMounted(""));
}

}  // namespace
}  // namespace cvx::testing
