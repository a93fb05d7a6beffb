// A parameter file save killed over and over while it saves leaves nothing beside the file once the next
// save is done.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/KilledSaves.h"
#include "tests/support/TempBaseFolder.h"
#include "transmit/ParamTxFile.h"

namespace cvx {
namespace {

TEST(ParamTxKilledSaveTest, TheNextSaveLeavesNoTemporaryFileOfAKilledOne) {
  testing::TempBaseFolder folder(false);
  const std::string path = folder.Root() + "/pitch.prm";
  ParamTxGrid grid;
  for (int channel = 1; channel <= 200; ++channel) grid.SetCell(channel, kNameColumn, "P" + std::to_string(channel));
  const testing::KilledSavesOutcome outcome =
      testing::SaveAfterKilledSaves([&] { return SaveParameterFile(path, grid).ok; }, 8);
  EXPECT_TRUE(outcome.childrenSaved);
  EXPECT_TRUE(outcome.lastSaved);
  EXPECT_EQ(testing::NamesLeftBeside(path), std::vector<std::string>{});
}

}  // namespace
}  // namespace cvx
