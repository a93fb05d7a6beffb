// The hardware-set tool without its window, on the demo workspace: saving up to fifteen sets, updating
// and deleting the one chosen from the list, the texts it refuses, a file that cannot be written, and
// a set's database listed and the settings' shown again at the close.
#include "rxsetup/AscbRxTabConfigLogic.h"

#include <gtest/gtest.h>

#include <deque>

#include "platform/ByteRecord.h"
#include "tests/rxsetup/ReceiveSetupFixture.h"

namespace cvx::testing {
namespace {

// Answers the tool's set list from a queue, so a test decides beforehand which entry gets picked.
// Answers are zero-based positions in the names shown. Every call is recorded before the queue is
// looked at, so a cancelled choice leaves its caption and names behind too.
class ScriptedSetList final : public SavedSetsPrompt {
 public:
  int ChooseSet(const std::string& caption, const std::vector<std::string>& names) override {
    captions.push_back(caption);
    shown.push_back(names);
    // An exhausted queue means nothing was chosen, so a test cancels the list simply by queuing no
    // answer.
    if (answers.empty()) return -1;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }

  std::deque<int> answers;
  std::vector<std::string> captions;
  std::vector<std::vector<std::string>> shown;
};

class AscbRxTabConfigLogicTest : public ReceiveSetupFixture {
 protected:
  // The tool is built on the first call and kept, so a test can put its sets on file before the
  // tool exists. Calling this ahead of SaveSets would reverse that order.
  AscbRxTabConfigLogic& Tool() {
    if (!tool_) tool_ = std::make_unique<AscbRxTabConfigLogic>(core_, list_, Paths.hardwareSetFile);
    return *tool_;
  }
  // Sets named 1..n in the file, the tool made afterwards.
  void SaveSets(int n) {
    // Names count from 1 while records count from 0: record 2 is named "3". The ASSERT_TRUE at the
    // end leaves only this helper when it fails; the calling test is marked failed but runs on.
    HardwareSetTable table;
    for (int i = 0; i < n; ++i) SetFixedText(table.records[static_cast<std::size_t>(i)].SetName, std::to_string(i + 1));
    table.count = n;
    ASSERT_TRUE(WriteHardwareSets(Paths.hardwareSetFile, table));
  }
  std::vector<std::string> NamesOnFile() const {
    // Reads the file again instead of asking the tool for its table, so the names are those really
    // written.
    const HardwareSetTable table = ReadHardwareSets(Paths.hardwareSetFile);
    std::vector<std::string> names;
    for (int i = 0; i < table.count; ++i) names.emplace_back(FixedText(table.records[static_cast<std::size_t>(i)].SetName));
    return names;
  }
  std::string Restart(const char* what) const {
    return std::string(what) + " Corvexanth must be restarted for changes to take effect.";
  }

  ScriptedSetList list_;
  std::unique_ptr<AscbRxTabConfigLogic> tool_;
};

TEST_F(AscbRxTabConfigLogicTest, TheFifteenthSetIsSavedTrimmedAndTheSixteenthRefused) {
  // Fourteen sets leave exactly one free slot: the first save lands in record 14 and brings the
  // count to 15, the second finds the table full.
  SaveSets(14);
  AscbRxTabConfigControls& c = Tool().Controls();
  // The blanks around these texts must go in both places: the record gets the trimmed text, and
  // the edit itself shows it after the save.
  c.Edit(SetField::AdapterAddress) = "  127.0.0.7 ";
  c.Edit(SetField::MapFile) = " /maps/plane.map";
  c.configurationText = "Demo Baseline ";
  c.configurationIndex = 0;
  dialogs_.TypeNext("  Hangar 2 ");
  Tool().SaveSetButtonClick();
  ASSERT_EQ(dialogs_.Prompts(), std::vector<std::string>{"Enter the New Set Name: Set Name:"});
  EXPECT_EQ(Shown(), std::vector<std::string>{Restart("Set saved successfully.")});
  EXPECT_EQ(dialogs_.Messages()[0].icon, DialogIcon::Information);
  EXPECT_EQ(c.Edit(SetField::AdapterAddress), "127.0.0.7");
  const HardwareSetTable table = ReadHardwareSets(Paths.hardwareSetFile);
  ASSERT_EQ(table.count, 15);
  const HardwareSetRecord& saved = table.records[14];
  EXPECT_EQ(FixedText(saved.SetName), "Hangar 2");
  EXPECT_EQ(SetText(saved, SetField::AdapterAddress), "127.0.0.7");
  EXPECT_EQ(SetText(saved, SetField::MapFile), "/maps/plane.map");
  EXPECT_EQ(FixedText(saved.ConfigurationName), "Demo Baseline");
  EXPECT_EQ(saved.ConfigurationIndex, 0);

  // The prompt count stays at 1, so a full table is refused before a name is asked for. No typed
  // name is queued for this click.
  Tool().SaveSetButtonClick();
  EXPECT_EQ(Shown().back(), "Too many sets. Must delete one first.");
  EXPECT_EQ(dialogs_.Messages().back().icon, DialogIcon::Error);
  EXPECT_EQ(dialogs_.Prompts().size(), 1u);
  EXPECT_EQ(ReadHardwareSets(Paths.hardwareSetFile).count, 15);
}

TEST_F(AscbRxTabConfigLogicTest, ABlankNameAnOverLongTextAndAnUnwritableFileSaveNothing) {
  SaveSets(2);
  const Bytes before = ReadFileBytes(Paths.hardwareSetFile);
  // Three saves are tried but only two messages come: a name of blanks is told as invalid, a
  // cancelled prompt ends silently, and the over-long text is refused after a good name.
  dialogs_.TypeNext("   ");
  Tool().SaveSetButtonClick();
  dialogs_.TypeNext(std::nullopt);
  Tool().SaveSetButtonClick();
  // One character more than the 259 that are accepted, so this sits exactly on the wrong side of
  // the limit.
  Tool().Controls().Edit(SetField::SystemConfiguration) = std::string(260, 's');
  dialogs_.TypeNext("Long");
  Tool().SaveSetButtonClick();
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Invalid Set Name",
                                               "System Configuration File is longer than 259 characters."}));
  EXPECT_EQ(Tool().Table().count, 2);
  EXPECT_EQ(ReadFileBytes(Paths.hardwareSetFile), before);

  // The table keeps a set it could not write; no success is told.
  Tool().Controls().Edit(SetField::SystemConfiguration) = std::string(259, 's');
  // The folder "missing" does not exist, so opening the file for writing fails. This second tool
  // has a table of its own that starts without sets, hence the count of 1 after its save, against
  // the 2 of the first tool.
  AscbRxTabConfigLogic unwritable(core_, list_, Paths.baseFolder + "/missing/AscbRxTabSettings.log");
  dialogs_.TypeNext("Kept");
  unwritable.Controls() = Tool().Controls();
  unwritable.SaveSetButtonClick();
  EXPECT_EQ(Shown().back(), "Error opening settings file.");
  EXPECT_EQ(unwritable.Table().count, 1);
}

TEST_F(AscbRxTabConfigLogicTest, UpdateKeepsTheChosenSetsNameAndDeleteRemovesOnlyItWithoutAsking) {
  SaveSets(5);
  Tool().Controls().Edit(SetField::Database) = "/db/new.mdb";
  // Position 2 in the list is the set named "3". The update replaces its fields from the controls
  // but not its name.
  list_.answers = {2};
  Tool().UpdateSetButtonClick();
  EXPECT_EQ(list_.captions, std::vector<std::string>{"Saved Sets"});
  EXPECT_EQ(list_.shown[0], (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  const HardwareSetTable updated = ReadHardwareSets(Paths.hardwareSetFile);
  EXPECT_EQ(FixedText(updated.records[2].SetName), "3");
  EXPECT_EQ(SetText(updated.records[2], SetField::Database), "/db/new.mdb");
  EXPECT_EQ(Shown(), std::vector<std::string>{Restart("Set updated successfully.")});

  // Position 1 is the set named "2"; the sets behind it move up, so the file holds 1, 3, 4, 5
  // without a gap.
  list_.answers = {1};
  Tool().DeleteSetButtonClick();
  EXPECT_EQ(NamesOnFile(), (std::vector<std::string>{"1", "3", "4", "5"}));
  EXPECT_EQ(Shown().back(), "Set Deleted Successfully");

  // Nothing chosen (Cancel, the close box) changes nothing.
  const Bytes before = ReadFileBytes(Paths.hardwareSetFile);
  // The answer queue is empty by now, so both clicks get -1. The two messages counted below are
  // the earlier update's and delete's.
  Tool().DeleteSetButtonClick();
  Tool().UpdateSetButtonClick();
  EXPECT_EQ(ReadFileBytes(Paths.hardwareSetFile), before);
  EXPECT_EQ(dialogs_.Messages().size(), 2u);
}

TEST_F(AscbRxTabConfigLogicTest, ALoadedSetListsItsDatabaseByNameAndTheCloseShowsTheSettingsDatabaseAgain) {
  core_.LoadFormFromSettings(true);
  const std::vector<std::string> names = core_.Controls().ConfigDBConfigComboBox;
  ASSERT_GE(names.size(), 2u);
  // The receive set-up stands on entry 1 before the tool is used; this is the selection the close
  // has to bring back.
  core_.ConfigDBConfigComboBoxChange(1);
  HardwareSetTable table;
  HardwareSetRecord& set = table.records[0];
  SetFixedText(set.SetName, "Bench");
  ASSERT_TRUE(SetSetText(set, SetField::Database, Demo("escape_demo.db")));
  ASSERT_TRUE(SetSetText(set, SetField::MauNicAddress, "127.0.0.20"));
  // Saved when the list was in another order: the index names another configuration now.
  set.ConfigurationIndex = 0;
  // Index 0 and the name of entry 1 contradict each other on purpose. The load follows the name,
  // so the tool ends on index 1.
  SetFixedText(set.ConfigurationName, names[1]);
  table.count = 1;
  ASSERT_TRUE(WriteHardwareSets(Paths.hardwareSetFile, table));

  Tool().FormShow();
  list_.answers = {0};
  Tool().LoadSetButtonClick();
  const AscbRxTabConfigControls& c = Tool().Controls();
  EXPECT_EQ(c.edits[static_cast<std::size_t>(SetField::MauNicAddress)], "127.0.0.20");
  EXPECT_EQ(c.configurations, names);
  EXPECT_EQ(c.configurationIndex, 1);
  EXPECT_EQ(c.configurationText, names[1]);
  // The listing went through the receive set-up, which shows the set's database until the close.
  LastSettings.ConfigurationIndex = 0;
  // The stored index was just set to 0, so the 1 expected next can only come from the close itself
  // and not from a value left over.
  Tool().FormClose();
  EXPECT_EQ(LastSettings.ConfigurationIndex, 1);
  EXPECT_EQ(SelectedConfigurationName, names[1]);

  Tool().Controls().Edit(SetField::Database) = Demo("none.db");
  Tool().ListDatabaseConfigurations();
  EXPECT_EQ(Shown(), std::vector<std::string>{"Database does not exist."});
}

TEST_F(AscbRxTabConfigLogicTest, EachChangeButtonPutsItsChosenFileIntoItsEdit) {
  ASSERT_EQ(kSetFileButtons.size(), 11u);
  for (const SetFileButton& button : kSetFileButtons) {
    // Each path carries its button's name, so no two are alike and a path put into the wrong edit
    // would show.
    dialogs_.ChooseFileNext("/files/" + std::string(button.button));
    Tool().FileButtonClick(button);
    EXPECT_EQ(Tool().Controls().Edit(button.field), "/files/" + std::string(button.button));
  }
  const std::vector<FileDialogRequest> requests = dialogs_.FileRequests();
  EXPECT_EQ(requests[1].title, "Select Kestrel-10 System Configuration File");
  EXPECT_EQ(requests[1].fileName, "system.cfg");
  // The first dialog opens in the configuration folder, the second in the folder of the file
  // chosen just before it.
  EXPECT_EQ(requests[0].initialFolder, config_);
  EXPECT_EQ(requests[1].initialFolder, "/files/");
  // Choosing a database also lists its configurations and selects the first. Searching backwards
  // from position 0 makes the filter check a test of its beginning only.
  dialogs_.ChooseFileNext(Demo("escape_demo.db"));
  Tool().EscDbButtonClick();
  EXPECT_EQ(dialogs_.FileRequests().back().title, "Select ESCAPE Database File");
  EXPECT_EQ(dialogs_.FileRequests().back().filter.rfind("ESCAPE Database Files|*.mdb;*.accdb;*.db|", 0), 0u);
  EXPECT_EQ(Tool().Controls().configurationIndex, 0);
  EXPECT_EQ(Tool().Controls().configurationText, "Demo Baseline");
}

}  // namespace
}  // namespace cvx::testing
