// Every save that replaces a file whole, killed over and over while it saves: the next save leaves the
// target alone beside it, with no temporary file of a killed save, on the demo workspace.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dbtools/ConsumeAllGenerator.h"
#include "engine/LastSettings.h"
#include "engine/channels/MapExports.h"
#include "engine/channels/MapFile.h"
#include "platform/ByteRecord.h"
#include "rxsetup/HardwareSets.h"
#include "rxsetup/SettingsSnapshots.h"
#include "tests/platform/KilledSaves.h"
#include "tests/rxsetup/ReceiveSetupFixture.h"

namespace cvx::testing {
namespace {

class KilledSavesTest : public ReceiveSetupFixture {
 protected:
  KilledSavesTest() {
    Open();
    MapEditing.CurrentMapFileName = Demo("Demo.map");
    EXPECT_TRUE(main_.ReloadMapIntoGrid().Loaded());
  }
};

TEST_F(KilledSavesTest, NoKilledSaveLeavesItsTemporaryFileBehindTheNextSave) {
  const std::string map = Demo("Killed.map");
  const MapExportPaths exports = ExportPathsFor(map);
  HardwareSetTable sets;
  sets.count = 2;
  SetFixedText(sets.records[0].SetName, "Bench");
  SetFixedText(sets.records[1].SetName, "Rig");
  const std::string snapshot = Demo("Killed.set");
  const std::string registry = Demo("Killed.le_reg");
  const std::string database = Demo("escape_demo.db");

  // The slow savers are killed less often: they spend most of a save before their file is written.
  struct Saver {
    const char* name;
    std::vector<std::string> targets;
    std::function<bool()> save;
    int kills = 8;
  };
  const std::vector<Saver> savers = {
      // Save Set and Update Set alike.
      {"hardware sets", {Paths.hardwareSetFile},
       [&] { return static_cast<bool>(WriteHardwareSets(Paths.hardwareSetFile, sets)); }},
      {"settings", {Paths.settingsFile}, [] { return SaveLastSettings(); }},
      {"settings snapshot", {snapshot},
       [&] {
         SaveSettingsClick(core_, [&](const std::string&, const std::string&) { return std::optional(snapshot); });
         return dialogs_.Messages().empty();
       }},
      {"MAP file", {map},
       [&] {
         MapEditing.CurrentMapFileName = map;
         return SaveMapFile();
       }},
      {"MAP exports", {exports.zebConfig, exports.zebText, exports.abcConfig, exports.abcText},
       [&] { return WriteMapExports(map).empty(); }},
      {"Consume-All registry", {registry},
       [&] {
         TGenConsumeAllForm1 generator;
         return generator.GenerateConsumeAllRegistry(database, 1, nullptr, registry, 0x3000, 0x3000) == 0;
       },
       4},
  };
  for (const Saver& saver : savers) {
    SCOPED_TRACE(saver.name);
    const KilledSavesOutcome outcome = SaveAfterKilledSaves(saver.save, saver.kills);
    EXPECT_TRUE(outcome.childrenSaved);
    EXPECT_TRUE(outcome.lastSaved);
    for (const std::string& target : saver.targets) {
      EXPECT_EQ(NamesLeftBeside(target), std::vector<std::string>{}) << target;
    }
  }
}

}  // namespace
}  // namespace cvx::testing
