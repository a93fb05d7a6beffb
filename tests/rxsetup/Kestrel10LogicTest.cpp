#include "rxsetup/Kestrel10Logic.h"

#include <gtest/gtest.h>

#include "engine/Socketclass.h"
#include "tests/rxsetup/AdapterFixture.h"

namespace cvx::testing {
namespace {

std::vector<std::string> ItemTexts(const Kestrel10Logic& logic) {
  std::vector<std::string> texts;
  for (const AdapterListItem& item : logic.Items()) texts.push_back(item.text);
  return texts;
}

using Kestrel10LogicTest = AdapterFixture;

TEST_F(Kestrel10LogicTest, TheListHoldsTheLiveAdaptersAscendingAndKeepsALiveSelection) {
  Kestrel10Logic logic;
  logic.KestrelFormCreate();
  EXPECT_TRUE(logic.Items().empty());
  EXPECT_EQ(logic.SelectedRow(), -1);
  EXPECT_EQ(AdapterLink.SelectedAdapterId, 0);

  MakeLive(17, StatusOfLevel(5));
  MakeLive(3, StatusOfLevel(12));
  MakeLive(254, StatusOfLevel(12));
  logic.KestrelFormCreate();
  EXPECT_EQ(ItemTexts(logic), (std::vector<std::string>{"KestrelID: 003", "KestrelID: 017", "KestrelID: 254"}));
  EXPECT_EQ(logic.SelectedRow(), 0);
  EXPECT_EQ(AdapterLink.SelectedAdapterId, 3);

  logic.OnDoubleListBoxClick(1);
  EXPECT_EQ(AdapterLink.SelectedAdapterId, 17);
  logic.OnDoubleListBoxClick(-1);
  EXPECT_EQ(AdapterLink.SelectedAdapterId, 17) << "a click on no item";
  // Showing the window again leaves the adapter the receive set-up and the other windows work on.
  logic.KestrelFormCreate();
  EXPECT_EQ(logic.SelectedRow(), 1);
  EXPECT_EQ(AdapterLink.SelectedAdapterId, 17);

  LetEveryAdapterGo();
  MakeLive(254, StatusOfLevel(12));
  logic.KestrelFormCreate();
  EXPECT_EQ(ItemTexts(logic), (std::vector<std::string>{"KestrelID: 254"}));
  EXPECT_EQ(AdapterLink.SelectedAdapterId, 254);
}

TEST_F(Kestrel10LogicTest, ASwitchClickAsksForTheOtherReceiverOfItsBusAsTheStatusLastSaid) {
  const struct {
    std::uint8_t byte6;
    int bus;
    std::uint32_t request;
  } cases[] = {{0x01, 0, 2}, {0x02, 0, 1}, {0x02, 1, 8}, {0x01, 1, 4}, {0x03, 1, 8}};
  Kestrel10Logic logic;
  for (const auto& c : cases) {
    AdapterStatusRecord status = StatusOfLevel(12);
    status.BusMediaFlags = c.byte6;
    MakeLive(9, status);
    AdapterLink.SelectedAdapterId = 9;
    c.bus == 0 ? logic.ASCB0_switchChange() : logic.ASCB1_switchChange();
    EXPECT_EQ(TakeArmedCommands(), (std::vector<ArmedCommand>{{9, 2, {c.request, 0, 0}}})) << int{c.byte6} << c.bus;
  }
  // No presence check beyond an adapter being chosen: a gone one still gets it.
  LetEveryAdapterGo();
  logic.ASCB0_switchChange();
  EXPECT_EQ(TakeArmedCommands().size(), 1u);
  AdapterLink.SelectedAdapterId = 0;
  logic.ASCB0_switchChange();
  logic.ASCB1_switchChange();
  EXPECT_TRUE(TakeArmedCommands().empty());
  EXPECT_EQ(BoxTexts(), std::vector<std::string>(2, "No Kestrel-10s connected."));
}

TEST_F(Kestrel10LogicTest, RecordControlOpensTheMultiStreamWindowUnlessALiveAdapterCannotRecordSeveralStreams) {
  const struct {
    bool live;
    std::uint32_t level;
    std::uint8_t capabilities;
    RecordingWindowChoice window;
  } cases[] = {{false, 5, 0, RecordingWindowChoice::MultiStream},
               {true, 6, 0x20, RecordingWindowChoice::MultiStream},
               {true, 6, 0xDF, RecordingWindowChoice::SingleStream},
               {true, 5, 0xFF, RecordingWindowChoice::SingleStream}};
  Kestrel10Logic logic;
  for (const auto& c : cases) {
    AdapterLink.Reset();
    MakeLive(5, StatusOfLevel(c.level, c.capabilities));
    if (!c.live) LetEveryAdapterGo();
    AdapterLink.SelectedAdapterId = 5;
    EXPECT_EQ(logic.RecCtlButtonClick(), c.window) << c.level << " " << int{c.capabilities};
  }
  AdapterLink.SelectedAdapterId = 0;
  EXPECT_EQ(logic.RecCtlButtonClick(), RecordingWindowChoice::MultiStream);
}

TEST_F(Kestrel10LogicTest, GetSysConfigNeedsAChosenAdapterThatIsStillConnected) {
  Kestrel10Logic logic;
  AdapterLink.SelectedAdapterId = 0;
  EXPECT_EQ(logic.GetSysCfgButtonClick(), std::nullopt);
  MakeLive(17, StatusOfLevel(12));
  AdapterLink.SelectedAdapterId = 17;
  EXPECT_EQ(logic.GetSysCfgButtonClick(), 0x7F000011u);
  LetEveryAdapterGo();
  EXPECT_EQ(logic.GetSysCfgButtonClick(), std::nullopt);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"No Kestrel-10s connected.", "Selected Kestrel-10 no longer connected."}));
  for (const ShownMessage& box : dialogs_.Messages()) EXPECT_EQ(box.icon, DialogIcon::Error);
}

TEST_F(Kestrel10LogicTest, SetFromPcSendsTheClockOnlyToAnAdapterOfLevelSixWithTheSetTimeBit) {
  SocketClass adapterPort(SocketClass::kUdp);
  ASSERT_EQ(adapterPort.Bind(0), 0);
  ASSERT_EQ(adapterPort.SetNonBlocking(), 0);
  Kestrel10Logic logic(static_cast<std::uint16_t>(adapterPort.LocalPort()));
  const struct {
    std::uint32_t level;
    std::uint8_t capabilities;
    bool sent;
  } cases[] = {{5, 0x80, false}, {6, 0x7F, false}, {6, 0x80, true}};
  for (const auto& c : cases) {
    MakeLive(33, StatusOfLevel(c.level, c.capabilities));
    AdapterLink.SelectedAdapterId = 33;
    logic.SetFromPCButtonClick();
    AdapterCommandDatagram received{};
    const bool arrived = adapterPort.WaitReadable(c.sent ? 2000 : 200) == 1 &&
                         adapterPort.Receive(&received, sizeof received) == sizeof received;
    EXPECT_EQ(arrived, c.sent) << c.level << " " << int{c.capabilities};
    if (arrived) {
      EXPECT_EQ(received.Word0, 24u);
    }
  }
  AdapterLink.SelectedAdapterId = 0;
  logic.SetFromPCButtonClick();
  EXPECT_NE(adapterPort.WaitReadable(200), 1);
  EXPECT_TRUE(dialogs_.Messages().empty()) << "nothing is shown either way";
}

}  // namespace
}  // namespace cvx::testing
