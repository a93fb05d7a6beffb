// The parameter transmit window's logic without its widgets: the starts it refuses, the edits that reach
// a running transmission and those that do not, what is refused while running, and the display refresh.
#include "transmit/ParamTxFormLogic.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/TempBaseFolder.h"
#include "tests/transmit/ParamTxFixture.h"

namespace cvx {
namespace {

using namespace std::chrono_literals;

// The window's typing: each cell through the grid's edit, as the operator leaves it.
void Type(ParamTxFormLogic& logic, int channel, int column, const std::string& text) {
  logic.ChannelGridSetEditText(channel + 1, column, text);
}

void ConstantRow(ParamTxFormLogic& logic, int channel, const char* type, const std::string& value) {
  Type(logic, channel, kMinColumn, value);
  Type(logic, channel, kMaxColumn, value);
  logic.TypeComboBoxChange(channel + 1, type);
}

// Starts the grid's rows toward receivers on loopback.
std::string StartTo(ParamTxFormLogic& logic, testing::BlockReceivers& receivers) {
  return logic.StartButtonClick(std::to_string(receivers.Base()), "127.0.0.1", -1);
}

// The next block on the receiver whose slot satisfies the condition, or an empty one within 3 s.
std::vector<std::uint8_t> BlockWhere(testing::UdpPeer& receiver,
                                     const std::function<bool(const std::vector<std::uint8_t>&)>& good) {
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  while (std::chrono::steady_clock::now() < deadline) {
    std::vector<std::uint8_t> block = receiver.Receive();
    if (!block.empty() && good(block)) return block;
  }
  return {};
}

TEST(ParamTxFormLogicTest, AStartIsRefusedForItsPortItsDestinationOrItsRows) {
  ParamTxFormLogic logic;
  struct Case {
    const char* port;
    const char* destination;
    int item;
    const char* error;
  };
  const Case cases[] = {
      {"", "Corvexanth [127.0.0.1]", 0, "Invalid Destination UDP Port"},
      {"0", "Corvexanth [127.0.0.1]", 0, "Invalid Destination UDP Port"},
      {"65535", "Corvexanth [127.0.0.1]", 0, "Invalid Destination UDP Port"},
      {"abc", "Corvexanth [127.0.0.1]", 0, "Invalid Destination UDP Port"},
      {"51100", "host", -1, "Invalid IP address"},
      {"51100", "0.0.0.0", -1, "Invalid IP address"},
      {"51100", "Kestrel 017 [?]", 1, "Invalid IP address"},
      {"51100", "Corvexanth [127.0.0.1]", 0, "No channels configured"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(logic.StartButtonClick(c.port, c.destination, c.item), c.error) << c.port << " " << c.destination;
    EXPECT_FALSE(logic.Running());
  }
  // Block 2 of base 65534 would be port 0; block 1 is port 65535 and fits.
  Type(logic, 512, kNameColumn, "block 2");
  EXPECT_EQ(logic.StartButtonClick("65534", "127.0.0.1", -1), "Invalid Destination UDP Port");
  Type(logic, 512, kNameColumn, "");
  Type(logic, 256, kNameColumn, "block 1");
  const testing::UdpPeer portOfBlock1("127.0.0.1", 65535);  // takes what that start sends, when free
  EXPECT_EQ(logic.StartButtonClick("65534", "127.0.0.1", -1), "");
  EXPECT_TRUE(logic.Running());
  logic.StopButtonClick();
  EXPECT_FALSE(logic.Running());

  Type(logic, 40, kChangeColumn, "fast");
  EXPECT_EQ(logic.StartButtonClick("51100", "127.0.0.1", -1), "Channel 40: 'fast' in Change per Second is not valid");
  EXPECT_FALSE(logic.Running());
}

// A loopback destination: an edit of a running row is remembered until the operator leaves the cell,
// then restarts the row at its new values; an edit that does not read leaves the thread's values.
TEST(ParamTxFormLogicTest, EditsReachTheRunningTransmissionWhenTheOperatorLeavesTheCell) {
  testing::BlockReceivers receivers(1);
  ASSERT_TRUE(receivers.Ready());
  ParamTxFormLogic logic;
  ConstantRow(logic, 2, "Integer", "5");
  Type(logic, 3, kNameColumn, "a row without a type");
  ASSERT_EQ(StartTo(logic, receivers), "");
  EXPECT_FALSE(logic.IsCellEditable(3, kTypeColumn)) << "the type stays while running";
  EXPECT_TRUE(logic.IsCellEditable(3, kStatusColumn));
  EXPECT_FALSE(logic.IsCellEditable(3, kCurrentColumn));
  EXPECT_FALSE(logic.IsCellEditable(3, kChnColumn));
  testing::UdpPeer& block0 = receivers.Block(0);
  ASSERT_FALSE(BlockWhere(block0, [](const auto& b) { return testing::SlotValue(b, 2) == 5; }).empty());

  Type(logic, 2, kMinColumn, "9");
  Type(logic, 2, kMaxColumn, "9");
  EXPECT_EQ(logic.RememberedRow(), 3);
  Type(logic, 2, kNameColumn, "a name reaches nothing");
  EXPECT_EQ(logic.RememberedRow(), 3);
  ASSERT_EQ(logic.PushRememberedRow(), "");
  EXPECT_EQ(logic.RememberedRow(), -1);
  ASSERT_FALSE(BlockWhere(block0, [](const auto& b) { return testing::SlotValue(b, 2) == 9; }).empty());

  // A status pick goes at once.
  ASSERT_EQ(logic.StatusComboBoxChange(3, "Stale/Valid"), "");
  ASSERT_FALSE(BlockWhere(block0, [](const auto& b) { return testing::SlotStatus(b, 2) == 8; }).empty());

  Type(logic, 2, kMinColumn, "ten");
  EXPECT_EQ(logic.PushRememberedRow(), "Channel 2: 'ten' in Min Value is not valid");
  EXPECT_EQ(logic.RememberedRow(), -1);
  const auto block = BlockWhere(block0, [](const auto&) { return true; });
  EXPECT_EQ(testing::SlotValue(block, 2), 9u);
  EXPECT_EQ(testing::SlotStatus(block, 2), 8);

  // The display refresh: current values of the rows in view and the count.
  const ParamTxFormLogic::RowRange range = logic.UpdateCurrentValues(1, 10);
  EXPECT_EQ(range.first, 1);
  EXPECT_EQ(range.last, 21);
  EXPECT_EQ(logic.Grid().Cell(3, kCurrentColumn), "9");
  EXPECT_EQ(logic.Grid().Cell(4, kCurrentColumn), "") << "no type, no current value";
  EXPECT_NE(logic.DatagramCountText(), "0");

  logic.StopButtonClick();
  EXPECT_TRUE(logic.UpdateCurrentValues(1, 10).Empty());
  EXPECT_EQ(logic.DatagramCountText(), "0");
  block0.Drain();
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(block0.Receive().empty()) << "Stop ends the stream";
}

TEST(ParamTxFormLogicTest, TheRefreshCoversTheRowsAboveAndTwoScreensBelowTheTopRow) {
  testing::BlockReceivers receivers(32);
  ASSERT_TRUE(receivers.Ready());
  ParamTxFormLogic logic;
  ConstantRow(logic, 8191, "Float", "2");
  ASSERT_EQ(StartTo(logic, receivers), "");
  ASSERT_FALSE(BlockWhere(receivers.Block(31), [](const auto&) { return true; }).empty());
  struct Case {
    int top, visible, first, last;
  };
  for (const Case c : {Case{100, 20, 80, 140}, Case{20, 20, 1, 60}, Case{8180, 20, 8160, 8192}}) {
    const ParamTxFormLogic::RowRange range = logic.UpdateCurrentValues(c.top, c.visible);
    EXPECT_EQ(range.first, c.first) << c.top;
    EXPECT_EQ(range.last, c.last) << c.top;
  }
  EXPECT_EQ(logic.Grid().Cell(8192, kCurrentColumn), "2.000");
}

TEST(ParamTxFormLogicTest, ImportsAndClearAreRefusedWhileRunningAndFailedLoadsKeepTheRows) {
  testing::BlockReceivers receivers(1);
  ASSERT_TRUE(receivers.Ready());
  const testing::TempBaseFolder folder(false);
  ParamTxFormLogic logic;
  ConstantRow(logic, 0, "Integer", "1");
  const std::string missing = folder.Root() + "/missing";
  EXPECT_EQ(logic.LoadParameterFile(missing + ".prm"), "Unable to open parameter file " + missing + ".prm");
  EXPECT_EQ(logic.ImportZebConfigFile(missing + ".cfg"), "File Not Found");
  EXPECT_EQ(logic.ImportMapFile(missing + ".map"), "File Not Found");
  EXPECT_EQ(logic.Grid().Cell(1, kMinColumn), "1");

  ASSERT_EQ(logic.StartButtonClick(std::to_string(receivers.Base()), "Corvexanth [127.0.0.1]", 0), "");
  EXPECT_EQ(logic.ImportRefusal(), "Cannot import while running");
  EXPECT_EQ(logic.ClearButtonClick(), "Cannot clear while running");
  EXPECT_EQ(logic.Grid().Cell(1, kMinColumn), "1");
  const std::string saved = folder.Root() + "/running.prm";
  EXPECT_EQ(logic.SaveParameterFile(saved), "") << "saving goes on while running";
  logic.StopButtonClick();
  EXPECT_EQ(logic.ImportRefusal(), "");
  EXPECT_EQ(logic.ClearButtonClick(), "");
  EXPECT_TRUE(logic.Grid().IsRowEmpty(1));
  EXPECT_EQ(logic.LoadParameterFile(saved), "");
  EXPECT_EQ(logic.Grid().Cell(1, kTypeColumn), "Integer");
}

// An edit waiting to be pushed reaches its own channel although hiding moves its row.
TEST(ParamTxFormLogicTest, HidingOrShowingRowsPushesTheWaitingEditFirst) {
  testing::BlockReceivers receivers(1);
  ASSERT_TRUE(receivers.Ready());
  ParamTxFormLogic logic;
  ConstantRow(logic, 7, "Integer", "3");
  ASSERT_EQ(StartTo(logic, receivers), "");
  Type(logic, 7, kMinColumn, "4");
  Type(logic, 7, kMaxColumn, "4");
  ASSERT_EQ(logic.HideEmptyCheckBoxClick(true), "");
  EXPECT_EQ(logic.RememberedRow(), -1);
  EXPECT_EQ(logic.Grid().RowCount(), 2);
  ASSERT_FALSE(BlockWhere(receivers.Block(0), [](const auto& b) { return testing::SlotValue(b, 7) == 4; }).empty());

  logic.ChannelGridSetEditText(1, kMinColumn, "6");
  logic.ChannelGridSetEditText(1, kMaxColumn, "6");
  ASSERT_EQ(logic.HideEmptyCheckBoxClick(false), "");
  EXPECT_EQ(logic.Grid().Cell(8, kMinColumn), "6");
  ASSERT_FALSE(BlockWhere(receivers.Block(0), [](const auto& b) { return testing::SlotValue(b, 7) == 6; }).empty());
}

TEST(ParamTxFormLogicTest, GoToNextTakesTheFirstMatchInWrapOrderOfTheColumnsTicked) {
  ParamTxFormLogic logic;
  Type(logic, 3, kNameColumn, "Engine 12");
  Type(logic, 40, kNameColumn, "Fan");
  Type(logic, 120, kNameColumn, "Other");
  struct Case {
    const char* text;
    bool channel, name;
    int top, row;
  };
  const Case cases[] = {
      {"", true, true, 0, 0},      {"12", false, true, 0, 4},  {"12", true, false, 0, 13},
      {"12", true, true, 0, 4},    {"12", true, true, 4, 13},  {"12", true, true, 13, 113},
      {"12", true, true, 200, 213},  {"12", false, false, 0, 0}, {"fan", true, true, 100, 41},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(logic.NextButtonClick(c.text, c.channel, c.name, c.top), c.row) << c.text << " top " << c.top;
  }
}

}  // namespace
}  // namespace cvx
