// The channel grid's editing commands on maps of one-, two- and three-word entries: which pop-up a right
// click opens, Delete, Assign Contiguous Channels, Change Channel with its overlap check, and Inspect.

#include "ui/grid/ChannelGridEditing.h"

#include "tests/ui/MapEditFixture.h"

namespace cvx::testing {
namespace {

using Outcome = ChannelNumberCheck::Outcome;

// MapOf takes a channel and a number of words for each entry and names them E0, E1 and so on. An
// entry takes one grid row for each word, and Channels() gives "name@channel" in map order.
class ChannelGridEditingTest : public MapEditTest {};

TEST_F(ChannelGridEditingTest, ARightClickSelectsItsRowWhenOutsideTheSelectionAndOpensNoMenuOnFreeRows) {
  MapOf({{0, 1}, {1, 3}, {4, 1}});  // rows 1, 2-4, 5; rows 6 on are free
  // Selection and menu are decided separately: a click outside the selection moves it even onto a
  // free row, while the menu needs an occupied one.
  const struct {
    const char* what;
    int row;
    GridSelection before, after;
    GridPopup popup;
  } cases[] = {
      {"outside the cells", 0, {2, 2}, {2, 2}, GridPopup::None},
      {"a continuation row alone", 3, {0, 0}, {3, 3}, GridPopup::OneRow},
      {"inside a selection of rows", 4, {1, 5}, {1, 5}, GridPopup::SeveralRows},
      {"outside the selection", 5, {1, 3}, {5, 5}, GridPopup::OneRow},
      {"a free row", 6, {1, 5}, {6, 6}, GridPopup::None},
      {"a free row inside a selection", 7, {1, 9}, {1, 9}, GridPopup::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Reset for each case, so that the value checked below was stored by this click.
    MapEditing.SelectedGridRow = 0;
    view_.selection = c.before;
    EXPECT_EQ(ChannelGridMouseDown(c.row, view_), c.popup);
    EXPECT_EQ(view_.selection.top, c.after.top);
    EXPECT_EQ(view_.selection.bottom, c.after.bottom);
    EXPECT_EQ(MapEditing.SelectedGridRow, c.row);
  }
}

// An entry goes as a whole when one of its rows is selected. Rows 4 to 9 begin on the last word of
// E1, so E1, E2 and E3 go and E0 stays.
TEST_F(ChannelGridEditingTest, DeleteRemovesEachEntryOnTheRowsOnceAndNothingForFreeRows) {
  const struct {
    const char* what;
    GridSelection rows;
    std::vector<std::string> left;
  } cases[] = {
      {"one row", {1, 1}, {"E1@1", "E2@4", "E3@5"}},
      {"a continuation row", {3, 3}, {"E0@0", "E2@4", "E3@5"}},
      {"rows reaching free rows", {4, 9}, {"E0@0"}},
      {"free rows alone", {7, 9}, {"E0@0", "E1@1", "E2@4", "E3@5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MapOf({{0, 1}, {1, 3}, {4, 1}, {5, 1}});  // rows 1, 2-4, 5, 6
    MapEditing.MapModifiedFlag = false;
    view_.selection = c.rows;
    // The map starts with four entries, so fewer expected ones mean that this case deletes
    // something.
    const bool changes = c.left.size() < 4;
    EXPECT_EQ(Delete1Click(view_), changes);
    EXPECT_EQ(Channels(), c.left);
    EXPECT_EQ(MapEditing.MapModifiedFlag, changes);
    for (int row = 1; row <= static_cast<int>(c.left.size()); ++row) {
      // Goes from entry to row and back. Rows left over from before the deletion would lead to
      // another entry.
      const std::int32_t entry = ChannelGrid.EntryOfRow(ChannelGrid.FirstRowOfEntry(row - 1));
      EXPECT_EQ(entry, row - 1) << "the rows follow the map";
    }
  }
}

// A selection from row 1 numbers from channel 0. One that starts at E1 keeps its channel 20 and
// counts on from there: three words put E2 at 20 + 3 = 23. Entries past the selection stay, as E2
// does at 70 for rows 1 to 3.
TEST_F(ChannelGridEditingTest, AssignContiguousChannelsNumbersEachEntryByItsWords) {
  const struct {
    const char* what;
    GridSelection rows;
    std::vector<std::string> channels;
  } cases[] = {
      {"rows 1 to 5", {1, 5}, {"E0@0", "E1@1", "E2@4"}},
      {"rows 1 to 3", {1, 3}, {"E0@0", "E1@1", "E2@70"}},
      {"with free rows", {1, 12}, {"E0@0", "E1@1", "E2@4"}},
      {"from the second entry", {2, 5}, {"E0@10", "E1@20", "E2@23"}},
      {"from a continuation row", {3, 5}, {"E0@10", "E1@20", "E2@23"}},
      {"free rows alone", {8, 12}, {"E0@10", "E1@20", "E2@70"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MapOf({{10, 1}, {20, 3}, {70, 1}});
    MapEditing.MapModifiedFlag = false;
    view_.selection = c.rows;
    view_.shown = 0;
    // The three entries take 1 + 3 + 1 = 5 rows, and the one case that starts at row 8 touches
    // free rows alone.
    const bool changes = c.rows.top < 8;
    EXPECT_EQ(AutoAssignChannels1Click(view_), changes);
    EXPECT_EQ(Channels(), c.channels);
    EXPECT_EQ(MapEditing.MapModifiedFlag, changes);
    EXPECT_EQ(view_.shown, changes ? 1 : 0);
  }
  EXPECT_TRUE(dialogs_.Messages().empty());
}

TEST_F(ChannelGridEditingTest, AssignContiguousChannelsIsRefusedWhileBlankRowsShowUnoccupiedChannels) {
  // Set before the map is built, so that the option already holds when the command runs.
  LastSettings.MiscFlags |= kMiscInsertBlankRows;
  MapOf({{10, 1}, {20, 3}});
  view_.selection = {1, 30};
  EXPECT_FALSE(AutoAssignChannels1Click(view_));
  EXPECT_EQ(Channels(), (std::vector<std::string>{"E0@10", "E1@20"}));
  EXPECT_FALSE(MapEditing.MapModifiedFlag);
  const auto messages = dialogs_.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "Feature not available when option is set to show unoccupied channels.");
  EXPECT_EQ(messages[0].caption, "Corvexanth");
  EXPECT_EQ(messages[0].icon, DialogIcon::Error);
}

TEST_F(ChannelGridEditingTest, TheChannelNumberIsCheckedAgainstEveryOtherEntrysRows) {
  // overlapped lists the channels that collide, not the entries. Three words moved to channel 0
  // cover 0 to 2 and meet the entries at 0 and 1. An entry's own rows do not count, so one at 10
  // to 12 may move to 11.
  const struct {
    const char* what;
    bool blankRows;
    std::vector<std::pair<std::uint32_t, std::int32_t>> map;
    std::int32_t entry;
    const char* typed;
    Outcome outcome;
    std::vector<std::uint32_t> overlapped;
  } cases[] = {
      {"onto another's continuation row", false, {{0, 2}, {5, 1}}, 1, "1", Outcome::Overlaps, {1}},
      {"just past it", false, {{0, 2}, {5, 1}}, 1, "2", Outcome::Accepted, {}},
      {"onto its own rows", false, {{10, 3}}, 0, "11", Outcome::Accepted, {}},
      {"unchanged", false, {{0, 1}, {10, 3}}, 1, "10", Outcome::Accepted, {}},
      {"over two entries", false, {{0, 1}, {1, 1}, {9, 3}}, 2, "0", Outcome::Overlaps, {0, 1}},
      {"past a blank row", true, {{0, 1}, {5, 2}, {20, 1}}, 2, "6", Outcome::Overlaps, {6}},
      {"empty", false, {{0, 1}}, 0, "", Outcome::KeepOpen, {}},
      {"not a number", false, {{0, 1}}, 0, "12a", Outcome::KeepOpen, {}},
      {"the highest", false, {{0, 1}}, 0, "268435455", Outcome::Accepted, {}},
      {"above the highest", false, {{0, 1}}, 0, "268435456", Outcome::KeepOpen, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LastSettings.MiscFlags = c.blankRows ? kMiscInsertBlankRows : 0;
    MapOf(c.map);
    const ChannelNumberCheck check = CheckChannelNumber(c.entry, c.typed);
    EXPECT_EQ(check.outcome, c.outcome);
    EXPECT_EQ(check.overlapped, c.overlapped);
    // KeepOpen means that the text gave no usable number, so there is no channel to compare.
    if (c.outcome != Outcome::KeepOpen) {
      EXPECT_EQ(std::to_string(check.channel), c.typed);
    }
  }
}

// Stands in for the channel dialog. An empty answer means that it was closed without OK, and asked
// keeps the entry and starting channel of each call.
class ScriptedChannelNumber final : public ChannelNumberPrompt {
 public:
  std::optional<std::uint32_t> AskChannelNumber(std::int32_t entry, std::uint32_t channel) override {
    asked.emplace_back(entry, channel);
    return answer;
  }
  std::optional<std::uint32_t> answer;
  std::vector<std::pair<std::int32_t, std::uint32_t>> asked;
};

TEST_F(ChannelGridEditingTest, ChangeChannelStartsFromTheEntrysOwnChannelAndAppliesOnlyWhatTheDialogAccepted) {
  ScriptedChannelNumber prompt;
  WindowCommands.channelNumber = &prompt;
  MapOf({{0, 1}, {10, 3}});  // rows 1, 2-4
  // Row 4 is the third word of E1 and shows channel 12, yet the dialog has to start from 10, the
  // channel of the entry.
  MapEditing.SelectedGridRow = 4;
  EXPECT_FALSE(ChangeChannel1Click(view_)) << "closed without OK";
  EXPECT_EQ(Channels(), (std::vector<std::string>{"E0@0", "E1@10"}));
  EXPECT_FALSE(MapEditing.MapModifiedFlag);

  prompt.answer = 30u;
  MapEditing.SelectedGridRow = 2;
  ASSERT_TRUE(ChangeChannel1Click(view_));
  EXPECT_EQ(Channels(), (std::vector<std::string>{"E0@0", "E1@30"}));
  // The entry now starts at 30 on row 2, so its third word on row 4 is 30 + 2 = 32.
  EXPECT_EQ(ChannelGrid.ChannelOfRow(4), 32u) << "the grid was rebuilt";
  EXPECT_TRUE(MapEditing.MapModifiedFlag);
  ASSERT_EQ(prompt.asked.size(), 2u);
  EXPECT_EQ(prompt.asked[0], std::make_pair(1, 10u)) << "a continuation row asks from the entry's channel";
  EXPECT_EQ(prompt.asked[1], std::make_pair(1, 10u));

  MapEditing.SelectedGridRow = 9;
  EXPECT_FALSE(ChangeChannel1Click(view_)) << "a free row";
  // Still two calls: a free row is turned away before the dialog is asked.
  EXPECT_EQ(prompt.asked.size(), 2u);
}

TEST_F(ChannelGridEditingTest, InspectOpensTheInspectorOfAnOccupiedRowOnceItsHookIsFilled) {
  // Static so that the lambda for the hook can count without a capture. It keeps its value when
  // the test is repeated in one process, hence the separate reset.
  static int opened = 0;
  opened = 0;
  MapOf({{0, 1}});
  MapEditing.SelectedGridRow = 1;
  // Row 1 is occupied, so the missing hook alone makes this false.
  EXPECT_FALSE(Inspect1Click());
  WindowCommands.inspectorGadget = [] { ++opened; };
  EXPECT_TRUE(Inspect1Click());
  MapEditing.SelectedGridRow = 2;
  EXPECT_FALSE(Inspect1Click());
  // Row 2 is free, so the hook ran once, for row 1.
  EXPECT_EQ(opened, 1);
}

}  // namespace
}  // namespace cvx::testing
