// Every tool of the project answers --help with its usage and exits, writing nothing: run in a folder of
// its own, that folder stays empty.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx::testing {
namespace {

TEST(ToolHelp, EveryToolAnswersHelpWithItsUsageAndWritesNothing) {
  const std::vector<std::vector<std::string>> tools = {
      {CORVEXANTH_SETTINGS_TOOL},
      {kPython, SourcePath("tools/fixtures/demo.py")},
      {kPython, SourcePath("tools/fixtures/a429_recording.py")},
      {kPython, SourcePath("tools/fixtures/fdr_workbook.py")},
      {kPython, SourcePath("tools/fixtures/recording_writer.py")},
      {kPython, SourcePath("tools/fixtures/registry_builder.py")},
      {kPython, SourcePath("tools/kestrel-sim/kestrel-sim")},
      {kPython, SourcePath("tools/kestrel-sim/ftp_server.py")},
  };
  const TempBaseFolder folder(false);
  const std::string workspace = folder.Root() + "/cwd";
  ASSERT_TRUE(std::filesystem::create_directory(workspace));
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(workspace);
  for (const std::vector<std::string>& tool : tools) {
    SCOPED_TRACE(tool.back());
    const std::string output = folder.Root() + "/help.txt";
    std::vector<std::string> argv = tool;
    argv.push_back("--help");
    int status = -1;
    {
      ChildProcess child(argv, output);
      ASSERT_TRUE(child.Started());
      EXPECT_TRUE(child.WaitExit(std::chrono::seconds(60), &status));
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The usage names the tool.
    const std::string name = std::filesystem::path(tool.back()).filename().string();
    EXPECT_NE(ReadFileText(output).find(name), std::string::npos) << ReadFileText(output);
    EXPECT_TRUE(std::filesystem::is_empty(workspace));
    std::filesystem::remove_all(workspace);
    std::filesystem::create_directory(workspace);
  }
  std::filesystem::current_path(before);
}

}  // namespace
}  // namespace cvx::testing
