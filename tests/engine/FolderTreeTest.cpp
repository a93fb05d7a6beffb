/*
 * Checks where the program's folders are made and how its run log is written. CreateFolderTree
 * picks a base folder, fills Paths from it and reports a folder it cannot make through a dialog,
 * which the scripted dialogs collect. The log tests write through RunLogWrite to the file that
 * Paths names, so they need the folders in place first.
 */
#include "engine/FolderTree.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <thread>
#include <vector>

#include "engine/RunLog.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx {
namespace {

namespace fs = std::filesystem;

// Changes the working directory for one scope. The old path is saved before the change and
// restored on exit, even when an assertion returns early.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::string& path) : previous_(fs::current_path()) { fs::current_path(path); }
  ~CurrentDirectory() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

TEST(CreateFolderTree, CreatesAMissingBaseWithItsFiveFolders) {
  testing::ScriptedDialogs dialogs;
  testing::TempBaseFolder folder(false);
  CreateFolderTree();
  for (const char* sub : {"CONFIG", "INSTALL", "OUTPUT", "RECORDINGS", "RUNLOGS"}) {
    EXPECT_TRUE(fs::is_directory(folder.Base() + "/" + sub)) << sub;
  }
  EXPECT_EQ(Paths.configFolder, folder.Base() + "/CONFIG/");
  EXPECT_EQ(Paths.runLogFile, folder.Base() + "/RUNLOGS/runlog.log");
  EXPECT_EQ(Paths.settingsFile, folder.Base() + "/LastSettings.log");
  EXPECT_TRUE(dialogs.Messages().empty());
}

TEST(CreateFolderTree, UsesTheCurrentDirectoryWhenItHoldsTheSettingsFile) {
  testing::ScriptedDialogs dialogs;
  testing::TempBaseFolder folder(false);
  const std::string here = folder.Root() + "/here";
  fs::create_directories(here);
  testing::WriteFileText(here + "/LastSettings.log", "");
  // Declared after folder, so the working directory is restored before the temporary folder's
  // destructor runs.
  CurrentDirectory cd(here);
  CreateFolderTree();
  // The canonical path is compared because the temporary root may contain a symbolic link, which
  // the current directory shows resolved.
  EXPECT_EQ(Paths.baseFolder, fs::canonical(here).string());
  EXPECT_TRUE(fs::is_directory(here + "/RUNLOGS"));
  EXPECT_FALSE(fs::exists(folder.Base()));
}

TEST(CreateFolderTree, ReportsEachFolderThatCannotBeMadeAndGoesOn) {
  testing::ScriptedDialogs dialogs;
  testing::TempBaseFolder folder(false);
  fs::create_directories(folder.Base());
  // A plain file with the folder's name makes this one creation fail while the other four can
  // succeed.
  testing::WriteFileText(folder.Base() + "/CONFIG", "a file in the way");
  CreateFolderTree();
  const auto messages = dialogs.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "Cannot Create " + folder.Base() + "/CONFIG/");
  EXPECT_EQ(messages[0].caption, "Corvexanth ASCB Software");
  EXPECT_TRUE(fs::is_directory(folder.Base() + "/RUNLOGS"));
}

TEST(CreateFolderTree, ReportsABaseThatCannotBeMade) {
  testing::ScriptedDialogs dialogs;
  testing::TempBaseFolder folder(false);
  testing::WriteFileText(folder.Root() + "/file", "");
  ::setenv("CORVEXANTH_HOME", (folder.Root() + "/file/CORVEXANTH").c_str(), 1);
  CreateFolderTree();
  const auto messages = dialogs.Messages();
  // One message for the base, which comes first, and one for each of its five folders.
  ASSERT_EQ(messages.size(), 6u);
  EXPECT_EQ(messages[0].text, "Cannot Create " + folder.Root() + "/file/CORVEXANTH Directory or sub directories");
  EXPECT_EQ(messages[0].caption, "Corvexanth ASCB-D Software");
}

TEST(RunLog, LinesOfManyThreadsStayWholeWithoutATrailingBreak) {
  testing::TempBaseFolder folder;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) RunLogWrite("\n%-25s THREAD %d LINE %03d", LogTimeNow().text, t, i);
    });
  }
  for (auto& thread : threads) thread.join();
  const std::string log = testing::RunLogText();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), '\n');
  // The break opens a line instead of closing it, so the file starts with one and ends in text.
  EXPECT_NE(log.back(), '\n');
  // Two spaces precede THREAD because the 24-character time is padded to 25 and the format adds
  // another.
  const std::regex line(R"(\n[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4}  THREAD \d LINE \d{3})");
  const auto count = std::distance(std::sregex_iterator(log.begin(), log.end(), line), std::sregex_iterator());
  // 8 threads times 200 lines; a line broken up by another thread would not match and would lower
  // the count.
  EXPECT_EQ(count, 1600);
}

TEST(RunLog, ALineIsDroppedWhenTheLogCannotBeOpened) {
  testing::TempBaseFolder folder;
  fs::remove_all(Paths.runLogFolder);
  RunLogWrite("\n%-25s dropped", LogTimeNow().text);
  EXPECT_FALSE(fs::exists(Paths.runLogFile));
}

}  // namespace
}  // namespace cvx
