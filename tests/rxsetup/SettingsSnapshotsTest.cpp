// Settings snapshots on the demo workspace: a save holds what the dialog shows and leaves the live record,
// a load puts it back, a file that is not a whole record changes nothing, and a loaded snapshot that
// moves the command port or the status sender makes them anew.
#include "rxsetup/SettingsSnapshots.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <regex>

#include "platform/ByteRecord.h"
#include "tests/rxsetup/ReceiveSetupFixture.h"
#include "ui/FileNamePrompts.h"
#include "ui/main/BackgroundThreads.h"

namespace cvx::testing {
namespace {

// The pick list over the folder's files as TSelectFileForm lists them; chooses the named one.
class PickList final : public FileListPrompt {
 public:
  void SetTitle(const std::string& text) override { title = text; }
  bool FillFileList(const std::string& folder, const std::string& pattern) override {
    folder_ = folder;
    listed = MatchingFileNames(folder, pattern);
    return !listed.empty();
  }
  std::optional<std::string> ChooseFile() override {
    if (!choice) return std::nullopt;
    return folder_ + *choice;
  }

  std::string title;
  std::vector<std::string> listed;
  std::optional<std::string> choice;

 private:
  std::string folder_;
};

int commandPortStarts = 0;
int statusSenderStarts = 0;

class SettingsSnapshotsTest : public ReceiveSetupFixture {
 protected:
  SettingsSnapshotsTest() {
    BackgroundThreads.entries = {{BackgroundThreadRole::CommandPort, [] { ++commandPortStarts; }, [] {}},
                                 {BackgroundThreadRole::StatusSender, [] { ++statusSenderStarts; }, [] {}}};
    BackgroundThreads.started = true;
    commandPortStarts = statusSenderStarts = 0;
    Open();
  }
  ~SettingsSnapshotsTest() override { BackgroundThreads = BackgroundThreadSet{}; }

  // Saves under the name typed; the label and the proposal the prompt was shown with.
  void Save(const std::string& name) {
    SaveSettingsClick(core_, [&](const std::string& label, const std::string& proposal) -> std::optional<std::string> {
      label_ = label;
      proposal_ = proposal;
      return config_ + name;
    });
  }
  void Load(const std::optional<std::string>& name) {
    files_.choice = name;
    LoadSavedSettingsClick(core_, main_, files_);
  }

  PickList files_;
  std::string label_;
  std::string proposal_;
};

TEST_F(SettingsSnapshotsTest, ASnapshotHoldsTheDialogsStateAndALoadPutsItBackInPlaceOfTheLiveRecord) {
  const Bytes live = RecordBytes(LastSettings);
  core_.Controls().ConfigMappingFile = "/maps/bench.map";
  core_.Controls().AutoFTPNICCheckBox1 = true;
  Save("bench_setting.set");
  EXPECT_EQ(label_, "Save settings as");
  EXPECT_TRUE(std::regex_match(proposal_, std::regex("config_setting_\\d\\d_\\d\\d_\\d\\d_\\d\\d\\.set"))) << proposal_;
  EXPECT_EQ(RecordBytes(LastSettings), live);
  const Bytes saved = ReadFileBytes(config_ + "bench_setting.set");
  ASSERT_EQ(saved.size(), sizeof(LastSettingsRecord));
  LastSettingsRecord snapshot{};
  std::memcpy(&snapshot, saved.data(), sizeof snapshot);
  EXPECT_EQ(FixedText(snapshot.MapFilePath), "/maps/bench.map");
  EXPECT_EQ(snapshot.AutoFtpNicRegistry, 1);
  EXPECT_EQ(FixedText(snapshot.DatabasePath), FixedText(LastSettings.DatabasePath));

  core_.Controls().ConfigMappingFile = "/maps/other.map";
  SetFixedText(LastSettings.MapFilePath, "/maps/other.map");
  const int stopsBefore = main_.stops;
  Load("bench_setting.set");
  EXPECT_EQ(main_.stops, stopsBefore + 1);
  EXPECT_EQ(files_.title, "Select a configuration setting, and click on Select button");
  EXPECT_EQ(FixedText(LastSettings.MapFilePath), "/maps/bench.map");
  EXPECT_EQ(core_.Controls().ConfigMappingFile, "/maps/bench.map");
  EXPECT_TRUE(core_.Controls().AutoFTPNICCheckBox1);
  EXPECT_FALSE(core_.Controls().ConfigDBConfigComboBox.empty());
  // Config OK saves; the load itself does not.
  EXPECT_EQ(ReadFileBytes(Paths.settingsFile), demoSettings_);
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(commandPortStarts + statusSenderStarts, 0);
}

TEST_F(SettingsSnapshotsTest, ANameNotEndingInSetIsSavedWithDotSetSoThatTheLoadListsIt) {
  const struct {
    const char* typed;
    const char* saved;
  } cases[] = {{"bench", "bench.set"}, {"flight.map", "flight.map.set"}, {"Ground.SET", "Ground.SET"},
               {"reset", "reset"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Save(c.typed);
    EXPECT_EQ(ReadFileBytes(config_ + c.saved).size(), sizeof(LastSettingsRecord));
    if (std::string(c.typed) != c.saved) {
      EXPECT_FALSE(std::filesystem::exists(config_ + c.typed));
    }
  }
  Load(std::nullopt);
  EXPECT_EQ(files_.listed, (std::vector<std::string>{"bench.set", "flight.map.set", "Ground.SET", "reset"}));
}

TEST_F(SettingsSnapshotsTest, AFileThatIsNotAWholeRecordKeepsTheLiveRecord) {
  const Bytes live = RecordBytes(LastSettings);
  WriteFileBytes(config_ + "short.set", live.data(), live.size() - 1);
  Bytes longer = live;
  longer.push_back(0);
  WriteFileBytes(config_ + "long.SET", longer.data(), longer.size());
  Load("short.set");
  Load("long.SET");
  Load("gone.set");
  EXPECT_EQ(files_.listed, (std::vector<std::string>{"long.SET", "short.set"}));
  EXPECT_EQ(RecordBytes(LastSettings), live);
  const std::string notRecord = " was not loaded: it is not a settings record of 10012 bytes";
  EXPECT_EQ(Shown(), (std::vector<std::string>{"The settings file " + config_ + "short.set" + notRecord,
                                               "The settings file " + config_ + "long.SET" + notRecord,
                                               "The settings file " + config_ + "gone.set" +
                                                   " was not loaded: No such file or directory"}));

  // Cancel says nothing; an empty folder says so.
  Load(std::nullopt);
  EXPECT_EQ(Shown().size(), 3u);
  for (const char* name : {"short.set", "long.SET"}) std::filesystem::remove(config_ + name);
  Load("x.set");
  EXPECT_EQ(Shown().back(), "No configuration setting files found");
}

TEST_F(SettingsSnapshotsTest, ADamagedSnapshotIsMadeSafeAndOneThatMovesTheThreadsMakesThemAnew) {
  LastSettingsRecord damaged = LastSettings;
  damaged.AcquisitionMode = 7;
  damaged.ConfigurationIndex = 45;
  std::memset(damaged.AbcDefinitionPath, 'a', sizeof damaged.AbcDefinitionPath);
  damaged.CommandPort = LastSettings.CommandPort + 1;
  damaged.StatusPeriodMs = LastSettings.StatusPeriodMs + 100;
  WriteFileBytes(config_ + "damaged.set", &damaged, sizeof damaged);
  Load("damaged.set");
  EXPECT_EQ(LastSettings.AcquisitionMode, kModeAscbDLive);
  EXPECT_EQ(FixedText(LastSettings.AbcDefinitionPath).size(), sizeof damaged.AbcDefinitionPath - 1);
  EXPECT_EQ(LastSettings.ConfigurationIndex, 0);
  EXPECT_EQ(commandPortStarts, 1);
  EXPECT_EQ(statusSenderStarts, 1);
}

}  // namespace
}  // namespace cvx::testing
