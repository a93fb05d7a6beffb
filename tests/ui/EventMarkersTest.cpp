// Event markers without a window: the dialog's and the remote command's file names, both line layouts byte
// for byte from IRIG words, the placeholder comments, and the refusals.
#include "ui/markers/EventMarkers.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/IrigTime.h"
#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "platform/ByteRecord.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx::testing {
namespace {

namespace fs = std::filesystem;

// The packed IRIG value of a time, as the readers keep it.
std::uint64_t Irig(int day, int hour, int minute, int second, int micros) {
  // IrigTimeToBcd fills the two words and returns 0 on success; the check catches a test time it
  // does not accept.
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  EXPECT_EQ(IrigTimeToBcd(day, hour, minute, second, micros, low, high), 0);
  return std::uint64_t{high} << 32 | low;
}

// DialogMarkerFile picks the path by mode: the recording's in live ASCB-D while recording, the
// file played in ASCB-D playback, otherwise the previous name. The extension of the picked path is
// replaced by ".mrk", or added if there is none.
TEST(EventMarkerFiles, TheDialogFollowsTheRecordingOrThePlaybackAndKeepsItsNameOtherwise) {
  // The dotted folder rows guard the extension cut: in "/data.v2/Flight" the last dot belongs to
  // the folder, so the name becomes "/data.v2/Flight.mrk" and not "/data.mrk". Rows that keep the
  // previous name also fill in other paths, so a wrong choice would show. An empty playback path
  // counts as no path and keeps the previous name as well.
  const struct {
    const char* name;
    std::int32_t mode;
    bool recording;
    const char* recordingPath;
    const char* playbackPath;
    const char* previous;
    const char* file;
  } cases[] = {
      {"recording live", kModeAscbDLive, true, "/c/RECORDINGS/Recording.01", "/c/P.01", "", "/c/RECORDINGS/Recording.mrk"},
      {"playing back", kModeAscbDPlayback, false, "/c/R.01", "/c/RECORDINGS/Recording_12_14_13_55.03", "/old.mrk",
       "/c/RECORDINGS/Recording_12_14_13_55.mrk"},
      {"no extension", kModeAscbDLive, true, "/c/RECORDINGS/Recording", "", "", "/c/RECORDINGS/Recording.mrk"},
      {"dotted folder", kModeAscbDPlayback, false, "", "/data.v2/Flight", "", "/data.v2/Flight.mrk"},
      {"dotted folder and segment", kModeAscbDPlayback, false, "", "/data.v2/Flight.01", "", "/data.v2/Flight.mrk"},
      {"live without recording", kModeAscbDLive, false, "/c/R.01", "/c/P.01", "/c/Earlier.mrk", "/c/Earlier.mrk"},
      {"live without recording, none before", kModeAscbDLive, false, "/c/R.01", "/c/P.01", "", ""},
      {"A/B/C live recording", kModeAbcLive, true, "/c/R.01", "/c/P.01", "/c/Earlier.mrk", "/c/Earlier.mrk"},
      {"A/B/C playback", kModeAbcPlayback, false, "/c/R.01", "/c/P.01", "", ""},
      {"empty playback path", kModeAscbDPlayback, false, "/c/R.01", "", "/c/Earlier.mrk", "/c/Earlier.mrk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MarkerMoment moment;
    moment.mode = c.mode;
    moment.recording = c.recording;
    moment.recordingPath = c.recordingPath;
    moment.playbackPath = c.playbackPath;
    EXPECT_EQ(DialogMarkerFile(moment, c.previous), c.file);
  }
}

TEST(EventMarkerFiles, TheRemoteLineGoesBesideTheRecordingAndBeforeAnyToTheSetUpsRecordingPath) {
  // The running recording's base name wins over the set-up's path. It has no segment extension, so
  // ".mrk" is simply added, whereas the fallback "Recording.01" below loses its ".01" first.
  EXPECT_EQ(RemoteMarkerFile("/c/RECORDINGS/Recording_12_14_13_55", "/c/RECORDINGS/Recording.01"),
            "/c/RECORDINGS/Recording_12_14_13_55.mrk");
  EXPECT_EQ(RemoteMarkerFile("", "/c/RECORDINGS/Recording.01"), "/c/RECORDINGS/Recording.mrk");
  EXPECT_EQ(RemoteMarkerFile("", "/data.v2/Rec"), "/data.v2/Rec.mrk");
  EXPECT_EQ(RemoteMarkerFile("", ""), "") << "never \".mrk\" in the working folder";
}

// The two layouts treat the same time differently: the dialog leaves seconds unpadded and the
// remote line pads them. Second 9 with 250000 us is "9.250000" in one and "09.250000" in the
// other, while the microseconds keep six digits in both, so 1 us reads ".000001".
TEST(EventMarkerLines, BothLayoutsFromTheIrigWordsByteForByte) {
  const struct {
    std::uint64_t irig;
    const char* dialog;
    const char* remote;
  } cases[] = {
      {Irig(45, 13, 7, 9, 250000), " Day 045 13:07:9.250000 ", "0012ABCD, 045:13:07:09.250000, Engine start\n"},
      {Irig(366, 23, 59, 59, 999999), " Day 366 23:59:59.999999 ", "0012ABCD, 366:23:59:59.999999, Engine start\n"},
      {Irig(1, 0, 0, 10, 1), " Day 001 00:00:10.000001 ", "0012ABCD, 001:00:00:10.000001, Engine start\n"},
      {Irig(200, 4, 30, 0, 0), " Day 200 04:30:0.000000 ", "0012ABCD, 200:04:30:00.000000, Engine start\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dialog);
    EXPECT_EQ(PackedIrigDayTimeText(c.irig), c.dialog);
    EXPECT_EQ(RemoteMarkerLine(0x0012ABCD, c.irig, "Engine start"), c.remote);
  }
  EXPECT_EQ(DialogFrameText(0x12ABCD), "0012ABCD");
  // The line functions end in a bare line feed; the carriage return seen in the files below is
  // added when the line is written.
  EXPECT_EQ(DialogMarkerLine("0012ABCD", " Day 045 13:07:9.250000 ", "Engine start"),
            "0012ABCD,  Day 045 13:07:9.250000 , Engine start \n");
}

class EventMarkerTest : public ::testing::Test {
 protected:
  EventMarkerTest() {
    // Run state and settings are globals, so they are put to known values before a test fills in
    // its own.
    ResetRunControlState();
    LastSettings = DefaultLastSettings();
  }
  ~EventMarkerTest() override { ResetRunControlState(); }

  std::string Path(const char* name) const { return folder_.Root() + "/" + name; }

  TempBaseFolder folder_;
  ScriptedDialogs dialogs_;
};

TEST_F(EventMarkerTest, TheDialogAppendsItsLineWithCrLfAndFillsAnEmptyComment) {
  EventMarkerCore core;
  MarkerMoment moment;
  moment.mode = kModeAscbDLive;
  moment.recording = true;
  moment.recordingPath = Path("Recording.01");
  moment.displayFrame = 0x0012ABCD;
  // The live and the playback time differ so that the text in the field tells which of them was
  // used.
  moment.liveIrig = Irig(45, 13, 7, 9, 250000);
  moment.playbackIrig = Irig(300, 1, 1, 1, 0);
  // Fills frame, time and file from the moment. AddEventMarker later writes these stored fields,
  // which is why both lines below carry the same frame and time.
  core.OnEventMarkerCreate(moment);
  EXPECT_EQ(core.Fields().frame, "0012ABCD");
  EXPECT_EQ(core.Fields().irig, " Day 045 13:07:9.250000 ");
  EXPECT_EQ(core.Fields().file, Path("Recording.mrk"));
  ASSERT_TRUE(core.AddEventMarker());
  // An empty comment is replaced in the fields themselves, so the placeholder stays there until
  // the next assignment.
  EXPECT_EQ(core.Fields().comment, kNoDialogComment);
  core.Fields().comment = "Engine start";
  ASSERT_TRUE(core.AddEventMarker());
  EXPECT_EQ(core.Fields().comment, "Engine start") << "the comment stays for the next marker";
  EXPECT_EQ(ReadFileText(Path("Recording.mrk")),
            "0012ABCD,  Day 045 13:07:9.250000 , No User Comment Entered \r\n"
            "0012ABCD,  Day 045 13:07:9.250000 , Engine start \r\n");

  // Both playback modes take the time of the frame played, not a stale live one.
  for (const std::int32_t mode : {kModeAscbDPlayback, kModeAbcPlayback}) {
    // Just the mode changes. The recording flag and the live time stay set, so the time from day
    // 300 shows that the mode decides.
    moment.mode = mode;
    core.OnEventMarkerCreate(moment);
    EXPECT_EQ(core.Fields().irig, " Day 300 01:01:1.000000 ") << mode;
  }
  EXPECT_TRUE(dialogs_.Messages().empty());
}

TEST_F(EventMarkerTest, ADialogWithoutAWritableFileRefusesAndWritesNothing) {
  // Three targets that cannot be opened for writing: no name, a file in a folder that does not
  // exist, and a folder itself.
  for (const std::string& file : {std::string(), Path("missing/Recording.mrk"), folder_.Root()}) {
    SCOPED_TRACE(file);
    EventMarkerCore core;
    // Sets frame, time, comment and file directly, in that order, to reach the refusal without
    // deriving a file name first.
    core.Fields() = {"0012ABCD", " Day 045 13:07:9.250000 ", "", file};
    // The dialog script is shared by the three rounds, so the count is taken anew and exactly one
    // more box is expected.
    const std::size_t shown = dialogs_.Messages().size();
    EXPECT_FALSE(core.AddEventMarker());
    ASSERT_EQ(dialogs_.Messages().size(), shown + 1);
    const ShownMessage refusal = dialogs_.Messages().back();
    EXPECT_EQ(refusal.text, "Failed to open Event Marker file, No event added");
    EXPECT_EQ(refusal.caption, "Corvexanth Software");
    EXPECT_EQ(refusal.buttons, DialogButtons::Ok);
    EXPECT_EQ(refusal.icon, DialogIcon::None);
    // The placeholder is not filled in when the file fails to open, so a refused marker leaves the
    // comment as it was.
    EXPECT_EQ(core.Fields().comment, "");
  }
  // Opening must not create the missing folder on the way.
  EXPECT_FALSE(fs::exists(Path("missing")));
}

TEST_F(EventMarkerTest, TheRemoteLineTakesTheLastFrameReceivedAndNeedsALiveReader) {
  SetFixedText(LastSettings.RecordingBasePath, Path("Recording.01"));
  Frames.CurrentFrameNumber = 0x0012ABCD;
  // Different from the current frame number, so a line built from the display frame, as the dialog
  // does it, would fail the checks below.
  Frames.DisplayFrameNumber = 0x1111;
  Frames.LatestFrameIrig = Irig(45, 13, 7, 9, 250000);
  // Before any recording: beside the set-up's recording path.
  AddRemoteEventMarker("", true);
  RunControl.RecordingBaseName.Store(Path("Recording_12_14_13_55"));
  AddRemoteEventMarker("Engine start", true);
  // The remote placeholder ends in "Added", the dialog's in "Entered"; they are separate texts and
  // tools that read the files may see either.
  EXPECT_EQ(ReadFileText(Path("Recording.mrk")), "0012ABCD, 045:13:07:09.250000, No User Comment Added\r\n");
  EXPECT_EQ(ReadFileText(Path("Recording_12_14_13_55.mrk")), "0012ABCD, 045:13:07:09.250000, Engine start\r\n");
  EXPECT_TRUE(dialogs_.Messages().empty());

  // With the second argument false the command shows an error box and writes nothing; the last
  // check in this test would find "ignored" in the recording's file.
  AddRemoteEventMarker("ignored", false);
  ASSERT_EQ(dialogs_.Messages().size(), 1u);
  const ShownMessage refusal = dialogs_.Messages()[0];
  EXPECT_EQ(refusal.text, "   No ASCB data, Event Marker Ignored");
  EXPECT_EQ(refusal.caption, "ASCB Corvexanth");
  EXPECT_EQ(refusal.icon, DialogIcon::Error);

  // A file that cannot be opened loses the marker without a box.
  RunControl.RecordingBaseName.Store(Path("missing/Recording"));
  AddRemoteEventMarker("lost", true);
  // Still the one box from the refusal above. Unlike the dialog, the remote command drops the
  // marker silently when its file cannot be opened.
  EXPECT_EQ(dialogs_.Messages().size(), 1u);
  EXPECT_EQ(ReadFileText(Path("Recording_12_14_13_55.mrk")), "0012ABCD, 045:13:07:09.250000, Engine start\r\n");
}

}  // namespace
}  // namespace cvx::testing
