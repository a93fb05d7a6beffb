/*
 * Tests opening a recording, loading the registry stored in it and reopening its first segment.
 * Each test writes small recordings from one built registry and its four frames, opens them, and
 * then checks the global playback state, the file position and the messages shown. The recorded
 * registry can be loaded only after a recording is open, and the settings decide whether it or a
 * registry file is used. The code under test keeps its state in globals, so the fixture resets
 * them around each test.
 */
#include "engine/recording/PlaybackFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/ascbd/PddDecoder.h"
#include "engine/ascbd/PddParameters.h"
#include "engine/ascbd/RegistryLoad.h"
#include "platform/ByteRecord.h"
#include "tests/engine/PddFixture.h"
#include "tests/engine/ReceptionFixture.h"
#include "tests/engine/RecordingFixture.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::TestRecordingShape;
using testing::TestRecordKind;

// Holds one registry with four frames, from which the tests write their recordings. Write needs
// those frames, so each test first asserts that the build succeeded.
class PlaybackFileTest : public ::testing::Test {
 protected:
  PlaybackFileTest() : built_(testing::ReceptionJob(100, 4)) {
    ResetRunControlState();
    PddReceive = PddReceiveState{};
    LastSettings = DefaultLastSettings();
    LastSettings.AcquisitionMode = kModeAscbDPlayback;
    LastSettings.UseRecordedRegistry = 1;
    // A folder with a '.' in its name: only the file name's own extension counts.
    folder_ = base_.Root() + "/flight.2/";
    std::filesystem::create_directories(folder_);
  }
  // This body runs before the members are destroyed, so the playback file is closed before its
  // temporary folder goes, and the next test does not inherit an open handle.
  ~PlaybackFileTest() override {
    PlaybackFileHandle.Close();
    ResetRunControlState();
  }

  // Writes the first frames of the built registry in the given layout and returns the path. The
  // count must not exceed the four frames built, since the iterators are not checked.
  std::string Write(const std::string& name, const TestRecordingShape& shape, std::size_t frames = 4) {
    const std::vector<PddFrameRecord> chosen(built_.Frames().begin(),
                                             built_.Frames().begin() + static_cast<std::ptrdiff_t>(frames));
    testing::WriteTestRecording(folder_ + name, built_.Bytes(), chosen, shape);
    return folder_ + name;
  }
  std::vector<std::string> Shown() const {
    std::vector<std::string> texts;
    for (const auto& message : dialogs_.Messages()) texts.push_back(message.text);
    return texts;
  }

  testing::TempBaseFolder base_;
  testing::ScriptedDialogs dialogs_;
  testing::BuiltRegistry built_;
  // Ends in a slash, so file names are simply appended.
  std::string folder_;
};

TEST_F(PlaybackFileTest, EachRecordLayoutOpensWithItsFlagsAtItsFirstFrame) {
  ASSERT_TRUE(built_.Built());
  // The frames start after a header of 4096 bytes and the registry image: 0x1000 + 0x400000 =
  // 0x401000 with a 4 MiB image, 0x501000 with a 5 MiB one, and 0 without a header. The prefix
  // flag is independent of the record kind, as the last case has both set.
  const struct {
    const char* name;
    TestRecordingShape shape;
    bool prefixed, isShort, isMax, is5Mb, header;
    std::int64_t firstFrame;
  } cases[] = {
      {"live.01", {.kind = TestRecordKind::Eascb}, false, false, false, false, true, 0x401000},
      {"max5.01", {.kind = TestRecordKind::Max, .image5Mb = true, .word2 = 0x20000000}, false, false, true, true, true,
       0x501000},
      {"untagged.01", {.kind = TestRecordKind::Short}, false, true, false, false, true, 0x401000},
      {"untagged.02", {.kind = TestRecordKind::Short, .header = false}, false, true, false, false, false, 0},
      {"tagged6000.01", {.kind = TestRecordKind::Short, .header = false, .tagShortRecords = true}, false, true, false,
       false, false, 0},
      {"plain.01", {.kind = TestRecordKind::Eascb, .header = false}, false, false, false, false, false, 0},
      {"adapter.01", {.kind = TestRecordKind::Eascb, .prefixed = true, .header = false}, true, false, false, false,
       false, 0},
      {"adaptermax.01", {.kind = TestRecordKind::Max, .prefixed = true, .header = false}, true, false, true, false,
       false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(c.name, c.shape);
    // The cases follow one another without a reset, so opening must also clear flags: the file
    // after max5.01 expects the maximum and 5 MB flags to be false again.
    ASSERT_EQ(OpenRecordingForPlayback(path), 0);
    EXPECT_TRUE(Playback.PlaybackOpen);
    EXPECT_EQ(Playback.PlaybackRecordsPrefixed, c.prefixed);
    EXPECT_EQ(Playback.PlaybackShortRecords, c.isShort);
    EXPECT_EQ(Playback.PlaybackMaxRecords, c.isMax);
    EXPECT_EQ(Playback.RecordedRegistryIs5Mb, c.is5Mb);
    EXPECT_EQ(Playback.PlaybackHasHeader, c.header);
    EXPECT_EQ(PlaybackFileHandle.Position(), c.firstFrame);
    EXPECT_EQ(Playback.PlaybackFileName.Load(), path);
    EXPECT_EQ(Playback.PlaybackFirstFileName.Load(), path);
    // The segment comes from the number in the extension; "untagged.02" gives 2.
    EXPECT_EQ(Playback.PlaybackFirstSegment, c.name[std::strlen(c.name) - 1] - '0');
    EXPECT_EQ(RunControl.DisplayStopped, 1);
    // Opening alone does not make acquisition ready; that takes LoadEscapeRegistry.
    EXPECT_FALSE(RunControl.AcquisitionReady);
  }
  EXPECT_TRUE(dialogs_.Messages().empty());
}

TEST_F(PlaybackFileTest, AFileWhoseLayoutCannotBeToldIsRefusedWithItsMessage) {
  ASSERT_TRUE(built_.Built());
  // The same layout opens with four frames as plain.01. With a single record and no header the
  // frame size cannot be told.
  const std::string single = Write("single.01", {.kind = TestRecordKind::Eascb, .header = false}, 1);
  // The cut takes the four records of 0x6200 bytes and 0x1000 bytes more, so the file ends inside
  // the registry image.
  const std::string cutImage = Write("cut.01", {.kind = TestRecordKind::Eascb, .cutBytes = 4 * 0x6200 + 0x1000}, 4);
  testing::WriteFileBytes(folder_ + "tiny.01", Bytes(100, 0).data(), 100);
  // Opening a FIFO for reading normally blocks until a writer comes, so it has to be refused
  // without waiting; /dev/zero is likewise no regular file and would never end.
  ASSERT_EQ(::mkfifo((folder_ + "fifo.01").c_str(), 0600), 0);
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {single, "Invalid Recording File. Unable to determine frame size."},
      {cutImage, "Invalid Recording File"},
      {folder_ + "tiny.01", "Invalid Recording File"},
      {folder_ + "missing.01", std::strerror(ENOENT)},
      {folder_ + "fifo.01", "not a regular file"},
      {"/dev/zero", "not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Messages pile up over the cases, so each case counts from here and expects exactly one more.
    const std::size_t before = dialogs_.Messages().size();
    EXPECT_EQ(OpenRecordingForPlayback(c.path), -1);
    EXPECT_FALSE(Playback.PlaybackOpen);
    EXPECT_FALSE(PlaybackFileHandle.Valid());
    const auto shown = dialogs_.Messages();
    ASSERT_EQ(shown.size(), before + 1);
    EXPECT_EQ(shown.back().text, c.message);
    EXPECT_EQ(shown.back().caption, "Corvexanth");
    EXPECT_EQ(shown.back().icon, DialogIcon::Error);
  }
}

// Sets a word of the registry image stored in a recording file.
void SetImageWord(const std::string& path, std::size_t offset, std::uint32_t word) {
  // The image follows the 4096-byte header, so the offset counts from there, as it does in the
  // registry bytes alone. The word must lie inside the file, because the copy does not extend it.
  Bytes file = testing::ReadFileBytes(path);
  std::memcpy(file.data() + 4096 + offset, &word, 4);
  testing::WriteFileBytes(path, file.data(), file.size());
}

std::uint32_t ImageWord(const Bytes& registry, std::size_t offset) {
  std::uint32_t word = 0;
  std::memcpy(&word, registry.data() + offset, 4);
  return word;
}

// Serves as a probe for the fixture's registry: the index is 0 or more while that registry is in
// use, and -1 when no parameter matches.
std::int32_t ReceptionParameter() { return FindPddParameter(9, 2, 1, 3, kPddTypeInt); }

TEST_F(PlaybackFileTest, TheRecordedRegistryIsCheckedWholeAndADamagedOneIsRefused) {
  ASSERT_TRUE(built_.Built());
  const Bytes& registry = built_.Bytes();
  // The word at 4 gives the registry's length, whose last four bytes hold the terminator, and the
  // word at 12 gives where the definitions start. The damages are placed with these, so they hit
  // the right words whatever size the builder produces.
  const std::uint32_t length = ImageWord(registry, 4);
  const std::uint32_t definitions = ImageWord(registry, 12);
  const struct {
    const char* name;
    std::size_t offset;
    std::uint32_t word;
    const char* message;
  } damages[] = {
      {"marker", 0, 0x12345678, "Escape Registry is missing proper Endian Marker"},
      {"terminator", length - 4, 0, "Escape Registry Table Terminator is missing or in wrong location"},
      {"group table past the registry", definitions + 9 * 8 + 4, 0x10000, "Escape Registry tables are invalid"},
  };
  for (const auto& damage : damages) {
    SCOPED_TRACE(damage.name);
    // A sound registry in use before; a refused one leaves it there.
    ASSERT_EQ(built_.Load(), 0);
    const std::string path = Write(std::string(damage.name) + ".01", {.kind = TestRecordKind::Eascb});
    SetImageWord(path, damage.offset, damage.word);
    // Damage to the image does not keep the recording from opening; it comes to light when the
    // registry is loaded.
    ASSERT_EQ(OpenRecordingForPlayback(path), 0);
    const std::size_t before = dialogs_.Messages().size();
    EXPECT_FALSE(LoadEscapeRegistry());
    EXPECT_FALSE(RunControl.AcquisitionReady);
    const auto shown = dialogs_.Messages();
    ASSERT_EQ(shown.size(), before + 1);
    EXPECT_EQ(shown.back().text, damage.message);
    EXPECT_EQ(shown.back().caption, "Corvexanth ASCB");
    EXPECT_EQ(shown.back().icon, DialogIcon::Error);
    EXPECT_GE(ReceptionParameter(), 0);
  }
}

// The mode selects the source: live reads the file named in the settings, playback with
// UseRecordedRegistry set reads the image in the open recording. The -1 left by the failed live
// load must not block the second one.
TEST_F(PlaybackFileTest, ASoundRecordedRegistryIsTakenEvenAfterAFailedFileLoad) {
  ASSERT_TRUE(built_.Built());
  LastSettings.AcquisitionMode = kModeAscbDLive;
  SetFixedText(LastSettings.EscapeRegistryPath, folder_ + "missing.le_reg");
  EXPECT_FALSE(LoadEscapeRegistry());
  EXPECT_EQ(RunControl.RegistryLoadResult, -1);
  EXPECT_TRUE(dialogs_.Messages().empty());  // a file that cannot be read is the caller's to report

  LastSettings.AcquisitionMode = kModeAscbDPlayback;
  ASSERT_EQ(OpenRecordingForPlayback(Write("sound.01", {.kind = TestRecordKind::Eascb})), 0);
  EXPECT_TRUE(LoadEscapeRegistry());
  EXPECT_TRUE(RunControl.AcquisitionReady);
  EXPECT_GE(ReceptionParameter(), 0);
  EXPECT_TRUE(dialogs_.Messages().empty());
}

// Such a recording opens and has frames to play, but asking for its registry fails with the same
// message as a wrong marker.
TEST_F(PlaybackFileTest, ARecordingWithoutHeaderHasNoRegistryToUse) {
  ASSERT_TRUE(built_.Built());
  ASSERT_EQ(OpenRecordingForPlayback(Write("adapter.01", {.kind = TestRecordKind::Eascb, .prefixed = true,
                                                          .header = false})),
            0);
  EXPECT_FALSE(LoadEscapeRegistry());
  ASSERT_EQ(dialogs_.Messages().size(), 1u);
  EXPECT_EQ(dialogs_.Messages()[0].text, "Escape Registry is missing proper Endian Marker");
  // The registry file of the settings serves instead when the recorded one is not asked for.
  LastSettings.UseRecordedRegistry = 0;
  SetFixedText(LastSettings.EscapeRegistryPath, built_.Path());
  EXPECT_TRUE(LoadEscapeRegistry());
}

// OpenPlaybackFile takes its path from the settings, not from the recording already open, so the
// test sets that path first.
TEST_F(PlaybackFileTest, TheFirstSegmentIsReopenedPastItsHeader) {
  ASSERT_TRUE(built_.Built());
  const std::string path = Write("again.01", {.kind = TestRecordKind::Max, .image5Mb = true});
  ASSERT_EQ(OpenRecordingForPlayback(path), 0);
  SetFixedText(LastSettings.PlaybackFilePath, path);
  // Segment and position are moved away from the start, so that the checks below can pass only if
  // reopening sets both back.
  Playback.PlaybackSegment = 4;
  ASSERT_TRUE(PlaybackFileHandle.Seek(0x501000 + 0x8200));
  ASSERT_TRUE(OpenPlaybackFile(true));
  EXPECT_EQ(PlaybackFileHandle.Position(), 0x501000);
  EXPECT_EQ(Playback.PlaybackSegment, 1u);
  // With false the file is opened at its very start, header included.
  ASSERT_TRUE(OpenPlaybackFile(false));
  EXPECT_EQ(PlaybackFileHandle.Position(), 0);
  SetFixedText(LastSettings.PlaybackFilePath, folder_ + "missing.01");
  // A failed reopening also gives up the file that was open before, leaving no valid handle.
  EXPECT_FALSE(OpenPlaybackFile(false));
  EXPECT_FALSE(Playback.PlaybackOpen);
  EXPECT_FALSE(PlaybackFileHandle.Valid());
}

}  // namespace
}  // namespace cvx
