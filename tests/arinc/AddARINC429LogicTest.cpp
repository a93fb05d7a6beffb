#include "arinc/AddARINC429Logic.h"

#include <gtest/gtest.h>

#include "engine/Arinc429Word.h"
#include "engine/channels/Channelmap.h"
#include "platform/ByteRecord.h"
#include "tests/arinc/A429EntryFixture.h"
#include "tests/arinc/CommandCapture.h"

namespace cvx {
namespace {

class AddA429LogicTest : public testing::A429EntryTest {
 protected:
  static void Hear(int adapter, int channel, int label, std::uint32_t periodUs, std::uint32_t freshness = 5000) {
    A429LabelEntry* entry = A429LabelTable.Find(adapter, channel, label);
    entry->WordPeriod = A429Halves(static_cast<std::uint32_t>(label), periodUs);
    entry->CountFreshness = A429Halves(0, freshness);
  }

  AddARINC429Logic logic_;
};

TEST_F(AddA429LogicTest, WithoutAnAdapterTheDefaultsAddLabel377OfAdapter1) {
  const AddA429Controls shown = logic_.FormShow();
  EXPECT_TRUE(logic_.AdapterLines().empty());
  EXPECT_EQ(logic_.SelectedLine(), -1);
  EXPECT_EQ(shown.adapterId, " 1 ");
  EXPECT_EQ(shown.label, "377");
  EXPECT_EQ(shown.rate, "100.0");
  EXPECT_EQ(shown.description, u"ARINC-429 Data");
  EXPECT_EQ(shown.channel, 0);
  EXPECT_EQ(shown.parity, 0);
  EXPECT_EQ(shown.units, 1);
  EXPECT_FALSE(logic_.UseKestrel10DblClick(0));

  ASSERT_TRUE(logic_.OKClick(shown));
  ASSERT_EQ(ChannelMap.Count(), 1);
  const ChannelMapEntry& added = ChannelMap.Entry(0);
  EXPECT_EQ(added.Key[1], 1);
  EXPECT_EQ(added.Key[2], 0);
  EXPECT_EQ(added.Key[3], 0377);
  EXPECT_EQ(added.Rate, 100.0);
  EXPECT_EQ(added.SourceKind, kA429Hex19Ms);
  EXPECT_EQ(FixedText(added.Description), "ARINC-429 Data");
  EXPECT_TRUE(MapEditing.MapModifiedFlag);
  EXPECT_TRUE(dialogs_.Messages().empty());

  testing::MakeAdapterLive(17);
  testing::MakeAdapterLive(254);
  EXPECT_EQ(logic_.FormShow().adapterId, " 17 ");
  EXPECT_EQ(logic_.AdapterLines(), (std::vector<std::string>{"KestrelID: 017", "KestrelID: 254"}));
  EXPECT_EQ(logic_.SelectedLine(), 0);
  EXPECT_EQ(logic_.UseKestrel10DblClick(1), " 254 ");
  EXPECT_FALSE(logic_.UseKestrel10DblClick(-1));
  EXPECT_EQ(logic_.SelectedLine(), 1);
}

TEST_F(AddA429LogicTest, OkChecksTheAdapterTheLabelAndTheRateInThatOrder) {
  const std::string id = "Kestrel ID must be in range 1..254 Decimal, Please correct";
  const std::string label = "ARINC-429 Label must be in range 001..377 Octal, Please correct";
  const std::string rate = "ARINC-429 Rate must be in range 1.0 .. 1000.0 MS, Please correct";
  struct Case {
    const char* id;
    const char* label;
    const char* rate;
    std::string refusal;  // empty: added
  };
  const Case cases[] = {
      {"0", "999", "0", id},
      {"255", "12", "50", id},
      {" 254 ", " 012", "50", ""},
      {"1", "0", "50", label},
      {"1", "400", "50", label},
      {"1", "999", "50", label},
      {"1", "8", "50", label},
      {"1", "377", "50", ""},
      {"1", "1", "0.5", rate},
      {"1", "2", "1000", ""},
      {"1", "3", "1000.5", rate},
      {"1", "3", "1001", rate},
      {"1", "3", "x", "'x' is not a valid floating point value"},
      // No number in the id edit: the adapter of the last OK stays.
      {"", "4", "1", ""},
  };
  logic_.FormShow();
  std::int32_t added = 0;
  for (const Case& c : cases) {
    const std::size_t shownBefore = dialogs_.Messages().size();
    AddA429Controls typed{c.label, c.id, 1, 1, 0, c.rate, u"typed"};
    EXPECT_EQ(logic_.OKClick(typed), c.refusal.empty()) << c.id << " " << c.label << " " << c.rate;
    const std::vector<std::string> refusals =
        c.refusal.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.refusal};
    EXPECT_EQ(Messages(shownBefore), refusals) << c.id << " " << c.label << " " << c.rate;
    if (c.refusal.empty()) ++added;
  }
  for (const testing::ShownMessage& shown : dialogs_.Messages()) {
    EXPECT_EQ(shown.caption, "Corvexanth A429 Parameter Processing");
  }
  ASSERT_EQ(ChannelMap.Count(), added);
  const ChannelMapEntry& last = ChannelMap.Entry(added - 1);
  EXPECT_EQ(last.Key[1], 1);
  EXPECT_EQ(last.Key[3], 4);
  EXPECT_EQ(last.SourceKind, kA429Hex19Ls);
  EXPECT_EQ(ChannelMap.Entry(0).Key[1], 254);
  EXPECT_EQ(ChannelMap.Entry(0).Key[3], 012);
}

TEST_F(AddA429LogicTest, TheListsHoldTheFreshLabelsOfTheAdapterInTheIdEdit) {
  Hear(17, 2, 0132, 100000);
  Hear(17, 2, 012, 50000);
  Hear(17, 2, 0200, 50000, 0);
  Hear(17, 0, 01, 12345);
  Hear(18, 1, 01, 50000);
  const std::array<std::vector<std::string>, 4> heard = {
      std::vector<std::string>{"001  12.3 MS"}, {}, {"012  50.0 MS", "132  100.0 MS"}, {}};
  EXPECT_EQ(logic_.RefreshLabelLists(" 17 "), heard);
  const std::optional<PickedA429Label> picked = logic_.RXListClick(2, 0);
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->label, " 012");
  EXPECT_EQ(picked->channel, 2);
  EXPECT_EQ(picked->rate, "50.0");
  EXPECT_FALSE(logic_.RXListClick(2, 2));
  EXPECT_FALSE(logic_.RXListClick(1, 0));
  EXPECT_EQ(logic_.RefreshLabelLists("1x"), heard) << "no number: the adapter stays";
  EXPECT_EQ(logic_.RefreshLabelLists("999"), (std::array<std::vector<std::string>, 4>{})) << "past the table";

  // A label whose freshness ran out leaves the list at the next refresh.
  A429LabelTable.Find(17, 2, 012)->CountFreshness = A429Halves(0, 0);
  EXPECT_EQ(logic_.RefreshLabelLists(" 17 ")[2], std::vector<std::string>{"132  100.0 MS"});
}

TEST_F(AddA429LogicTest, TheDescriptionIsCutTo99BytesOfWindows1252AndAFullDisplayAddsNothing) {
  logic_.FormShow();
  std::u16string description = u"\u00C9tat \u4E2D ";
  description.append(120, u'x');
  ASSERT_TRUE(logic_.OKClick({"12", "17", 0, 0, 1, "50", description}));
  const std::string_view stored = FixedText(ChannelMap.Entry(0).Description);
  ASSERT_EQ(stored.size(), 99u);
  EXPECT_EQ(stored.substr(0, 8), "\xC9tat ? x");

  for (std::uint32_t channel = 1; channel < 16384; ++channel) {
    ChannelMapEntry entry = DefaultChannelMapEntry();
    entry.ChannelNumber = channel;
    entry.SizeInWords = 1;
    ChannelMap.Append(entry, 0);
  }
  BuildChannelGrid();
  EXPECT_FALSE(logic_.OKClick({"13", "17", 0, 0, 1, "50", u"full"}));
  const std::vector<testing::ShownMessage> shown = dialogs_.Messages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Parameter display is full");
  EXPECT_EQ(shown[0].caption, "Corvexanth Diz Adazez");
}

}  // namespace
}  // namespace cvx
