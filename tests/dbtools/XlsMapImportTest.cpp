// The query-results MAP import: the rows of both workbook formats into one map, the texts and sizes of the
// row rules, the channel numbering of Load and Append to the end of the grid, and workbooks or cells that
// cannot be read leaving the map as it was, with no box under the map's mutex.

#include <filesystem>

#include "engine/channels/ChannelDecode.h"
#include "platform/ByteRecord.h"
#include "tests/dbtools/ImportFixture.h"

namespace cvx::testing {
namespace {

// Runs ImportXlsMapFile on small workbooks and compares the global ChannelMap, the modified flag
// and the boxes shown with what the rows should give. Load replaces the map and numbers channels
// from 0; Append keeps the entries and continues after the last assigned channel. A call ends as
// Imported, Cancelled or Refused, and the last two leave the map untouched. The map and its
// modified flag persist between calls, so tests that import repeatedly clear the map or lower the
// flag first, as a Load over a modified map asks a question.
class XlsMapImportTest : public MapImportTest {
 protected:
  // Entries of one word each at the channels given, as a map already holds them.
  static void FillMap(const std::vector<std::pair<std::uint32_t, std::int32_t>>& channelsAndWords) {
    // The second value of a pair is the size in words: {10, 3} occupies channels 10 to 12.
    for (const auto& [channel, words] : channelsAndWords) {
      ChannelMapEntry entry = DefaultChannelMapEntry();
      entry.ChannelNumber = channel;
      entry.SizeInWords = words;
      entry.SourceKind = 2;
      SetFixedText(entry.DataType, "Float");
      ChannelMap.Append(entry, 1);
    }
    BuildChannelGrid();
  }
  static std::string Name(std::int32_t index) { return std::string(FixedText(ChannelMap.Entry(index).Name)); }
};

TEST_F(XlsMapImportTest, BothFormatsOfAConfigurationsQueryResultsGiveOneMap) {
  const std::string db = folder_.Root() + "/demo.db";
  ASSERT_TRUE(BuildEscapeDatabase(db));
  const std::string xlsx = EscapeWorkbook("query-results", db, 1, "demo.xlsx");
  const std::string xls = EscapeWorkbook("query-results", db, 1, "demo.xls");
  ASSERT_EQ(ImportXlsMapFile(xlsx, MapImportMode::Load), MapImportResult::Imported);
  // A copy of the entries, because the second Load replaces the map it came from.
  const std::vector<ChannelMapEntry> fromXlsx = MapEntries();
  ASSERT_EQ(fromXlsx.size(), 22u);
  // Lowered so that the second Load asks nothing and the check that it raises the flag again means
  // something.
  MapEditing.MapModifiedFlag = false;
  ASSERT_EQ(ImportXlsMapFile(xls, MapImportMode::Load), MapImportResult::Imported);
  EXPECT_TRUE(SameEntries(MapEntries(), fromXlsx));
  EXPECT_TRUE(MapEditing.MapModifiedFlag);
  EXPECT_TRUE(dialogs_.Messages().empty());

  // The first row: ADS_MODE of AIR_DATA_1, an application on a processor module (V empty).
  const ChannelMapEntry& first = ChannelMap.Entry(0);
  EXPECT_EQ(Name(0), "10, 1, 1, 1003 : ADS_MODE");
  EXPECT_EQ(FixedText(first.Group), "XLS");
  EXPECT_EQ(FixedText(first.FullName), "XLS ADS 1  ADS_PRIMARY::ADS_MODE");
  EXPECT_EQ(FixedText(first.DataType), "DiscreteStatus");
  EXPECT_EQ(FixedText(first.Description), "Air data mode");
  EXPECT_EQ(first.Rate, 25.0);
  EXPECT_EQ(first.Maximum, 3.0);
  EXPECT_EQ(first.ChannelNumber, 0u);
  // EMS runs on a NIC: V holds "NIC", the name is "instance, name" and the group "unit:0".
  std::int32_t n1 = -1;
  for (std::int32_t i = 0; i < ChannelMap.Count(); ++i) {
    if (ChannelMap.Entry(i).Key[3] == 3001) n1 = i;
  }
  // Stays -1 when no entry has 3001 as its fourth key number, and must be ruled out before it is
  // used as an index.
  ASSERT_GE(n1, 0);
  EXPECT_EQ(Name(n1), "1, N1_SPEED");
  EXPECT_EQ(FixedText(ChannelMap.Entry(n1).Group), "MAU1:0");
  EXPECT_EQ(FixedText(ChannelMap.Entry(n1).FullName), "EMS\\ENGINE_MON\\EMS_ENGINE_DATA\\N1_SPEED");
  // Channels follow one another by words; the Text of 8 bytes takes two.
  std::uint32_t next = 0;
  for (const ChannelMapEntry& entry : MapEntries()) {
    EXPECT_EQ(entry.ChannelNumber, next) << FixedText(entry.Name);
    next += static_cast<std::uint32_t>(entry.SizeInWords);
  }
  // Two imports, each with one start and one finish.
  EXPECT_EQ(progress_.events, (std::vector<std::string>{"start", "finish", "start", "finish"}));
  ASSERT_FALSE(progress_.counts.empty());
  // Rows are counted from 0, so 22 rows end at 21.
  EXPECT_EQ(progress_.counts.back(), 21);
  EXPECT_TRUE(progress_.mutexFreeWhileCounting);
}

TEST_F(XlsMapImportTest, EachRowFollowsTheRowRules) {
  LastSettings.IntegerDisplayFormat = 1;
  // Covers both naming forms. Without V, the name is the four numbers A to D followed by R; with
  // text in V, whether "NIC" or "X", it is B and R alone. The last row holds cells that are not
  // clean integers.
  const std::string book = QueryResultsWorkbook(
      R"({"A": 34, "B": 1, "C": 2, "D": 3001, "E": 32, "F": "Float", "G": "psi units, sixteen+", "H": 50,
          "I": -1.5, "J": 100, "K": 0.25, "L": 2, "M": -3, "N": "EMS", "P": "EMS_DATA", "R": "OIL", "S": "Oil"},
         {"A": 2, "B": 1, "C": 0, "D": 57, "E": 6, "F": "Binary", "N": "N", "P": "P", "R": "ALT"},
         {"A": 34, "B": 12, "C": 2, "D": 3002, "E": 40, "F": "Int", "R": "CNT", "V": "NIC", "W": "MAU1"},
         {"A": 34, "B": 1, "C": 2, "D": 3003, "E": 6, "F": "binary", "R": "RAW", "V": "X", "W": "A", "X": "B",
          "N": "N", "Y": "Y", "P": "P"},
         {"A": "7 trailing", "B": "none", "C": "-4", "D": "12.7", "E": "", "F": "Bitfield", "R": "BITS"})",
      "rules.xlsx");
  ASSERT_EQ(ImportXlsMapFile(book, MapImportMode::Load), MapImportResult::Imported);
  ASSERT_EQ(ChannelMap.Count(), 5);
  struct Expected {
    const char* name;
    const char* group;
    const char* fullName;
    std::uint32_t channel;
    std::int32_t words;
    std::int32_t sourceKind;
  };
  // Channels follow from the sizes: 32 bits take 1 word at 0, 6 Binary bytes take 2 at 1, 40 Int
  // bits take 2 at 3, 6 more bytes take 2 at 5, and the blank size still takes 1 at 7. An empty X
  // gives ":0" in the group, and empty N, Y and P leave just their separators in the full name.
  // Key cells are read up to the first character that does not belong to an integer: "7 trailing"
  // is 7 and "12.7" is 12, while "none" becomes -1.
  const Expected expected[] = {
      {"34, 1, 2, 3001 : OIL", "XLS", "XLS EMS 1  EMS_DATA::OIL", 0, 1, 2},
      {"2, 1, 0, 57 : ALT", "XLS", "XLS N 1  P::ALT", 1, 2, 2},
      {"12, CNT", "MAU1:0", "\\\\\\CNT", 3, 2, 1},
      {"1, RAW", "A:B", "N\\Y\\P\\RAW", 5, 2, 2},
      {"7, -1, -4, 12 : BITS", "XLS", "XLS  -1  ::BITS", 7, 1, 2},
  };
  for (std::int32_t i = 0; i < 5; ++i) {
    const ChannelMapEntry& e = ChannelMap.Entry(i);
    EXPECT_EQ(Name(i), expected[i].name);
    EXPECT_EQ(FixedText(e.Group), expected[i].group) << i;
    EXPECT_EQ(FixedText(e.FullName), expected[i].fullName) << i;
    EXPECT_EQ(e.ChannelNumber, expected[i].channel) << i;
    EXPECT_EQ(e.SizeInWords, expected[i].words) << i;
    EXPECT_EQ(e.SourceKind, expected[i].sourceKind) << i;
    EXPECT_EQ(e.EnumReference, 0);
  }
  const ChannelMapEntry& oil = ChannelMap.Entry(0);
  // The units text is cut to the 15 characters its field keeps.
  EXPECT_EQ(FixedText(oil.Units), "psi units, sixt");
  EXPECT_EQ(oil.Rate, 50.0);
  EXPECT_EQ(oil.Minimum, -1.5);
  EXPECT_EQ(oil.Maximum, 100.0);
  EXPECT_EQ(oil.Resolution, 0.25);
  EXPECT_EQ(oil.Scale, 2.0);
  EXPECT_EQ(oil.Offset, -3.0);
  EXPECT_EQ(FixedText(oil.Description), "Oil");
  const ChannelMapEntry& bits = ChannelMap.Entry(4);
  EXPECT_EQ(bits.Key[1], -1);
  // A blank size is stored as 0 even though the entry occupies one word of the map.
  EXPECT_EQ(bits.SourceSize, 0);
  EXPECT_EQ(bits.Rate, 0.0);
  EXPECT_EQ(ChannelMap.DecodeItem(4).DecodeType, 8);
}

TEST_F(XlsMapImportTest, AppendContinuesAfterTheLastAssignedChannelAndAnEmptyFirstRowAddsNothing) {
  // One row of 32 bits, so each append below adds a single entry of one word.
  const std::string one = QueryResultsWorkbook(R"({"A": 1, "E": 32, "F": "Float", "R": "X"})", "one.xlsx");
  struct Case {
    std::vector<std::pair<std::uint32_t, std::int32_t>> map;
    std::uint32_t channel;
  };
  // The new channel is the last assigned channel plus its words: 10 + 3 gives 13 and 10 + 1 gives
  // 11. In the last case 10 + 2 gives 12, so the unassigned entry is passed over instead of being
  // taken as the highest. An empty map starts at 0.
  const Case cases[] = {
      {{}, 0}, {{{10, 3}}, 13}, {{{10, 1}}, 11}, {{{4, 1}, {10, 2}, {kUnassignedChannel, 1}}, 12},
  };
  for (const Case& c : cases) {
    ClearChannelMap();
    FillMap(c.map);
    ASSERT_EQ(ImportXlsMapFile(one, MapImportMode::Append), MapImportResult::Imported);
    ASSERT_EQ(ChannelMap.Count(), static_cast<std::int32_t>(c.map.size() + 1));
    EXPECT_EQ(ChannelMap.Entry(ChannelMap.Count() - 1).ChannelNumber, c.channel) << c.map.size();
  }
  // The first row has no A, and reading ends there: the row named AFTER is not taken although it
  // has a key. The result is still Imported.
  const std::string empty = QueryResultsWorkbook(R"({"B": 1, "R": "NO KEY"}, {"A": 1, "R": "AFTER"})", "empty.xlsx");
  ASSERT_EQ(ImportXlsMapFile(empty, MapImportMode::Append), MapImportResult::Imported);
  // The last case above left three entries and the one appended to them; this import adds none.
  EXPECT_EQ(ChannelMap.Count(), 4);
  // Without this the Load would ask about saving, and no answer is queued.
  MapEditing.MapModifiedFlag = false;
  ASSERT_EQ(ImportXlsMapFile(empty, MapImportMode::Load), MapImportResult::Imported);
  // A Load that finds no rows still replaces the map, leaving it empty.
  EXPECT_EQ(ChannelMap.Count(), 0);
  EXPECT_TRUE(dialogs_.Messages().empty());
}

TEST_F(XlsMapImportTest, TheRowThatWouldReachTheGridsEndIsDroppedWithOneBoxOnceTheMutexIsFree) {
  const std::string pairs = QueryResultsWorkbook(
      R"({"A": 1, "E": 64, "F": "Float", "R": "A"}, {"A": 1, "E": 64, "F": "Float", "R": "B"},
         {"A": 1, "E": 64, "F": "Float", "R": "C"}, {"A": 1, "E": 32, "F": "Float", "R": "D"})",
      "pairs.xlsx");
  // The last used channel is 16380, so row A takes 16381 and 16382. Row B, also two words, would
  // need 16383 and 16384 and is refused.
  FillMap({{16380, 1}});
  ASSERT_EQ(ImportXlsMapFile(pairs, MapImportMode::Append), MapImportResult::Imported);
  // The old entry and A. Nothing after B is added either, not even D with its single word, and one
  // box covers all the dropped rows.
  ASSERT_EQ(ChannelMap.Count(), 2);
  EXPECT_EQ(ChannelMap.Entry(1).ChannelNumber, 16381u);
  EXPECT_EQ(Name(1), "1, -1, -1, -1 : A");
  const std::vector<ShownMessage> shown = dialogs_.Messages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Parameter display is full");
  EXPECT_EQ(shown[0].caption, "Corvexanth ASCB");
  EXPECT_EQ(shown[0].icon, DialogIcon::None);
  EXPECT_TRUE(dialogs_.mutexFreeAtEveryBox);
  // Tried after the import has returned, to show that the path that ends early gives the mutex
  // back.
  EXPECT_TRUE(MutexFreeForOthers("MappedParametersMutex"));

  // A table that holds 16,385 entries takes no more.
  ClearChannelMap();
  // The entries are all unassigned and occupy no channels, so it is the number of entries that
  // stops this import, not the end of the grid.
  for (std::int32_t i = 0; i < 16385; ++i) {
    ChannelMapEntry entry = DefaultChannelMapEntry();
    entry.ChannelNumber = kUnassignedChannel;
    ChannelMap.Append(entry, 0);
  }
  ASSERT_EQ(ImportXlsMapFile(pairs, MapImportMode::Append), MapImportResult::Imported);
  EXPECT_EQ(ChannelMap.Count(), 16385);
  // One box from each of the two imports. The second also returns Imported although it added
  // nothing.
  EXPECT_EQ(dialogs_.Messages().size(), 2u);
}

TEST_F(XlsMapImportTest, AnAppendedRowTakesAClearedSlotNotTheDeletedArinc429Entrys) {
  // The label 0203 is an octal literal, 131 in decimal, as ARINC 429 labels are written in octal.
  ASSERT_TRUE(AddArinc429ParameterToMap(5, 0203, "Baro", 6, 0, 0, 50.0));
  MapEditing.MapModifiedFlag = false;
  // Empties the map again, so the import below puts its row at index 0, where the ARINC 429 entry
  // was.
  ASSERT_TRUE(DeleteMapEntry(0));
  const std::string one = QueryResultsWorkbook(R"({"A": 34, "B": 1, "C": 2, "D": 3001, "F": "Float", "R": "X"})",
                                               "one.xlsx");
  ASSERT_EQ(ImportXlsMapFile(one, MapImportMode::Append), MapImportResult::Imported);
  ASSERT_EQ(ChannelMap.Count(), 1);
  const ChannelMapEntry& entry = ChannelMap.Entry(0);
  // Source kind, word template, error counter and decoding are checked one by one, because values
  // left in the slot would make the new row be treated as the deleted parameter.
  EXPECT_EQ(entry.SourceKind, 2);
  EXPECT_EQ(SourceRangeOf(entry.SourceKind), SourceRange::AscbD);
  EXPECT_EQ(entry.WordTemplate, 0);
  EXPECT_EQ(ChannelMap.StatusErrorCounter(0), 0u);
  EXPECT_EQ(ChannelMap.DecodeItem(0).DecodeType, 1);
}

TEST_F(XlsMapImportTest, AWorkbookOrANumberCellThatCannotBeReadLeavesTheMapAsItWas) {
  FillMap({{0, 1}, {1, 2}});
  // Lowered so that the Load attempts do not ask first, and so that the check at the end can show
  // that no refused import raised it.
  MapEditing.MapModifiedFlag = false;
  const std::vector<ChannelMapEntry> before = MapEntries();
  // The first row is good and the second has text for its rate, which tests that rows already read
  // are not kept. Below the heading row, the second data row is sheet row 3, hence H3 in the
  // message.
  const std::string badRate = QueryResultsWorkbook(
      R"({"A": 1, "F": "Float", "H": 25, "R": "GOOD"}, {"A": 1, "F": "Float", "H": "fast", "R": "BAD"})", "rate.xlsx");
  const std::string truncated = folder_.Root() + "/truncated.xls";
  const std::vector<std::uint8_t> bytes = ReadFileBytes(SharedFixture("excel/libreoffice/rctexport.xls"));
  // Keeps the first 5000 bytes, so the file begins like a real workbook and breaks off.
  WriteFileBytes(truncated, bytes.data(), 5000);
  const std::string notWorkbook = folder_.Root() + "/text.xlsx";
  WriteFileText(notWorkbook, "not a workbook");
  struct Case {
    std::string path;
    std::vector<std::string> named;
  };
  // The texts listed for a path must all appear in its message. A bad cell is named with its
  // position and content, the other files by path.
  std::vector<Case> cases = {
      {badRate, {badRate, "H3", "\"fast\""}},
      {truncated, {truncated}},
      {notWorkbook, {notWorkbook}},
      {folder_.Root() + "/missing.xlsx", {folder_.Root() + "/missing.xlsx"}},
  };
  for (const char* damaged : {"xls-segv-A.xls", "xls-iconv-stack-B.min.xls", "xls-memcpy-heap-C.xls",
                              "xls-memcpy-heap-D.xls", "xls-gsf-leak-E.xls"}) {
    const std::string path = SharedFixture(std::string("damaged-xls/") + damaged);
    cases.push_back({path, {path}});
  }
  for (const Case& c : cases) {
    // Both modes run against the same map without refilling it, which works because every refusal
    // has to leave it unchanged.
    for (MapImportMode mode : {MapImportMode::Load, MapImportMode::Append}) {
      const std::size_t shownBefore = dialogs_.Messages().size();
      EXPECT_EQ(ImportXlsMapFile(c.path, mode), MapImportResult::Refused) << c.path;
      EXPECT_TRUE(SameEntries(MapEntries(), before)) << c.path;
      const std::vector<ShownMessage> shown = dialogs_.Messages();
      // A refusal shows exactly one box; the count is taken before each attempt because messages
      // pile up over the loops.
      ASSERT_EQ(shown.size(), shownBefore + 1) << c.path;
      for (const std::string& part : c.named) EXPECT_NE(shown.back().text.find(part), std::string::npos) << shown.back().text;
      EXPECT_EQ(shown.back().icon, DialogIcon::Error);
    }
  }
  EXPECT_FALSE(MapEditing.MapModifiedFlag);
  EXPECT_TRUE(dialogs_.mutexFreeAtEveryBox);
  EXPECT_TRUE(MutexFreeForOthers("MappedParametersMutex"));
}

TEST_F(XlsMapImportTest, LoadOverUnsavedEditsAsksFirstAndAppendAsksNothing) {
  const std::string one = QueryResultsWorkbook(R"({"A": 1, "F": "Float", "R": "X"})", "one.xlsx");
  FillMap({{0, 1}, {1, 1}});
  MapEditing.MapModifiedFlag = true;
  // Cancel is answered before the import has begun: no progress event is recorded and both entries
  // stay.
  dialogs_.script.AnswerNext(DialogResult::Cancel);
  EXPECT_EQ(ImportXlsMapFile(one, MapImportMode::Load), MapImportResult::Cancelled);
  EXPECT_EQ(ChannelMap.Count(), 2);
  EXPECT_TRUE(progress_.events.empty());
  // No discards the unsaved edits, and the Load replaces the two entries with one.
  dialogs_.script.AnswerNext(DialogResult::No);
  EXPECT_EQ(ImportXlsMapFile(one, MapImportMode::Load), MapImportResult::Imported);
  EXPECT_EQ(ChannelMap.Count(), 1);
  const std::vector<ShownMessage> asked = dialogs_.Messages();
  ASSERT_EQ(asked.size(), 2u);
  for (const ShownMessage& question : asked) {
    EXPECT_EQ(question.text, "Save MAP editor first?");
    EXPECT_EQ(question.caption, "Corvexanth");
    EXPECT_EQ(question.buttons, DialogButtons::YesNoCancel);
  }
  // The Load just done left the map modified, yet Append shows no third question, since it
  // discards nothing.
  EXPECT_EQ(ImportXlsMapFile(one, MapImportMode::Append), MapImportResult::Imported);
  EXPECT_EQ(ChannelMap.Count(), 2);
  EXPECT_EQ(dialogs_.Messages().size(), 2u);
  EXPECT_TRUE(MapEditing.MapModifiedFlag);
}

}  // namespace
}  // namespace cvx::testing
