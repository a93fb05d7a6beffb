// What the verifier's tests share: a fresh base folder, an ESCAPE database opened as the main window opens
// it with a configuration chosen, the golden cases of tests/dbtools/golden, scripted boxes, a counting
// hourglass (the tree tests') and the paths a run puts in its reports.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "dbtools/ConfigVerification.h"
#include "engine/FolderTree.h"
#include "engine/LastSettings.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"
#include "tests/ui/EscapeTreeFixture.h"
#include "ui/tree/EnumStateLists.h"
#include "ui/tree/EscapeDatabase.h"

namespace cvx::testing {

// The clock of the golden reports: Tue Nov 14 22:13:20 2023 in UTC.
inline constexpr std::time_t kGoldenTime = 1700000000;

class VerifierTest : public ::testing::Test {
 protected:
  VerifierTest() : savedSettings_(LastSettings) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    SetWaitCursorDisplay(&cursor_);
    InstallEnumStateLists();
  }
  ~VerifierTest() override {
    CloseEscapeDatabase();
    FreeEnumStateLists();
    SetWaitCursorDisplay(nullptr);
    CurrentConfigurationId = 0;
    LastSettings = savedSettings_;
  }

  static std::string Golden(const std::string& name) { return SourcePath("tests/dbtools/golden/" + name); }

  // A builder database (the demo, with a description's JSON when one is given) beside the base folder.
  std::string BuildDatabase(const std::string& name, const std::string& descriptionPath = "") {
    const std::string path = folder_.Root() + "/" + name + ".db";
    EXPECT_TRUE(BuildEscapeDatabase(path, descriptionPath)) << name;
    return path;
  }
  // The database opened as the receive set-up opens it, with a configuration chosen.
  void OpenDatabase(const std::string& path, std::int32_t configurationId = 1) {
    ASSERT_TRUE(OpenEscapeDatabase(path)) << path;
    CurrentConfigurationId = configurationId;
  }
  // A copy of a golden file in the CONFIG folder under another name.
  std::string ConfigCopy(const std::string& golden, const std::string& name) {
    const std::string path = Paths.configFolder + name;
    const std::string bytes = ReadFileText(Golden(golden));
    WriteFileBytes(path, bytes.data(), bytes.size());
    return path;
  }
  // A golden report with the run's paths in place of its markers.
  static std::string ExpectedReport(const std::string& golden, const std::string& cfgPath, const std::string& dbPath) {
    std::string text = ReadFileText(Golden(golden));
    for (const auto& [marker, value] : {std::pair<std::string, std::string>{"@CFG@", cfgPath}, {"@DB@", dbPath}}) {
      for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size())) {
        text.replace(at, marker.size(), value);
      }
    }
    return text;
  }

  TempBaseFolder folder_;
  ScriptedDialogs dialogs_;
  CountingWaitCursor cursor_;

 private:
  LastSettingsRecord savedSettings_;
};

}  // namespace cvx::testing
