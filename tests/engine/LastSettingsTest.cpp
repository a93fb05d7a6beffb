/*
 * Checks how the one global settings record, LastSettings, is loaded from its file, cleaned, saved
 * and replaced. Tests that touch the file create a TempBaseFolder first, and LoadLastSettings then
 * reads the file or creates it from defaults. File contents are compared as raw bytes at fixed
 * offsets, so a moved field fails here. The record outlives a test, so what one leaves in memory
 * stays until a load or an assignment changes it. Other tests look for half-written values while
 * threads read, and check the grid column numbers derived from the record.
 */
#include "engine/LastSettings.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "engine/FolderTree.h"
#include "engine/RunControl.h"
#include "engine/channels/DisplayUpdateThread.h"
#include "engine/recording/SsdReadThread.h"
#include "platform/ByteRecord.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/TempBaseFolder.h"
#include "tests/support/TestUiDispatcher.h"

namespace cvx {
namespace {

std::uint32_t U32At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  RecordReader(bytes.data(), bytes.size()).Read(offset, value);
  return value;
}

std::string TextAt(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t width) {
  return std::string(RecordReader(bytes.data(), bytes.size()).Text(offset, width));
}

// Runs the work while another thread keeps looking; whether it ever saw what it looks for.
bool SeenWhile(const std::function<bool()>& look, const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::atomic<bool> seen{false};
  // The watcher only looks, while the work stays on the calling thread. Joining before the return
  // keeps the referenced callbacks and flags valid. True proves a sighting; false only means that
  // none of the looks hit one.
  std::thread watcher([&] {
    while (!done) {
      if (look()) seen = true;
    }
  });
  work();
  done = true;
  watcher.join();
  return seen;
}

TEST(LoadLastSettings, FirstStartWritesEveryDefaultAtItsOffset) {
  testing::TempBaseFolder folder;
  LoadLastSettings();
  const auto bytes = testing::ReadFileBytes(Paths.settingsFile);
  // The record is written as it lies in memory, so this size and the offsets below are the file
  // format; changing them would misread files already stored.
  ASSERT_EQ(bytes.size(), 10012u);
  EXPECT_EQ(TextAt(bytes, 8576, 256), folder.Base() + "/RECORDINGS/Recording.01");
  EXPECT_EQ(TextAt(bytes, 9453, 256), folder.Base() + "/RECORDINGS/Data.csv");
  EXPECT_EQ(U32At(bytes, 8840), 0xFFFFu);
  EXPECT_EQ(U32At(bytes, 8844), 0x3Fu);
  EXPECT_EQ(U32At(bytes, 8856), 0xFFu);
  EXPECT_EQ(U32At(bytes, 8860), 7u);
  EXPECT_EQ(bytes[9444], 1);
  EXPECT_EQ(U32At(bytes, 9712), 51301u);
  EXPECT_EQ(U32At(bytes, 9716), 1000u);
  EXPECT_EQ(TextAt(bytes, 9720, 16), "127.0.0.1");
  EXPECT_EQ(U32At(bytes, 9736), 51300u);
  EXPECT_EQ(U32At(bytes, 9744), 1u);
  // These offsets belong to no named field and must hold zero, not chance memory.
  for (std::size_t unnamed : {9440u, 9445u, 9447u, 9709u, 9710u, 9711u, 9742u, 9743u, 9748u, 9751u}) {
    EXPECT_EQ(bytes[unnamed], 0) << unnamed;
  }
  EXPECT_EQ(std::memcmp(bytes.data(), &LastSettings, bytes.size()), 0);
}

TEST(LoadLastSettings, AShortFileKeepsItsBytesAndTheDefaultsForTheRest) {
  testing::TempBaseFolder folder;
  std::vector<std::uint8_t> prefix(300, 0);
  // Copies the 16 characters without the terminator, which the zero-filled vector supplies.
  std::memcpy(prefix.data(), "/data/escape.mdb", 16);
  prefix[256] = 3;  // ConfigurationCount
  prefix[264] = 42;  // first ConfigurationId
  testing::WriteFileBytes(Paths.settingsFile, prefix.data(), prefix.size());
  LoadLastSettings();
  // The database file is not there, so its path is cleared.
  EXPECT_EQ(LastSettings.DatabasePath[0], '\0');
  EXPECT_EQ(LastSettings.ConfigurationCount, 3);
  EXPECT_EQ(LastSettings.Configurations[0].ConfigurationId, 42);
  // CommandPort lies at offset 9712, far beyond the 300 bytes, so it keeps the default.
  EXPECT_EQ(LastSettings.CommandPort, 51301u);
  EXPECT_EQ(LastSettings.CsvFieldMask, 0x3Fu);
  // Loading corrected the path in memory only; the short file is not rewritten.
  EXPECT_EQ(testing::ReadFileBytes(Paths.settingsFile).size(), 300u);
}

TEST(LoadLastSettings, AStoredModeOutsideTheFourIsResetAndWrittenBackAfterTheDamagedBytesAreKept) {
  testing::TempBaseFolder folder;
  LastSettingsRecord record = DefaultLastSettings();
  // Valid modes are 0 to 3. The reset must not spread: the port 40000, stored in the same record,
  // has to survive both in memory and in the file.
  record.AcquisitionMode = 7;
  record.CommandPort = 40000;
  testing::WriteFileBytes(Paths.settingsFile, &record, sizeof record);
  // An older damaged copy must give way; its 15 bytes would fail the size check below.
  testing::WriteFileBytes(Paths.settingsFile + ".damaged", "an earlier copy", 15);
  LoadLastSettings();
  const auto kept = testing::ReadFileBytes(Paths.settingsFile + ".damaged");
  ASSERT_EQ(kept.size(), sizeof record);
  EXPECT_EQ(std::memcmp(kept.data(), &record, sizeof record), 0);
  EXPECT_NE(testing::RunLogText().find("Settings file " + Paths.settingsFile + " is damaged (AcquisitionMode 7); its "
                                       "bytes are kept in " + Paths.settingsFile + ".damaged and it is written anew"),
            std::string::npos);
  EXPECT_EQ(LastSettings.AcquisitionMode, 0);
  EXPECT_EQ(LastSettings.CommandPort, 40000u);
  const auto bytes = testing::ReadFileBytes(Paths.settingsFile);
  EXPECT_EQ(U32At(bytes, 8832), 0u);
  EXPECT_EQ(U32At(bytes, 9712), 40000u);
}

TEST(LoadLastSettings, KeepsAnExistingDatabaseAndCleansWhatWouldRunPastItsField) {
  testing::TempBaseFolder folder;
  const std::string database = folder.Root() + "/escape.mdb";
  testing::WriteFileText(database, "db");
  LastSettingsRecord record = DefaultLastSettings();
  SetFixedText(record.DatabasePath, database);
  // A count of 99 is out of range and drops to 0, and the index 5 goes back to 0 with it, since it
  // would point at no entry.
  record.ConfigurationCount = 99;
  record.ConfigurationIndex = 5;
  // Fills the field to its last byte, leaving no terminator; the load must cut it to 15 characters
  // so that text reads stay inside.
  std::memset(record.StatusAddress, '9', sizeof record.StatusAddress);
  testing::WriteFileBytes(Paths.settingsFile, &record, sizeof record);
  LoadLastSettings();
  EXPECT_EQ(FixedText(LastSettings.DatabasePath), database);
  EXPECT_EQ(LastSettings.ConfigurationCount, 0);
  EXPECT_EQ(LastSettings.ConfigurationIndex, 0);
  EXPECT_EQ(FixedText(LastSettings.StatusAddress).size(), 15u);
}

TEST(LoadLastSettings, AStoredDatabaseThatIsNoRegularFileIsForgottenWithANote) {
  testing::TempBaseFolder folder;
  LastSettingsRecord record = DefaultLastSettings();
  // This device exists, so a mere test for existence would keep it; reading it would never reach
  // an end.
  SetFixedText(record.DatabasePath, "/dev/zero");
  testing::WriteFileBytes(Paths.settingsFile, &record, sizeof record);
  LoadLastSettings();
  EXPECT_EQ(LastSettings.DatabasePath[0], '\0');
  EXPECT_NE(testing::RunLogText().find("Stored DatabasePath \"/dev/zero\" is not a regular file; no database is opened"),
            std::string::npos);
}

TEST(SaveLastSettings, ASettingsFileThatIsALinkIsSavedThroughItAndStaysALink) {
  testing::TempBaseFolder folder;
  const std::string real = folder.Root() + "/shared/LastSettings.log";
  std::filesystem::create_directories(folder.Root() + "/shared");
  std::filesystem::create_directories(std::filesystem::path(Paths.settingsFile).parent_path());
  // A relative target is resolved from the folder of the link, so this holds only while that
  // folder is a direct child of the root. The target does not exist yet: the load creates it
  // through the link.
  std::filesystem::create_symlink("../shared/LastSettings.log", Paths.settingsFile);
  LoadLastSettings();
  LastSettings.CommandPort = 42424;
  ASSERT_TRUE(SaveLastSettings());
  EXPECT_TRUE(std::filesystem::is_symlink(Paths.settingsFile));
  const auto bytes = testing::ReadFileBytes(real);
  ASSERT_EQ(bytes.size(), sizeof(LastSettingsRecord));
  EXPECT_EQ(U32At(bytes, 9712), 42424u);
}

TEST(LoadLastSettings, FilesLeftByASaveThatDidNotEndAreRemoved) {
  testing::TempBaseFolder folder;
  LoadLastSettings();
  // A leftover is recognised by the settings file's own name, the marker and six further
  // characters. The others each miss one part: seven characters, another suffix, or another file's
  // name.
  const std::string left = Paths.settingsFile + ".cvx-partial-a1B2c3";
  const std::string others[] = {Paths.settingsFile + ".cvx-partial-longer1", Paths.settingsFile + ".damaged",
                                Paths.settingsFile + ".tmp-a1B2c3",
                                std::filesystem::path(Paths.settingsFile).parent_path().string() +
                                    "/Other.log.cvx-partial-a1B2c3"};
  for (const std::string& path : {left, others[0], others[1], others[2], others[3]}) {
    testing::WriteFileBytes(path, "x", 1);
    // The same mode 0600 on every file leaves the name as the only difference.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  LoadLastSettings();
  EXPECT_FALSE(std::filesystem::exists(left));
  for (const std::string& path : others) EXPECT_TRUE(std::filesystem::exists(path)) << path;
  EXPECT_NE(testing::RunLogText().find("Settings: removed " + left + ", left by a save that did not end"),
            std::string::npos);
}

// A settings file that is, or links to, a FIFO or a device (made in the test's own folder) is never
// replaced: the first save says so once, in a box and in the run log, and the record then lives in
// memory for the run.
TEST(SaveLastSettings, ASettingsFileThatIsNoRegularFileIsNeverReplacedAndTheRecordStaysInMemory) {
  enum class Node { Fifo, LinkToFifo, LinkToDevice };
  for (const Node node : {Node::Fifo, Node::LinkToFifo, Node::LinkToDevice}) {
    SCOPED_TRACE(static_cast<int>(node));
    testing::ScriptedDialogs dialogs;
    testing::TempBaseFolder folder;
    const std::string special = folder.Root() + "/special";
    if (node == Node::LinkToDevice) {
      // Making a device needs rights that the test may lack; the case is then skipped.
      if (!testing::MakeCharacterDevice(special)) continue;
    } else {
      ASSERT_EQ(::mkfifo((node == Node::Fifo ? Paths.settingsFile : special).c_str(), 0600), 0);
    }
    if (node != Node::Fifo) std::filesystem::create_symlink(special, Paths.settingsFile);
    // symlink_status does not follow links, so a link replaced by a regular file would be noticed.
    const auto typeOf = [&](const std::string& path) { return std::filesystem::symlink_status(path).type(); };
    const auto settingsType = typeOf(Paths.settingsFile);
    const auto specialType = typeOf(special);

    // A FIFO without a writer blocks a plain open for reading, so the load has to avoid one.
    LoadLastSettings();
    LastSettings.CommandPort = 4242;
    EXPECT_TRUE(SaveLastSettings());
    EXPECT_TRUE(SaveLastSettings());
    EXPECT_EQ(LastSettings.CommandPort, 4242u);
    EXPECT_EQ(typeOf(Paths.settingsFile), settingsType);
    EXPECT_EQ(typeOf(special), specialType);
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_NE(dialogs.Messages()[0].text.find(Paths.settingsFile + ": not a regular file"), std::string::npos)
        << dialogs.Messages()[0].text;
    const std::string log = testing::RunLogText();
    const std::string line = "Settings file " + Paths.settingsFile + " is not a regular file";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    // First and last match coincide only if the line occurs exactly once.
    EXPECT_EQ(log.find(line), log.rfind(line)) << log;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(Paths.settingsFile).parent_path())) {
      EXPECT_EQ(entry.path().filename().string().find(".cvx-partial-"), std::string::npos) << entry.path();
    }
  }
}

TEST(SaveLastSettings, AFailedSaveLeavesTheOldFileAndTheRecordAsTheyWere) {
  testing::ScriptedDialogs dialogs;
  testing::TempBaseFolder folder;
  LoadLastSettings();
  const auto before = testing::ReadFileBytes(Paths.settingsFile);
  LastSettings.CommandPort = 1234;
  const LastSettingsRecord edited = LastSettings;
  // A settings path inside a missing folder cannot be written.
  const std::string saved = Paths.settingsFile;
  Paths.settingsFile = folder.Root() + "/missing/LastSettings.log";
  EXPECT_FALSE(SaveLastSettings());
  // Put back before the checks, which read the untouched file through the same path.
  Paths.settingsFile = saved;
  EXPECT_EQ(std::memcmp(&LastSettings, &edited, sizeof edited), 0);
  EXPECT_EQ(testing::ReadFileBytes(Paths.settingsFile), before);
  ASSERT_EQ(dialogs.Messages().size(), 1u);
  EXPECT_EQ(dialogs.Messages()[0].caption, "Corvexanth");
}

TEST(SaveLastSettings, ReadersNeverSeeTheRecordClearedDuringASave) {
  testing::TempBaseFolder folder;
  LoadLastSettings();
  // The watcher takes 0 as the sign of a cleared record, so the field must start at some other
  // value.
  LastSettings.FileLimitMinutes = 30;
  EXPECT_FALSE(SeenWhile([] { return LastSettings.FileLimitMinutes == 0; },
                         [] {
                           for (int i = 0; i < 200; ++i) SaveLastSettings();
                         }));
}

// The display refresh and a playback reader read the mode and the flags on every pass while the
// user-interface thread changes them, saves the record and replaces it with a snapshot; under
// ThreadSanitizer this shows no race, and every thread reads only values that were written.
TEST(LastSettings, ThreadsReadTheFieldsTheyUseEachPassWhileTheUserInterfaceWritesThem) {
  testing::TempBaseFolder folder;
  testing::TestUiDispatcher ui;
  LoadLastSettings();
  ResetRunControlState();
  RunControl.DisplayStopped = 0;
  DisplayUpdateThread display({});
  display.Start();
  SsdReadThread playback({});
  playback.Start();
  LastSettingsRecord snapshot = DefaultLastSettings();
  snapshot.AcquisitionMode = kModeAbcPlayback;
  // The modes written below are 0 to 3 and the snapshot's, all within these bounds, so a value
  // outside them was written by nobody.
  const auto unwritten = [] {
    const std::int32_t mode = LastSettings.AcquisitionMode;
    return mode < kModeAscbDLive || mode > kModeAbcPlayback;
  };
  EXPECT_FALSE(SeenWhile(unwritten, [&] {
    for (int i = 0; i < 400; ++i) {
      LastSettings.AcquisitionMode = i % 4;
      LastSettings.MiscFlags |= kMiscFastPlayback;
      LastSettings.CsvAtAscbRate = static_cast<std::uint8_t>(i & 1);
      LastSettings.MiscFlags &= ~kMiscFastPlayback;
      // Saves fall on i = 0, 50, up to 350 and replacements on 25, 75, up to 375, so the two
      // alternate, 8 times each.
      if (i % 50 == 0) SaveLastSettings();
      if (i % 50 == 25) ReplaceLastSettings(snapshot);
      ui.RunFor(std::chrono::milliseconds(1));
    }
  }));
  // Both threads must end before the shared state is reset and the dispatcher is destroyed.
  playback.Stop();
  display.Stop();
  ResetRunControlState();
}

TEST(ReplaceLastSettings, EveryByteOfTheRecordIsTaken) {
  LastSettingsRecord record{};
  auto* bytes = reinterpret_cast<unsigned char*>(&record);
  // The bytes run 3, 10, 17 and the pattern repeats only after 256, so a short skip or shift would
  // show.
  for (std::size_t i = 0; i < sizeof record; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 3);
  ReplaceLastSettings(record);
  EXPECT_EQ(std::memcmp(&LastSettings, &record, sizeof record), 0);
  // The pattern makes no sense as settings and would stay in the global record for later tests.
  LastSettings = LastSettingsRecord{};
}

TEST(UpdateGridColumnNumbers, NumbersTheShownColumnsInOrder) {
  struct Case {
    std::uint32_t flags;
    std::array<std::int32_t, 6> columns;
    std::int32_t count;
  };
  // Shown columns are numbered from 1 and hidden ones get 0; the count is one more than the shown
  // ones. 0x29 sets bits 0, 3 and 5, so those become 1, 2 and 3 and the count is 4. Bits 6 and 7
  // of 0xFF number nothing.
  const Case cases[] = {
      {0xFF, {1, 2, 3, 4, 5, 6}, 7},
      {0x29, {1, 0, 0, 2, 0, 3}, 4},
      {0x01, {1, 0, 0, 0, 0, 0}, 2},
      {0x00, {0, 0, 0, 0, 0, 0}, 1},
  };
  for (const Case& c : cases) {
    LastSettings.DisplayColumnFlags = c.flags;
    UpdateGridColumnNumbers();
    EXPECT_EQ(ChannelGridColumnNumbers, c.columns) << std::hex << c.flags;
    EXPECT_EQ(LastSettings.GridColumnCount, c.count);
  }
}

}  // namespace
}  // namespace cvx
