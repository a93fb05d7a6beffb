// The file update's sets in a settings store of a temporary folder, and the checks of its OK that stop
// before anything is sent.
#include "rxsetup/Kest10UpdateLogic.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/qt/QSettingsRegistryStore.h"
#include "tests/rxsetup/AdapterFixture.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx::testing {
namespace {

constexpr int kAdapter = 7;

// The "Saved Sets" dialog: what it was shown, and the line the operator picks.
class PickingSets final : public SavedSetsPrompt {
 public:
  int ChooseSet(const std::string& caption, const std::vector<std::string>& names) override {
    captions.push_back(caption);
    shown = names;
    return pick;
  }
  int pick = -1;
  std::vector<std::string> captions;
  std::vector<std::string> shown;
};

class NoView final : public UpdateFormView {
 public:
  void BeginTransfer(int, int) override { began = true; }
  void ShowProgress(int) override {}
  void EndTransfer() override {}
  void CloseForm() override {}
  bool began = false;
};

class Kest10UpdateLogicTest : public AdapterFixture {
 protected:
  Kest10UpdateLogicTest() : store_(folder_.Root() + "/registry.ini") { SetAppRegistry(&store_); }
  ~Kest10UpdateLogicTest() override { SetAppRegistry(nullptr); }

  std::string SetList() { return store_.ReadString(kUpdateKey, kSetListValue).value_or("<none>"); }
  bool SetExists(const std::string& name) { return store_.KeyExists(std::string(kUpdateKey) + "\\" + name); }

  TempBaseFolder folder_{false};
  QSettingsRegistryStore store_;
  PickingSets sets_;
  Kest10UpdateLogic logic_{sets_};
};

TEST_F(Kest10UpdateLogicTest, SaveSetRefusesNamesNoSetCanHaveAndListsANameOnce) {
  const std::vector<std::string> refused = {"My Set", "", "Last", "a/b", "a\\b", std::string(256, 'n')};
  for (const std::string& name : refused) dialogs_.TypeNext(name);
  dialogs_.TypeNext("  Set2 ");
  logic_.Slot(UpdateSlot::NicReg) = {"/data/nic.le_reg", true};
  logic_.SaveSet1Click();
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"No spaces allowed in set name", "No set name given",
                                                  "The set name Last is kept for the last update",
                                                  "No '/' or '\\' allowed in set name",
                                                  "No '/' or '\\' allowed in set name",
                                                  "A set name has at most 255 characters", "Set Saved Successfully"}));
  EXPECT_EQ(dialogs_.Prompts(), std::vector<std::string>(7, "Enter the Set Name: Set Name:"));
  dialogs_.TypeNext("Set2");
  logic_.SaveSet1Click();
  dialogs_.TypeNext(std::nullopt);
  logic_.SaveSet1Click();
  EXPECT_EQ(SetList(), "Set2");
  EXPECT_EQ(store_.ReadString("Update\\Set2", "NicRegEdit"), "/data/nic.le_reg");
  EXPECT_EQ(store_.ReadString("Update\\Set2", "NicRegCheckBox"), "1");
  EXPECT_EQ(store_.ReadString("Update\\Set2", "SysCfgCheckBox"), "0");
  EXPECT_FALSE(SetExists("My Set"));
}

TEST_F(Kest10UpdateLogicTest, AtMost256SetsAreListedAndKept) {
  std::string list;
  for (int n = 0; n < 300; ++n) list += " s" + std::to_string(n);
  ASSERT_TRUE(store_.WriteString(kUpdateKey, kSetListValue, list));
  const std::vector<std::string> names = ReadSetList(store_);
  ASSERT_EQ(names.size(), kMaxUpdateSets);
  EXPECT_EQ(names.back(), "s255");

  dialogs_.TypeNext("s256");
  logic_.SaveSet1Click();
  dialogs_.TypeNext("s7");
  logic_.SaveSet1Click();
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{"At most 256 sets are kept: delete one first.", "Set Saved Successfully"}));
  EXPECT_FALSE(SetExists("s256"));
  EXPECT_TRUE(SetExists("s7"));
  EXPECT_EQ(SetList(), list) << "the list as it was";
}

TEST_F(Kest10UpdateLogicTest, DeleteTakesTheChosenSetOutAndDeleteAllKeepsTheLastUpdate) {
  ASSERT_TRUE(store_.WriteString(kUpdateKey, kSetListValue, " a  b c "));
  SlotEntries entries{};
  for (const char* name : {"a", "b", "c", "Last"}) {
    entries[0].path = std::string("/cfg/") + name + ".cfg";
    ASSERT_TRUE(SaveSetToRegistry(store_, name, entries));
  }
  sets_.pick = 1;
  logic_.DeleteSet1Click();
  EXPECT_EQ(sets_.captions.back(), "Select Set To Delete");
  EXPECT_EQ(sets_.shown, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(SetList(), "a c");
  EXPECT_FALSE(SetExists("b"));
  EXPECT_TRUE(SetExists("a") && SetExists("c"));

  dialogs_.AnswerNext(DialogResult::No);
  logic_.ClearAllSets1Click();
  EXPECT_EQ(SetList(), "a c");
  logic_.ClearAllSets1Click();
  EXPECT_EQ(SetList(), "<none>");
  EXPECT_FALSE(SetExists("a") || SetExists("c"));
  logic_.LoadLastSet1Click();
  EXPECT_EQ(logic_.Slot(UpdateSlot::SysCfg).path, "/cfg/Last.cfg");
  sets_.pick = 0;
  logic_.LoadSet1Click();
  EXPECT_EQ(sets_.captions.back(), "Select Set To Load");
  EXPECT_TRUE(sets_.shown.empty());
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Set Deleted Successfully", "Are you sure want to delete all sets?",
                                                  "Are you sure want to delete all sets?", "Sets Deleted Successfully",
                                                  "No Sets Available to Update"}));
  EXPECT_EQ(dialogs_.Messages().back().icon, DialogIcon::Warning);
}

TEST_F(Kest10UpdateLogicTest, ALoadedSetEmptiesMissingPathsAndSetsOnlyTheBoxesItHolds) {
  ASSERT_TRUE(store_.WriteString("Update\\Partial", "ConsZebEdit", "/cfg/zeb.cfg"));
  ASSERT_TRUE(store_.WriteString("Update\\Partial", "ConsZebCheckBox", "1"));
  ASSERT_TRUE(store_.WriteString("Update\\Partial", "NicRegCheckBox", "0"));
  logic_.Slot(UpdateSlot::SysCfg) = {"/old/system.cfg", true};
  logic_.Slot(UpdateSlot::NicReg) = {"/old/nic.le_reg", true};
  LoadSetFromRegistry(store_, "Partial", logic_.Slots());
  EXPECT_EQ(logic_.Slot(UpdateSlot::SysCfg), (SlotEntry{"", true}));
  EXPECT_EQ(logic_.Slot(UpdateSlot::NicReg), (SlotEntry{"", false}));
  EXPECT_EQ(logic_.Slot(UpdateSlot::ConsZeb), (SlotEntry{"/cfg/zeb.cfg", true}));
  LoadSetFromRegistry(store_, "Missing", logic_.Slots());
  EXPECT_EQ(logic_.Slot(UpdateSlot::ConsZeb), (SlotEntry{"/cfg/zeb.cfg", true}));
}

TEST_F(Kest10UpdateLogicTest, OkSavesTheLastSetAndStopsBeforeSendingOnAMissingAdapterOrFile) {
  const std::string zeb = folder_.Root() + "/zeb.cfg";
  WriteFileText(zeb, "zeb");
  // Sparse, one byte more than an upload sends.
  const std::string huge = folder_.Root() + "/mb0.srd";
  WriteFileText(huge, "");
  ASSERT_EQ(::truncate(huge.c_str(), off_t{kMaxUploadBytes} + 1), 0);
  const struct {
    const char* name;
    int selected;
    SlotEntry sysCfg;
    SlotEntry consZeb;
    const char* box;
  } cases[] = {
      {"no adapter", 0, {"", false}, {zeb, true}, "No Kestrel-10s connected."},
      {"gone adapter", 9, {"", false}, {zeb, true}, "Selected Kestrel-10 no longer active."},
      {"empty edit", kAdapter, {"", true}, {zeb, true}, "System Configuration File Not Found."},
      {"missing file", kAdapter, {zeb, false}, {zeb + ".gone", true}, "Consume ZEB Configuration File Not Found."},
      {"a folder", kAdapter, {folder_.Root(), true}, {zeb, true}, "System Configuration File Not Found."},
      {"too large", kAdapter, {huge, true}, {zeb, true}, "System Configuration File is larger than 64 MiB."},
      {"nothing checked", kAdapter, {zeb, false}, {zeb, false}, "No files selected to update."},
  };
  MakeLive(kAdapter, StatusOfLevel(6, 0x04));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDialogs dialogs;
    AdapterLink.SelectedAdapterId = static_cast<std::uint8_t>(c.selected);
    logic_.Slot(UpdateSlot::SysCfg) = c.sysCfg;
    logic_.Slot(UpdateSlot::ConsZeb) = c.consZeb;
    NoView view;
    logic_.OkButtonClick(view);
    EXPECT_FALSE(view.began);
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_EQ(dialogs.Messages()[0].text, c.box);
    EXPECT_EQ(store_.ReadString("Update\\Last", "ConsZebEdit"), c.consZeb.path);
    EXPECT_EQ(store_.ReadString("Update\\Last", "SysCfgCheckBox"), c.sysCfg.update ? "1" : "0");
  }
}

}  // namespace
}  // namespace cvx::testing
