/*
 * These tests drive the functions that change the channel map: additions from each source kind,
 * sorting, deletion and clearing. Most work on the global map, which the fixture empties for each
 * test, and check the entry together with its status counter and decode item, since the three must
 * move as one. Refused additions are checked for their message and for leaving the map as it was.
 * Transmit labels also go through the recording peer, which shows what was defined and when. One
 * test uses a table of its own to check the default contents of its slots.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "engine/FolderTree.h"
#include "engine/LastSettings.h"
#include "engine/channels/ChannelDecode.h"
#include "engine/channels/ChannelGrid.h"
#include "engine/channels/Channelmap.h"
#include "engine/channels/MapEditState.h"
#include "platform/ByteRecord.h"
#include "platform/NamedMutex.h"
#include "tests/engine/ChannelMapFixture.h"

namespace cvx {
namespace {

using testing::AddAscbd;
using testing::AscbdParameter;
using testing::ChannelMapTest;

std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

// One addition and what its entry must hold afterwards. The texts are the expected ones, already
// cut to the length of their fields.
struct Composition {
  const char* kind;
  std::function<bool()> add;
  std::string name, fullName, group, dataType, units, description;
  std::int32_t sourceKind, sourceSize;
  std::array<std::int32_t, 4> keys;
  std::int32_t decodeIndex, decodeType;
};

// Every source kind, each with texts too long for their fields: each is cut to its field with a NUL.
std::vector<Composition> Compositions() {
  // "3, " and 60 letters make 63 characters, of which the name keeps 49. The other ASCB-D texts
  // are cut to 147 for the path, 29 for the group, 15 for the units and 99 for the description.
  AscbdParameterToAdd wide = AscbdParameter(Repeat('N', 60), "Uint", 55);
  wide.Size = 16;
  wide.Description = Repeat('D', 120);
  wide.Units = Repeat('U', 40);
  wide.PathText = Repeat('P', 200);
  wide.GroupText = Repeat('G', 40);
  wide.Instance = 3;
  AnalogChannelToAdd analog;
  // The adapter is written with three digits, 012. The channel is padded to two places in the
  // name, ": 3", but not in the group, ":3".
  analog.AdapterId = 12;
  analog.InputChannel = 3;
  analog.Name = Repeat('a', 80);
  analog.Description = "probe";
  analog.DataType = Repeat('t', 70);
  analog.Units = "mV";
  // The names in this record stay empty, which shows that the entry takes its names from the
  // arguments of the call. Its keys are the message id, start bit, bus and message offset: 9, 4,
  // 1, 6.
  AbcVariableDefinition abc{};
  abc.Bus = 1;
  abc.MessageId = 9;
  abc.MessageOffset = 6;
  abc.StartBit = 4;
  abc.BitCount = 10;
  abc.TypeCode = 4;
  abc.Resolution = 0.5f;
  abc.Offset = 7;
  SetFixedText(abc.Units, Repeat('u', 31));
  const Arinc717ParameterRecord record{0.25, Repeat('%', 30), Repeat('T', 70)};
  // Serves as both the first and the last part of the ARINC-717 full name. The first part gives
  // 127 characters and "\GRP\" five more, which leaves 14 for the last part before the cut at 146.
  const std::string long717 = Repeat('x', 200);
  // The lambdas capture by value because they run after this function has returned and its locals
  // are gone.
  return {
      {"ASCB-D", [wide] { return AddAscbd(wide) != 0; },
       ("3, " + Repeat('N', 60)).substr(0, 49), Repeat('P', 147), Repeat('G', 29), "Uint", Repeat('U', 15),
       Repeat('D', 99), 0, 16, {7, 3, 1, 55}, kDecodeNotFound, 5},
      {"ARINC-429 receive", [] { return AddArinc429ParameterToMap(254, 0377, Repeat('d', 120), 3, 2, 3, 12.5); },
       " A429:KS254:RX3 Label: 377 ", "Kestrel-10:254 ARINC: RX3  Label: 377", " A429:KS254:RX3",
       "ARINC-429  BIN19LS ", " ", Repeat('d', 99), 103, 32, {-1, 254, 3, 0377}, kDecodeArinc429, 103},
      {"ARINC-717", [record, long717] { return AddArinc717ParameterToMap(long717, "GRP", long717, &record); },
       (" A717: " + long717).substr(0, 49), (long717.substr(0, 127) + "\\GRP\\" + long717).substr(0, 146), "A717",
       Repeat('T', 49), Repeat('%', 15), " ", 302, 32, {-1, 0, 0, -1}, kDecodeArinc717, 300},
      {"analog", [analog] { return AddAnalogChannelToMap(analog); },
       (" AIN:KS012: 3 " + Repeat('a', 80)).substr(0, 49), "Kestrel-10:012 AIN3: " + Repeat('a', 80) + " ",
       (" AIN:KS012:3 " + Repeat('a', 80)).substr(0, 29), Repeat('t', 49), "mV", "probe", 200, 32, {-1, 12, 3, -1},
       kDecodeAnalog, 200},
      {"ASCB-A/B/C", [abc] { return AddAscbAbcParameterToMap("LEFT SIDE", Repeat('m', 60), "VAR", abc); },
       ("LEFT SIDE\\" + Repeat('m', 60)).substr(0, 49), "LEFT SIDE\\" + Repeat('m', 60) + "\\VAR", "ASCB-ABC",
       "BCD", Repeat('u', 15), Repeat('m', 60), 404, 10, {9, 4, 1, 6}, kDecodeAscbAbc, 400},
  };
}

TEST_F(ChannelMapTest, EachAdditionComposesItsEntryInACleanSlot) {
  LastSettings.IntegerDisplayFormat = 0;
  for (const Composition& c : Compositions()) {
    SCOPED_TRACE(c.kind);
    // A deleted entry leaves nothing behind for the next addition.
    ASSERT_TRUE(AddArinc429ParameterToMap(1, 1, "left over", 0, 0, 0, 99.0));
    // The deleted entry had a rate of 99 and a description, so anything left in the slot would
    // show up in the checks below, such as the rate of 0 expected for most kinds.
    ASSERT_TRUE(DeleteMapEntry(ChannelMap.Count() - 1));
    // Cleared after the preparation, which changes the map as well, so that the check at the end
    // speaks for the tested addition alone.
    MapEditing.MapModifiedFlag = false;
    ASSERT_TRUE(c.add());
    const std::int32_t i = ChannelMap.Count() - 1;
    const ChannelMapEntry& e = ChannelMap.Entry(i);
    EXPECT_EQ(FixedText(e.Name), c.name);
    EXPECT_EQ(FixedText(e.FullName), c.fullName);
    EXPECT_EQ(FixedText(e.Group), c.group);
    EXPECT_EQ(FixedText(e.DataType), c.dataType);
    EXPECT_EQ(FixedText(e.Units), c.units);
    EXPECT_EQ(FixedText(e.Description), c.description);
    EXPECT_EQ(e.SourceKind, c.sourceKind);
    EXPECT_EQ(e.SourceSize, c.sourceSize);
    EXPECT_EQ((std::array<std::int32_t, 4>{e.Key[0], e.Key[1], e.Key[2], e.Key[3]}), c.keys);
    EXPECT_EQ(e.SizeInWords, 1);
    // One-word entries are added in turn to a map without gaps, so the index and the channel
    // number agree, from 0 for the first kind to 4 for the last.
    EXPECT_EQ(e.ChannelNumber, static_cast<std::uint32_t>(i));
    EXPECT_EQ(e.Rate, c.kind == std::string("ARINC-429 receive") ? 12.5 : 0.0);
    EXPECT_EQ(ChannelMap.DecodeItem(i).DecodeIndex, c.decodeIndex);
    EXPECT_EQ(ChannelMap.DecodeItem(i).DecodeType, c.decodeType);
    EXPECT_EQ(ChannelMap.StatusErrorCounter(i), 0u);
    EXPECT_TRUE(MapEditing.MapModifiedFlag);
  }
  EXPECT_EQ(MapEditing.CurrentMapFileName, Paths.configFolder + "Default_Data_MAP.map");
  // Parity choice 2 leaves bit 31 of the label word as it is.
  EXPECT_EQ(static_cast<std::uint32_t>(ChannelMap.Entry(1).WordTemplate), 0x600000FFu);
  EXPECT_EQ(ChannelMap.Entry(2).Resolution, 0.25);
  EXPECT_EQ(ChannelMap.Entry(2).Minimum, 0.0);
  EXPECT_EQ(ChannelMap.Entry(4).TypeCode, 4);
  EXPECT_EQ(ChannelMap.Entry(4).Offset, 7.0);
}

// The ASCB-D name is "%1d, %s" of the instance as a signed number and the name up to a NUL, cut to 49.
TEST_F(ChannelMapTest, AnAscbdNameIsItsInstanceAndParameterNameAsPrintfWritesThem) {
  const struct {
    std::uint32_t instance;
    std::string name, expected;
  } cases[] = {
      {0, "ALT", "0, ALT"},
      {4294967295u, "ALT", "-1, ALT"},
      {2147483648u, Repeat('N', 60), ("-2147483648, " + Repeat('N', 60)).substr(0, 49)},
      {7, std::string("ALT\0RATE", 8), "7, ALT"},
      {12, "", "12, "},
  };
  // Instance 4294967295 reads as -1 when signed. "-2147483648, " takes 13 characters and leaves
  // room for 36 of the 60 letters. The name with the NUL inside is built with its length of 8, as
  // the string would otherwise end at the NUL before the code under test saw it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    AscbdParameterToAdd parameter = AscbdParameter(c.name, "Float", 1);
    parameter.Instance = c.instance;
    ASSERT_NE(AddAscbd(parameter), 0);
    EXPECT_EQ(FixedText(ChannelMap.Entry(ChannelMap.Count() - 1).Name), c.expected);
  }
}

TEST_F(ChannelMapTest, ATransmitLabelWithoutAFreeSlotIsNotAdded) {
  // With no slots left the recording peer answers with nothing, and the addition must then leave
  // the map empty and name the adapter and channel in its message.
  txWords.slotsLeft = 0;
  EXPECT_FALSE(AddArinc429ParameterToMap(9, 0310, "tx", 2, 1, 5, 100.0));
  EXPECT_EQ(ChannelMap.Count(), 0);
  ASSERT_EQ(dialogs.Messages().size(), 1u);
  EXPECT_EQ(dialogs.Messages()[0].text, "No free ARINC-429 transmit slot on Kestrel-10 9 TX1");
}

TEST_F(ChannelMapTest, ArincParityMakesTheWordOddOrEven) {
  for (const std::int32_t choice : {0, 1}) {
    const std::uint32_t word = Arinc429WordTemplate(0203, choice);
    EXPECT_EQ(word & 0x60000300u, 0x60000000u) << "SSM 3, SDI 0";
    EXPECT_EQ(word & 0xFFu, 0203u);
    // Label 0203 has three one bits and the SSM adds two, which makes five. That is already odd,
    // so choice 0 leaves the parity bit clear, while choice 1 sets it to reach six.
    EXPECT_EQ(std::popcount(word) & 1, choice == 0 ? 1 : 0) << choice;
  }
}

TEST_F(ChannelMapTest, ATransmitLabelIsDefinedOnItsAdapterBeforeItIsAdded) {
  ASSERT_TRUE(AddArinc429ParameterToMap(9, 0310, "tx", 2, 1, 4, 100.0));
  ASSERT_EQ(txWords.definitions.size(), 1u);
  const testing::TxDefinition& d = txWords.definitions[0];
  // The requested slot is not below 256, so the recording peer hands out a new one, its first,
  // number 7. That answer, not the requested number, must be in the entry's first key. The channel
  // is counted from 0 here and from 1 in the texts, where it is TX1.
  EXPECT_EQ(d.slot, 273u);
  EXPECT_EQ(d.txChannel, 0u);
  EXPECT_EQ(d.rateMultiple, 4u);
  EXPECT_EQ(d.word, static_cast<std::uint32_t>(ChannelMap.Entry(0).WordTemplate));
  EXPECT_EQ(d.adapterId, 9);
  EXPECT_EQ(ChannelMap.Entry(0).Key[0], 7);

  // Without a master rate the rate multiple has no meaning: refused, nothing sent.
  txWords.masterRate = 0.0;
  EXPECT_FALSE(AddArinc429ParameterToMap(9, 0311, "tx", 2, 1, 5, 100.0));
  EXPECT_EQ(ChannelMap.Count(), 1);
  // Still the one definition from the first addition, so the refusal came before the peer was
  // asked.
  EXPECT_EQ(txWords.definitions.size(), 1u);
  ASSERT_EQ(dialogs.Messages().size(), 1u);
  EXPECT_EQ(dialogs.Messages()[0].caption, "Corvexanth Bus Analyzer");
}

// The word is defined under the lock that places its entry: a wait that runs out defines nothing, so no
// label transmits that no entry holds.
TEST_F(ChannelMapTest, ATransmitLabelIsDefinedOnlyUnderTheLockThatPlacesItsEntry) {
  testing::MutexHeldElsewhere other;
  other.Hold("MappedParametersMutex");
  EXPECT_FALSE(AddArinc429ParameterToMap(9, 0310, "tx", 2, 1, 4, 100.0));
  other.Release();
  EXPECT_EQ(ChannelMap.Count(), 0);
  EXPECT_TRUE(txWords.definitions.empty());

  bool definedUnderTheLock = false;
  // The hook runs inside the definition call, so it sees the state of the mutex at that very
  // moment; a check after the addition would come too late.
  txWords.onDefine = [&] { definedUnderTheLock = !testing::MutexFreeForOthers("MappedParametersMutex"); };
  ASSERT_TRUE(AddArinc429ParameterToMap(9, 0310, "tx", 2, 1, 4, 100.0));
  EXPECT_TRUE(definedUnderTheLock);
  ASSERT_EQ(txWords.definitions.size(), 1u);
  EXPECT_EQ(ChannelMap.Entry(0).Key[0], 7);
  EXPECT_TRUE(dialogs.Messages().empty());
}

TEST_F(ChannelMapTest, SortIsStableAndCarriesCountersAndDecodeItems) {
  for (const char* name : {"seven", "three-a", "three-b", "unassigned"}) AddAscbd(AscbdParameter(name, "Float", 1));
  // The two entries on channel 3 show that the sort is stable, as three-a must stay ahead of
  // three-b. The unassigned entry goes last.
  const std::uint32_t channels[] = {7, 3, 3, kUnassignedChannel};
  for (std::int32_t i = 0; i < 4; ++i) {
    ChannelMap.EditEntry(i).ChannelNumber = channels[i];
    ChannelMap.StatusErrorCounter(i) = 100 + static_cast<std::uint32_t>(i);
  }
  SortChannelMap();
  const std::vector<std::pair<std::string, std::uint32_t>> expected = {
      {"1, three-a", 3}, {"1, three-b", 3}, {"1, seven", 7}, {"1, unassigned", kUnassignedChannel}};
  // Entries 0 to 3 carried 100 to 103. Old entries 1, 2, 0 and 3 are now in order, and their
  // counters must have come with them.
  const std::uint32_t counters[] = {101, 102, 100, 103};
  for (std::int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(FixedText(ChannelMap.Entry(i).Name), expected[i].first);
    EXPECT_EQ(ChannelMap.Entry(i).ChannelNumber, expected[i].second);
    EXPECT_EQ(ChannelMap.StatusErrorCounter(i), counters[i]);
    // The CSV name has an underscore in place of the comma, so "1, seven" becomes "1_ seven".
    EXPECT_EQ(std::string(ChannelMap.DecodeItem(i).CsvName), "1_" + expected[i].first.substr(2));
  }
}

TEST_F(ChannelMapTest, DeleteMovesLaterEntriesDownAndRefusesIndexesOutsideTheMap) {
  for (const char* name : {"a", "b", "c", "d"}) AddAscbd(AscbdParameter(name, "Float", 1));
  for (std::int32_t i = 0; i < 4; ++i) ChannelMap.StatusErrorCounter(i) = 10 + static_cast<std::uint32_t>(i);

  // With four entries the last valid index is 3, so 4 is the first one outside.
  EXPECT_FALSE(DeleteMapEntry(4));
  EXPECT_FALSE(DeleteMapEntry(-1));
  EXPECT_EQ(ChannelMap.Count(), 4);

  // Deleting the last entry has nothing to move down, unlike the deletion of entry 1 below, which
  // brings "c" from index 2 to 1 along with its counter of 12.
  ASSERT_TRUE(DeleteMapEntry(3));
  EXPECT_EQ(ChannelMap.Count(), 3);
  EXPECT_EQ(FixedText(ChannelMap.Entry(2).Name), "1, c");

  ASSERT_TRUE(DeleteMapEntry(1));
  ASSERT_EQ(ChannelMap.Count(), 2);
  EXPECT_EQ(FixedText(ChannelMap.Entry(1).Name), "1, c");
  EXPECT_EQ(ChannelMap.StatusErrorCounter(1), 12u);
  EXPECT_EQ(std::string(ChannelMap.DecodeItem(1).CsvName), "1_ c");
  EXPECT_EQ(FixedText(ChannelMap.Entry(2).Name), " ") << "the freed slot holds the defaults";
  // No rebuild is called here: the deletion itself has to bring the grid up to date.
  EXPECT_EQ(ChannelGrid.EntryOfRow(2), 1);
  EXPECT_EQ(ChannelGrid.EntryOfRow(3), -1);
}

TEST_F(ChannelMapTest, SeveralEntriesGoInOnePassAndTheOthersKeepTheirOrderCountersAndDecodeItems) {
  for (const char* name : {"a", "b", "c", "d", "e"}) AddAscbd(AscbdParameter(name, "Float", 1));
  for (std::int32_t i = 0; i < 5; ++i) ChannelMap.StatusErrorCounter(i) = 10 + static_cast<std::uint32_t>(i);
  // With five entries neither index is in the map, and a call that finds nothing to delete returns
  // false.
  const std::int32_t none[] = {5, -1};
  EXPECT_FALSE(DeleteMapEntries(none));

  // Index 3 is given twice and 9 is outside the map. The repeat must not delete a second entry and
  // the 9 is passed over, so just "a" and "d" go.
  const std::int32_t chosen[] = {3, 0, 3, 9};
  ASSERT_TRUE(DeleteMapEntries(chosen));
  ASSERT_EQ(ChannelMap.Count(), 3);
  const char* kept[] = {"1, b", "1, c", "1, e"};
  for (std::int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(FixedText(ChannelMap.Entry(i).Name), kept[i]);
    EXPECT_EQ(ChannelGrid.EntryOfRow(i + 1), i);
  }
  // Entry "e" had counter 14 at index 4 and has moved down by two places.
  EXPECT_EQ(ChannelMap.StatusErrorCounter(2), 14u);
  EXPECT_EQ(std::string(ChannelMap.DecodeItem(2).CsvName), "1_ e");
  EXPECT_EQ(FixedText(ChannelMap.Entry(3).Name), " ") << "the freed slots hold the defaults";
  EXPECT_EQ(ChannelMap.StatusErrorCounter(3), 0u);
  // The order is still known: one more addition sorts without reordering.
  AddAscbd(AscbdParameter("f", "Float", 1));
  EXPECT_EQ(FixedText(ChannelMap.Entry(3).Name), "1, f");
}

TEST_F(ChannelMapTest, AFullDisplayRefusesAnAdditionWithTheMutexFree) {
  // One entry of 16384 words takes up all the rows. Row 0 is the heading and can never be free, so
  // 0 serves as the answer for no row, both from FirstFreeRow and from a refused addition.
  ASSERT_EQ(AddAscbdParameterToMap(AscbdParameter("huge", "Binary", 1), 16384), 1);
  ASSERT_EQ(ChannelGrid.FirstFreeRow(), 0);
  EXPECT_EQ(AddAscbdParameterToMap(AscbdParameter("more", "Float", 2), 1), 0);
  EXPECT_FALSE(AddAnalogChannelToMap(AnalogChannelToAdd{}));
  EXPECT_EQ(ChannelMap.Count(), 1);
  const auto messages = dialogs.Messages();
  ASSERT_EQ(messages.size(), 2u);
  for (const auto& message : messages) {
    EXPECT_EQ(message.text, "Parameter display is full");
    EXPECT_EQ(message.caption, "Corvexanth Bus Analyzer");
  }
  // Another thread can take the mutex at once.
  auto other = std::async(std::launch::async, [] {
    return MutexLock("MappedParametersMutex", std::chrono::milliseconds(0)).Locked();
  });
  EXPECT_TRUE(other.get());
}

TEST_F(ChannelMapTest, AFullTableRefusesAnAdditionWhileTheGridStillShowsFreeRows) {
  // Entries go straight into the table until Append answers with a negative index. This fills the
  // table without taking up the grid's rows the way additions do, so the refusal below has to come
  // from the table's capacity.
  while (ChannelMap.Append(DefaultChannelMapEntry(), 0) >= 0) {
  }
  ChannelGrid.Reset(ChannelMap);
  EXPECT_FALSE(ChannelMapHasRoom());
  EXPECT_FALSE(AddArinc717ParameterToMap("a", "g", "p", nullptr));
  EXPECT_EQ(ChannelMap.Count(), kChannelMapCapacity);
}

TEST_F(ChannelMapTest, MultiWordParametersTakeTheByteCountTheOperatorEnters) {
  struct Case {
    std::int32_t words;
    std::optional<std::string> typed;
    std::optional<std::int32_t> expected;
  };
  const Case cases[] = {
      {2, "ignored", 2},       {3, "10", 2},         {3, "2", 1},           {3, " 64", 16},
      {3, "1000000", 16384},   {3, "", std::nullopt}, {3, "12x", std::nullopt}, {3, std::nullopt, std::nullopt},
  };
  // Bytes become words by dividing by four and rounding down, so 10 gives 2, but 2 bytes still
  // give one word. The limit is 16384 words, which 1000000 bytes exceed. Leading blanks are
  // accepted; an empty text, trailing letters or a cancelled prompt give no count.
  for (const Case& c : cases) {
    byteCount.answer = c.typed;
    byteCount.asked.clear();
    EXPECT_EQ(ChooseAscbdWordCount(AscbdParameter("BLOCK", "Binary", 1, c.words)), c.expected) << c.typed.value_or("-");
    // Up to two words are taken without a question. Above that the operator is offered the full
    // size in bytes, 12 for three words.
    if (c.words > 2) {
      ASSERT_EQ(byteCount.asked.size(), 1u);
      EXPECT_EQ(byteCount.asked[0], std::make_pair(std::string("BLOCK"), c.words * 4));
    } else {
      EXPECT_TRUE(byteCount.asked.empty());
    }
  }
}

// The table's storage starts as zero bytes, which are not the defaults: a slot must read as the defaults
// whether it was never used or used and cleared.
TEST(ChannelMapTable, EverySlotReadsAsTheDefaultsBeforeUseAndAfterAClear) {
  ChannelMapTable table;
  const ChannelMapEntry defaults = DefaultChannelMapEntry();
  const auto expectDefaults = [&](std::int32_t slot) {
    // Compares the raw bytes of the whole entry, so old characters left behind the NUL of a text
    // would be found too.
    EXPECT_EQ(std::memcmp(&table.Entry(slot), &defaults, sizeof defaults), 0) << slot;
    EXPECT_EQ(table.DecodeItem(slot).DecodeIndex, kDecodeNotFound) << slot;
    EXPECT_EQ(table.DecodeItem(slot).ExtraIndex, -1) << slot;
    EXPECT_EQ(table.StatusErrorCounter(slot), 0u) << slot;
  };
  const std::int32_t slots[] = {0, 1, 2, kChannelMapCapacity - 1};
  for (const std::int32_t slot : slots) expectDefaults(slot);

  ChannelMapEntry entry = defaults;
  SetFixedText(entry.Name, "used");
  entry.ChannelNumber = 4;
  ASSERT_EQ(table.Append(entry, 5), 0);
  ASSERT_EQ(table.Append(entry, 5), 1);
  // Gives slot 1 a counter and a raw word of its own. Removing entry 0 moves this entry down, and
  // slot 1 must then show none of what it held.
  table.StatusErrorCounter(1) = 7;
  table.SetRawWord(1, 0x55);
  ASSERT_TRUE(table.Remove(0));
  expectDefaults(1);

  table.Clear();
  EXPECT_EQ(table.Count(), 0);
  for (const std::int32_t slot : slots) expectDefaults(slot);
  // After a clear the table starts again at index 0, and filling that slot must leave the next one
  // at its defaults.
  ASSERT_EQ(table.Append(entry, 5), 0);
  EXPECT_EQ(FixedText(table.Entry(0).Name), "used");
  EXPECT_EQ(table.DecodeItem(0).DecodeType, 5);
  expectDefaults(1);
}

TEST_F(ChannelMapTest, ClearStatusErrorCountsZeroesCountersAndTotal) {
  AddAscbd(AscbdParameter("a", "Float", 1));
  ChannelMap.StatusErrorCounter(0) = 5;
  // The total is stored apart from the counters, so both are set here and both must return to 0.
  ChannelMap.TotalStatusErrorCount = 5;
  ASSERT_TRUE(ClearStatusErrorCounts());
  EXPECT_EQ(ChannelMap.StatusErrorCounter(0), 0u);
  EXPECT_EQ(ChannelMap.TotalStatusErrorCount.load(), 0u);
}

}  // namespace
}  // namespace cvx
