/*
 * Drives the logic behind the interactive ARINC-429 form against the channel map, the label table
 * and the adapter settings, and checks the texts it returns and the commands that reach a captured
 * adapter. The tests put entries in the map, through the add path or directly as a MAP file would,
 * bind one with FormShow and then send, refresh or delete. The effect of a send is read in three
 * places: the captured command words, the stored map entry and the dialogs shown. FormShow has to
 * come first, since the later calls act on the entry it bound.
 */
#include "arinc/ARINC429InteractiveLogic.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "engine/A429LabelTable.h"
#include "engine/Arinc429Word.h"
#include "engine/FolderTree.h"
#include "engine/adapter/KEST10Cmd.h"
#include "engine/channels/ChannelGrid.h"
#include "engine/channels/Channelmap.h"
#include "engine/channels/MapEditState.h"
#include "platform/NamedMutex.h"
#include "tests/arinc/A429EntryFixture.h"
#include "tests/arinc/CommandCapture.h"
#include "tests/support/TempBaseFolder.h"
#include "ui/tree/AscbdParameterDetails.h"

namespace cvx {
namespace {

using namespace std::chrono_literals;

constexpr int kAdapter = testing::kEntryAdapter;
constexpr auto kTxData = static_cast<std::uint32_t>(AdapterCommandCode::A429TxData);
constexpr auto kTxControl = static_cast<std::uint32_t>(AdapterCommandCode::A429TxControl);

class A429InteractiveLogicTest : public testing::A429EntryTest {
 protected:
  // An entry as the add window makes it (a transmit word is defined on the adapter: its commands are
  // taken out of the capture); its index.
  std::int32_t Add(std::int32_t label, std::int32_t parity, std::int32_t channel, double rate) {
    // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns a
    // value. If the add fails, Find below gives -1 and the caller sees that.
    EXPECT_TRUE(AddArinc429ParameterToMap(kAdapter, label, "Entry", 1, parity, channel, rate));
    // Channels 4 and up transmit, so 4 is TX0 and 5 is TX1. Their two defining commands must be
    // collected before the clear, or a late one would be counted with those of the test.
    if (channel >= 4) capture_.Commands(2);
    capture_.Clear();
    return Find(channel, label);
  }
  // An ARINC-429 entry as a MAP file can hold it: any keys, no word defined.
  static std::int32_t Append(std::int32_t adapter, std::int32_t channel, std::int32_t label, std::int32_t slot) {
    ChannelMapEntry entry = DefaultChannelMapEntry();
    entry.SourceKind = kA429Hex19Ms;
    entry.SourceSize = 32;
    entry.WordTemplate = static_cast<std::int32_t>(Arinc429WordTemplate(label, 0));
    entry.Rate = 40.0;
    // The four keys together name a word: slot, adapter, channel, label. A slot of -1 stands for a
    // transmit word that has no slot yet.
    entry.Key[0] = slot;
    entry.Key[1] = adapter;
    entry.Key[2] = channel;
    entry.Key[3] = label;
    entry.ChannelNumber = ChannelGrid.ChannelOfRow(ChannelGrid.FirstFreeRow());
    ChannelMap.Append(entry, kA429Hex19Ms);
    // Sorting can move the new entry away from the end, so its index is looked up by its keys
    // afterwards and not taken from the append.
    SortChannelMap();
    BuildChannelGrid();
    return Find(channel, label, adapter);
  }
  // Gives the first entry with these keys, or -1. The slot in Key[0] is left out of the comparison
  // because a send can change it.
  static std::int32_t Find(std::int32_t channel, std::int32_t label, std::int32_t adapter = kAdapter) {
    for (std::int32_t i = 0; i < ChannelMap.Count(); ++i) {
      const ChannelMapEntry& entry = ChannelMap.Entry(i);
      if (entry.Key[1] == adapter && entry.Key[2] == channel && entry.Key[3] == label) return i;
    }
    return -1;
  }
  // The template is stored signed. The cast lets a word with bit 31, the parity bit, set compare
  // equal to the unsigned words of the commands.
  static std::uint32_t WordOf(std::int32_t entry) {
    return static_cast<std::uint32_t>(ChannelMap.Entry(entry).WordTemplate);
  }
  // Declared before logic_, so it is listening before the logic exists and is destroyed after it.
  testing::CommandCapture capture_{kAdapter};
  ARINC429InteractiveLogic logic_;
};

TEST_F(A429InteractiveLogicTest, ATransmitEntryShowsItsStoredWordAndSendsTheTypedOneOnce) {
  // Label 0301 is octal, as ARINC-429 labels are written, and channel 4 makes this a transmit
  // entry.
  const std::int32_t entry = Add(0301, 1, 4, 20.0);
  ASSERT_GE(entry, 0);
  const A429InteractiveShown shown = logic_.FormShow(entry);
  EXPECT_TRUE(shown.transmit);
  EXPECT_EQ(shown.parityChoice, 1) << "the stored word's EVEN parity, not ODD";
  EXPECT_EQ(shown.unitsChoice, kA429Hex19MsChoice);
  EXPECT_EQ(shown.info[static_cast<std::size_t>(A429InfoField::Size)], "32-Bits");
  EXPECT_EQ(shown.info[static_cast<std::size_t>(A429InfoField::BusRate)], BusRateText(20.0));
  EXPECT_EQ(shown.info[static_cast<std::size_t>(A429InfoField::MinScale)], "0.000000");
  EXPECT_EQ(shown.busRateLabel, "   Set TX Rate   ");
  EXPECT_EQ(shown.word.label, "   301  ");
  EXPECT_EQ(shown.word.rate, " 20.0");
  EXPECT_EQ(shown.word.data, " 00000h ");
  EXPECT_EQ(shown.word.sdiMs + shown.word.sdiLs + shown.word.ssmMs + shown.word.ssmLs, "0011");
  // Units choice 2 shows the whole 32-bit word, not only its data field.
  EXPECT_EQ(logic_.UpdateDataIfTX(2), FormatArinc429Word(WordOf(entry), kA429Hex32));
  EXPECT_EQ(ARINC429InteractiveLogic::ToggledCaption("0"), "1");
  EXPECT_EQ(ARINC429InteractiveLogic::ToggledCaption("1"), "0");
  // Padding around the digit is ignored, and the answer comes back without it.
  EXPECT_EQ(ARINC429InteractiveLogic::ToggledCaption(" 1 "), "0");

  // SDI 10, SSM 01, 40000 in HEX19LS (data field 1), EVEN, 50 ms of a 10 ms master rate.
  A429TypedWord typed{"1", "0", "0", "1", "40000", "50", 1, 0};
  const A429SendOutcome outcome = logic_.SetNewArinc429Value(typed);
  ASSERT_TRUE(outcome.sent);
  // SDI 10 sets bit 9 and SSM 01 sets bit 29. In HEX19LS the digits are read with the bit order
  // turned round: 40000h is bit 18 of the typed number, which lands in bit 0 of the data field,
  // bit 10 of the word.
  const std::uint32_t expected = WithArinc429Parity(0301u | 1u << 9 | 1u << 10 | 1u << 29, Arinc429Parity::Even);
  const std::vector<testing::CapturedCommand> sent = capture_.Commands(1);
  ASSERT_EQ(sent.size(), 1u) << "the slot is the entry's: no slot-count update";
  EXPECT_EQ(sent[0].code, kTxData);
  // The words are transmit channel 0, slot 0, the rate as a multiple of the master rate (50 ms /
  // 10 ms = 5) and the ARINC word.
  EXPECT_EQ(sent[0].words, (std::array<std::uint32_t, 5>{0, 0, 5, expected, 0}));
  EXPECT_EQ(WordOf(entry), expected);
  EXPECT_EQ(ChannelMap.Entry(entry).Rate, 50.0);
  EXPECT_EQ(ChannelMap.Entry(entry).Key[0], 0);
  EXPECT_TRUE(MapEditing.MapModifiedFlag);
  EXPECT_EQ(outcome.sent->parity, (expected >> 31) ? "1" : "0");
  EXPECT_EQ(outcome.sent->data, " 40000h ");
  EXPECT_EQ(outcome.busRate, BusRateText(50.0));
  // An accepted rate leaves the edit alone; only a refused one is written back.
  EXPECT_FALSE(outcome.rateEdit);
  EXPECT_TRUE(Messages().empty());
}

// The rows run on one entry and build on each other, so their order matters: a row whose rate is
// refused expects the rate stored by an earlier row. Bad data and a rate out of range still let
// the word go out, with the data cut or zeroed and the old rate kept. A rate that is no number
// stops the whole send.
TEST_F(A429InteractiveLogicTest, TypedTextsAreCheckedBeforeAnythingIsSentOrStored) {
  const std::int32_t entry = Add(0301, 0, 4, 20.0);
  logic_.FormShow(entry);
  const std::string tooLarge =
      "The entered data is too large for 19-bits, The data will be truncated and may not be what you desired.";
  const std::string rateRange = "ARINC-429 Rate must be in range 1.0 .. 1000.0 MS, Please correct";
  struct Case {
    const char* data;
    int units;
    const char* rate;
    std::vector<std::string> messages;
    bool sent;
    std::uint32_t field;
    double storedRate;
  };
  // FFFFF has 20 bits and is cut to 7FFFFh. Binary is typed with the lowest field bit first, so a
  // 1 in the 19th place is 1 << 18. The last row keeps field 4 and rate 1000 from the row before,
  // as nothing of it is stored.
  const Case cases[] = {
      {"FFFFF", 1, "20", {tooLarge}, true, 0x7FFFF, 20.0},
      {"zz",
       1,
       "20",
       {"The entered data is not hexadecimal, The field will be returned to 0. Please Try again"},
       true,
       0,
       20.0},
      {"001b",
       3,
       "20",
       {"The entered data is not binary, The field will be returned to 0. Please Try again"},
       true,
       0,
       20.0},
      {"0000000000000000001", 3, "1000", {}, true, 1u << 18, 1000.0},
      {"3", 1, "1000.5", {rateRange}, true, 3, 1000.0},
      {"4", 1, "0", {rateRange}, true, 4, 1000.0},
      {"5", 1, "fast", {"'fast' is not a valid floating point value"}, false, 4, 1000.0},
  };
  for (const Case& c : cases) {
    // The dialogs pile up over the rows, so only those shown from here on belong to this one.
    const std::size_t shownBefore = dialogs_.Messages().size();
    const A429SendOutcome outcome = logic_.SetNewArinc429Value({"0", "0", "1", "1", c.data, c.rate, 0, c.units});
    EXPECT_EQ(Messages(shownBefore), c.messages) << c.data << " " << c.rate;
    EXPECT_EQ(outcome.sent.has_value(), c.sent) << c.data << " " << c.rate;
    EXPECT_EQ(Arinc429DataField(WordOf(entry)), c.field) << c.data << " " << c.rate;
    EXPECT_EQ(ChannelMap.Entry(entry).Rate, c.storedRate) << c.data << " " << c.rate;
    // An out-of-range rate is put back in the edit as the stored one.
    if (c.messages == std::vector<std::string>{rateRange}) EXPECT_EQ(outcome.rateEdit, " 1000.0");
    EXPECT_EQ(capture_.Commands(c.sent ? 1 : 0, 1s).size(), c.sent ? 1u : 0u) << c.data << " " << c.rate;
    capture_.Clear();
  }
  for (const testing::ShownMessage& shown : dialogs_.Messages()) {
    EXPECT_EQ(shown.caption, "Corvexanth A429 Parameter Processing");
  }
}

TEST_F(A429InteractiveLogicTest, AWordWithoutASlotTakesTheNextOneOnceItsChannelHasAMasterRate) {
  // Label 0203 on channel 5 with slot -1: the word is in the map but was never defined on the
  // adapter.
  const std::int32_t entry = Append(kAdapter, 5, 0203, -1);
  logic_.FormShow(entry);
  const A429TypedWord typed{"0", "0", "1", "1", "7", "100", 0, 1};
  // Without a master rate there is nothing to divide the typed 100 ms by, so the send is refused
  // with a message and the entry keeps its missing slot.
  EXPECT_FALSE(logic_.SetNewArinc429Value(typed).sent);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].rfind("Transmit channel TX1 of Kestrel-10 17 has no master rate.", 0), 0u) << Messages()[0];
  EXPECT_TRUE(capture_.Commands(0, 1s).empty());

  A429AdapterSettings settings = A429Settings.Adapter(kAdapter);
  // Index 1 is TX1, the transmit side of map channel 5. With 25 ms the typed 100 ms becomes the
  // multiple 4 expected below.
  settings.Tx[1].MasterRateMs = 25.0;
  A429Settings.StoreAdapter(kAdapter, settings);
  ASSERT_TRUE(logic_.SetNewArinc429Value(typed).sent);
  const std::vector<testing::CapturedCommand> sent = capture_.Commands(2);
  // A new slot takes two commands, in this order: the word itself, then the control command that
  // raises the channel's slot count to 1. An entry that already has its slot sends only the first.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].code, kTxData);
  EXPECT_EQ(sent[0].words, (std::array<std::uint32_t, 5>{1, 0, 4, WordOf(entry), 0}));
  EXPECT_EQ(sent[1].code, kTxControl);
  EXPECT_EQ(sent[1].words, (std::array<std::uint32_t, 5>{1, 0x20, 0, 1, 0})) << "the slot count after a new slot";
  EXPECT_EQ(ChannelMap.Entry(entry).Key[0], 0);

  // An adapter no command can reach.
  capture_.Clear();
  // Slot 3 is given, so the missing slot can't be what stops the send; adapter 0 lies below the
  // range 1..254.
  const std::int32_t nowhere = Append(0, 4, 0204, 3);
  logic_.FormShow(nowhere);
  EXPECT_FALSE(logic_.SetNewArinc429Value(typed).sent);
  EXPECT_EQ(Messages().back(), "Kestrel ID must be in range 1..254 Decimal, Please correct");
  EXPECT_TRUE(capture_.Commands(0, 1s).empty());
}

TEST_F(A429InteractiveLogicTest, TheBoundEntryIsFoundAgainAfterTheMapMovesAndRefusedOnceGone) {
  const std::int32_t before = Add(0100, 0, 0, 50.0);
  const std::int32_t entry = Add(0301, 0, 4, 20.0);
  // The receive entry sorts ahead of the transmit one, so deleting it moves the bound entry from
  // index 1 to index 0.
  ASSERT_EQ(entry, before + 1);
  logic_.FormShow(entry);
  {
    // The map is changed while its mutex is held; the block ends the hold before the logic is
    // called again.
    MutexLock lock("MappedParametersMutex", 1s);
    ASSERT_TRUE(DeleteMapEntry(before));
  }
  const A429TypedWord typed{"0", "0", "1", "1", "12", "30", 0, 1};
  ASSERT_TRUE(logic_.SetNewArinc429Value(typed).sent);
  EXPECT_EQ(Arinc429DataField(WordOf(0)), 0x12u) << "the entry moved to index 0";
  capture_.Commands(1);
  capture_.Clear();

  // Another entry comes where it was: still not the one bound.
  {
    MutexLock lock("MappedParametersMutex", 1s);
    ASSERT_TRUE(DeleteMapEntry(0));
  }
  // Same adapter, channel and slot position in the map, but label 0302 and not 0301. A binding
  // kept as an index would now write into this stranger.
  Add(0302, 0, 4, 20.0);
  EXPECT_FALSE(logic_.SetNewArinc429Value(typed).sent);
  EXPECT_EQ(Messages(), std::vector<std::string>{"This ARINC-429 parameter is no longer in the Channel MAP."});
  EXPECT_FALSE(logic_.DeleteBoundEntry());
  // The refused delete left the other entry in place.
  EXPECT_EQ(ChannelMap.Count(), 1);
  EXPECT_TRUE(capture_.Commands(0, 1s).empty());
}

TEST_F(A429InteractiveLogicTest, AReceiveEntryFollowsTheLabelTableAndKeysOutsideItReadNothing) {
  const std::int32_t entry = Add(0132, 0, 2, 50.0);
  const std::uint32_t word = 0132u | 3u << 10 | 3u << 29;
  // Adapter 255 gets the same reading, so the zeros expected for it at the end can't come from an
  // empty table.
  for (const int adapter : {kAdapter, 255}) {
    A429LabelEntry* heard = A429LabelTable.Find(adapter, 2, 0132);
    // The period is in microseconds: 50000 shows as 50.0 ms. The other pair holds the count, 7,
    // and the freshness, 5000.
    heard->WordPeriod = A429Halves(word, 50000);
    heard->CountFreshness = A429Halves(7, 5000);
  }
  const A429InteractiveShown shown = logic_.FormShow(entry);
  EXPECT_FALSE(shown.transmit);
  EXPECT_EQ(shown.busRateLabel, "Expected RX Rate");
  EXPECT_EQ(shown.packetCount, "RX CNT: 7 ");
  EXPECT_EQ(shown.word.label, "   132  ");
  EXPECT_EQ(shown.word.rate, " 50.0");
  EXPECT_EQ(shown.word.data, " 00003h ");
  EXPECT_EQ(shown.word.parity, " 0 ");
  // Only the table changes here; the next refresh must read it anew and not repeat what FormShow
  // saw.
  A429LabelTable.Find(kAdapter, 2, 0132)->CountFreshness = A429Halves(8, 5000);
  const A429LiveTexts live = logic_.UpdateInteractiveForm(2);
  EXPECT_EQ(live.packetCount, "RX CNT: 8 ");
  EXPECT_EQ(live.word.data, FormatArinc429Word(word, kA429Hex32));
  EXPECT_FALSE(logic_.UpdateDataIfTX(2)) << "a receive entry follows at its next refresh";
  // A receive entry refuses a send quietly: the checks at the end find neither a dialog nor a
  // command.
  EXPECT_FALSE(logic_.SetNewArinc429Value({"0", "0", "0", "0", "1", "20", 0, 1}).sent);

  // A MAP file's entry of adapter 255, which no adapter has.
  logic_.FormShow(Append(255, 2, 0132, -1));
  const A429LiveTexts none = logic_.UpdateInteractiveForm(1);
  // The table holds a count of 7 for this key, yet the texts show an empty reading, as 255 is no
  // adapter's id.
  EXPECT_EQ(none.packetCount, "RX CNT: 0 ");
  EXPECT_EQ(none.word.label, "   000  ");
  EXPECT_EQ(none.word.rate, "0.0");
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(capture_.Commands(0, 1s).empty());
}

// The exports follow the MAP file when the operator saves it; a delete here writes no file.
TEST_F(A429InteractiveLogicTest, DeleteRemovesTheBoundEntryAndMarksTheMapWithoutWritingAFile) {
  // With a current map name set, an export would have a place to go, so the missing csv and the
  // unchanged cfg below mean something.
  MapEditing.CurrentMapFileName = Paths.configFolder + "bench.map";
  testing::WriteFileText(Paths.configFolder + "bench.cfg", "the configuration of the saved map");
  Add(0100, 0, 0, 50.0);
  const std::int32_t entry = Add(0101, 0, 1, 50.0);
  logic_.FormShow(entry);
  // Cleared after the adds, so that only the delete can have set it again.
  MapEditing.MapModifiedFlag = false;
  ASSERT_TRUE(logic_.DeleteBoundEntry());
  ASSERT_EQ(ChannelMap.Count(), 1);
  EXPECT_EQ(ChannelMap.Entry(0).Key[3], 0100);
  EXPECT_TRUE(MapEditing.MapModifiedFlag);
  EXPECT_FALSE(std::filesystem::exists(Paths.configFolder + "bench.csv"));
  EXPECT_EQ(testing::ReadFileText(Paths.configFolder + "bench.cfg"), "the configuration of the saved map");
  EXPECT_TRUE(Messages().empty());
}

}  // namespace
}  // namespace cvx
