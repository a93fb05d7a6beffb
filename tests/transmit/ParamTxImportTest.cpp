// The parameter grid's imports: the rows a ZEB configuration file and a MAP file give, in both MAP
// layouts, and the files refused whole.
#include "transmit/ParamTxImport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/channels/Channelmap.h"
#include "engine/channels/MapFile.h"
#include "platform/ByteRecord.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Cells = std::vector<std::string>;

// A ZEB record from the file layout: Ptype at 16, DPADR at 24, DPSIZE at 28, the name's 64 bytes at 32.
struct Zeb {
  // dpadr counts bytes, eight to a channel: 800 is channel 100, and 8 * 7 + 5 still falls in
  // channel 7. dpsize counts the channels a parameter takes.
  std::int32_t ptype, dpadr, dpsize;
  std::string name;
};

// The count is written as given and not taken from the records, so a test can declare more entries
// than the file holds.
Bytes ZebFile(std::uint32_t count, const std::vector<Zeb>& records) {
  Bytes bytes(4, 0);
  std::memcpy(bytes.data(), &count, 4);
  for (const Zeb& z : records) {
    Bytes record(96, 0);
    std::memcpy(record.data() + 16, &z.ptype, 4);
    std::memcpy(record.data() + 24, &z.dpadr, 4);
    std::memcpy(record.data() + 28, &z.dpsize, 4);
    // A 64-character name fills its field and leaves no terminating NUL; a shorter one is followed
    // by the zeros already there.
    std::memcpy(record.data() + 32, z.name.data(), std::min<std::size_t>(z.name.size(), 64));
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  return bytes;
}

// Name, Min, Max, Change per Second, Status and Type of a channel's row.
Cells RowOf(const ParamTxGrid& grid, int channel) {
  Cells cells;
  for (const int column : {kNameColumn, kMinColumn, kMaxColumn, kChangeColumn, kStatusColumn, kTypeColumn}) {
    cells.push_back(grid.Cell(channel + 1, column));
  }
  return cells;
}

// Together with the row checks, the count shows that an import filled no row beyond the expected
// ones.
int RowsInUse(const ParamTxGrid& grid) {
  int used = 0;
  for (int row = 1; row < grid.RowCount(); ++row) used += grid.IsRowEmpty(row) ? 0 : 1;
  return used;
}

const std::string kContinuation(kContinuationName);

TEST(ParamTxImportTest, ZebRecordsFillTheirChannelsAndTheirContinuations) {
  const std::string fullName(64, 'N');  // the whole field, no NUL
  // Two records lie outside the grid: a negative DPADR, and 8 * 8192, which is one channel past
  // the last. "Near the end" asks for five channels from 8190, where only two are left.
  const Bytes file = ZebFile(8, {Zeb{2, 8 * 50, 1, fullName}, Zeb{6, 8 * 60, 0, "No words"}, Zeb{7, 0, -3, "Minus"},
                                 Zeb{1, 800, 3, "ALTITUDE"}, Zeb{101, 8 * 7 + 5, 1, "Odd type"},
                                 Zeb{5, -8, 1, "Negative DPADR"}, Zeb{8, 8 * 8190, 5, "Near the end"},
                                 Zeb{3, 8 * 8192, 1, "Past the last"}});
  ParamTxGrid grid;
  grid.SetCell(1, kNameColumn, "replaced");
  const ParamTxImportResult result = ImportZebConfig(file, grid);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(RowOf(grid, 100), (Cells{"ALTITUDE", "", "", "", "Fresh/Valid", "Float"}));
  EXPECT_EQ(RowOf(grid, 101), (Cells{kContinuation, "", "", "", "Fresh/Valid", "Float"}));
  EXPECT_EQ(RowOf(grid, 102), (Cells{kContinuation, "", "", "", "Fresh/Valid", "Float"}));
  EXPECT_EQ(RowOf(grid, 7), (Cells{"Odd type", "", "", "", "Fresh/Valid", "Unknown"}));
  EXPECT_EQ(RowOf(grid, 8190), (Cells{"Near the end", "", "", "", "Fresh/Valid", "Bitfield"}));
  EXPECT_EQ(RowOf(grid, 8191), (Cells{kContinuation, "", "", "", "Fresh/Valid", "Bitfield"}));
  EXPECT_EQ(RowOf(grid, 50), (Cells{fullName, "", "", "", "Fresh/Valid", "Binary"}));
  EXPECT_EQ(RowOf(grid, 60), (Cells{"No words", "", "", "", "Fresh/Valid", "Status"}));
  EXPECT_EQ(RowOf(grid, 0), (Cells{"Minus", "", "", "", "Fresh/Valid", "Enum"}));
  // The nine are channels 100 to 102, 7, 8190 and 8191, 50, 60 and 0. A size of 0 or -3 still
  // fills the parameter's own row.
  EXPECT_EQ(RowsInUse(grid), 9) << "sizes of 0 and below have no continuation rows";
  EXPECT_EQ(grid.RowCount(), 8193);

  const char* kTypes[] = {"Float", "Binary", "Integer", "Text", "Unsigned", "Status", "Enum", "Bitfield"};
  // Each import puts its record on channel 0, so the type cell shows the latest Ptype; codes start
  // at 1 and the table at 0.
  for (std::int32_t ptype = 1; ptype <= 8; ++ptype) {
    ASSERT_TRUE(ImportZebConfig(ZebFile(1, {Zeb{ptype, 0, 1, "p"}}), grid).ok);
    EXPECT_EQ(grid.Cell(1, kTypeColumn), kTypes[ptype - 1]);
  }
}

TEST(ParamTxImportTest, AZebFileThatDoesNotReadWholeChangesNoRow) {
  struct Case {
    Bytes file;
    const char* error;
  };
  // The checks run in order: the file must hold its 4-byte count, the count may be 65535 at most,
  // and then the records must be there. The two files with a bad count have no records either, yet
  // the count is what gets reported.
  const std::vector<Case> cases = {
      {Bytes{1, 0}, "Invalid File Format"},
      {ZebFile(65536, {}), "Invalid Number of Entries"},
      {ZebFile(0xFFFFFFFF, {}), "Invalid Number of Entries"},
      {ZebFile(2, {Zeb{1, 0, 1, "only one"}}), "Corrupted File"},
  };
  for (const Case& c : cases) {
    ParamTxGrid grid;
    grid.SetCell(1, kNameColumn, "kept");
    const ParamTxImportResult result = ImportZebConfig(c.file, grid);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, c.error);
    // The grid must still hold its old name, so a file has to be checked before the first row is
    // touched.
    EXPECT_EQ(grid.Cell(1, kNameColumn), "kept");
  }
  // One byte missing from the last record is enough to refuse the file.
  Bytes shortRecord = ZebFile(1, {Zeb{1, 0, 1, "short"}});
  shortRecord.pop_back();
  ParamTxGrid grid;
  EXPECT_EQ(ImportZebConfig(shortRecord, grid).error, "Corrupted File");
  EXPECT_TRUE(ImportZebConfig(ZebFile(0, {}), grid).ok);
}

// Starts from the default entry and sets only what the import tests look at. sourceSize gives the
// range of an Enum, and words is the number of channels the entry takes.
ChannelMapEntry MapEntry(std::uint32_t channel, const char* dataType, double minimum, double maximum,
                         std::int32_t sourceSize = 0, std::int32_t words = 1) {
  ChannelMapEntry entry = DefaultChannelMapEntry();
  entry.ChannelNumber = channel;
  SetFixedText(entry.Name, std::string("ch") + std::to_string(channel));
  SetFixedText(entry.DataType, dataType);
  entry.Minimum = minimum;
  entry.Maximum = maximum;
  entry.SourceSize = sourceSize;
  entry.SizeInWords = words;
  return entry;
}

// One entry for each row of the table, some in other cases, and the edges of the conversions.
Bytes MapImage(MapLayout layout) {
  auto map = std::make_unique<ChannelMapTable>();
  // Channel 9 takes two words and so fills channel 10 too, while 11 stays free. Channel 9000 is
  // outside the grid, 8190 asks for nine words with room for two, and channel 0 has a negative
  // size.
  const ChannelMapEntry entries[] = {
      MapEntry(1, "ARINC-429  HEX32 ", 1, 2),
      MapEntry(2, "FlagStatus", 5, 6),
      MapEntry(3, "discretestatus", 0, 0),
      MapEntry(4, "NumericStatus", 0, 0),
      MapEntry(5, "Float", -1.5, 4.5),
      MapEntry(6, "Int", -3.7, 1e12),
      MapEntry(7, "Uint", 0, 600),
      MapEntry(8, "UINT", -1, 4294967296.0 + 5),
      MapEntry(9, "binary", 1, 2, 48, 2),
      MapEntry(12, "Text", 1, 2),
      MapEntry(13, "Bitfield", 1, 2),
      MapEntry(14, "Enum", 1, 2, 4),
      MapEntry(15, "Something else", 1, 2, 40),
      MapEntry(16, "Enum", 1, 2, -3),
      MapEntry(17, "Int", NAN, -1e12),
      MapEntry(9000, "Float", 1, 2),
      MapEntry(8190, "Uint", 0, 60, 0, 9),
      MapEntry(0, "Float", 0, 6, 0, -7),
  };
  for (const ChannelMapEntry& entry : entries) map->Append(entry, 0);
  return MapFileImage(*map, layout, 0);
}

TEST(ParamTxImportTest, MapEntriesGiveTheirTypesLimitsAndChangesInBothLayouts) {
  // Both layouts are written from the same table, so the import has to give identical rows for
  // them.
  for (const MapLayout layout : {MapLayout::Current, MapLayout::Legacy}) {
    ParamTxGrid grid;
    const ParamTxImportResult result = ImportMap(MapImage(layout), grid);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(RowOf(grid, 1), (Cells{"ch1", "", "", "", "Fresh/Valid", "Unknown"}));
    // The limits 5 and 6 in the entry are ignored: a FlagStatus runs from 0 to 1, the other two
    // status types from 0 to 3, each changing by 1.
    EXPECT_EQ(RowOf(grid, 2), (Cells{"ch2", "0", "1", "1", "Fresh/Valid", "Status"}));
    EXPECT_EQ(RowOf(grid, 3), (Cells{"ch3", "0", "3", "1", "Fresh/Valid", "Status"}));
    EXPECT_EQ(RowOf(grid, 4), (Cells{"ch4", "0", "3", "1", "Fresh/Valid", "Status"}));
    // The change per second crosses the range in a minute: (4.5 + 1.5) / 60 = 0.1.
    EXPECT_EQ(RowOf(grid, 5), (Cells{"ch5", "-1.500", "4.500", "0.100", "Fresh/Valid", "Float"}));
    // Integer limits drop their fraction and are held to the signed 32-bit range. The change is
    // worked out from the limits before that: (1e12 + 3.7) / 60 = 16666666666.728.
    EXPECT_EQ(RowOf(grid, 6), (Cells{"ch6", "-3", "2147483647", "16666666666.728", "Fresh/Valid", "Integer"}));
    EXPECT_EQ(RowOf(grid, 7), (Cells{"ch7", "0", "600", "10.000", "Fresh/Valid", "Unsigned"}));
    // Unsigned limits wrap at 2^32 where signed ones are clamped: -1 becomes 4294967295 and
    // 4294967296 + 5 becomes 5. The change again uses the unwrapped limits: 4294967302 / 60 =
    // 71582788.367.
    EXPECT_EQ(RowOf(grid, 8), (Cells{"ch8", "4294967295", "5", "71582788.367", "Fresh/Valid", "Unsigned"}));
    EXPECT_EQ(RowOf(grid, 9), (Cells{"ch9", "", "", "", "Fresh/Valid", "Binary"}));
    EXPECT_EQ(RowOf(grid, 10), (Cells{kContinuation, "", "", "", "Fresh/Valid", "Binary"}));
    EXPECT_TRUE(grid.IsRowEmpty(12)) << "channel 11";
    EXPECT_EQ(RowOf(grid, 12), (Cells{"ch12", "", "", "", "Fresh/Valid", "Text"}));
    EXPECT_EQ(RowOf(grid, 13), (Cells{"ch13", "", "", "", "Fresh/Valid", "Bitfield"}));
    // An Enum's maximum is the largest value its source size in bits can hold: 4 bits give 15, 40
    // bits are held to 32, and a negative size gives 0. An unknown type text, as on channel 15, is
    // treated as an Enum.
    EXPECT_EQ(RowOf(grid, 14), (Cells{"ch14", "0", "15", "1", "Fresh/Valid", "Enum"}));
    EXPECT_EQ(RowOf(grid, 15), (Cells{"ch15", "0", "4294967295", "1", "Fresh/Valid", "Enum"}));
    EXPECT_EQ(RowOf(grid, 16), (Cells{"ch16", "0", "0", "1", "Fresh/Valid", "Enum"}));
    EXPECT_EQ(grid.Cell(18, kMinColumn), "0") << "NaN";
    EXPECT_EQ(grid.Cell(18, kMaxColumn), "-2147483648");
    EXPECT_EQ(RowOf(grid, 8190), (Cells{"ch8190", "0", "60", "1.000", "Fresh/Valid", "Unsigned"}));
    EXPECT_EQ(RowOf(grid, 8191), (Cells{kContinuation, "", "", "", "Fresh/Valid", "Unsigned"}));
    EXPECT_EQ(RowOf(grid, 0), (Cells{"ch0", "0.000", "6.000", "0.100", "Fresh/Valid", "Float"}));
    // The 19 are channels 0 to 10, 12 to 17, 8190 and 8191.
    EXPECT_EQ(RowsInUse(grid), 19) << "a size below 1 has no continuation rows";
  }
}

TEST(ParamTxImportTest, AMapFileOfNeitherLayoutOrABadCountChangesNoRow) {
  Bytes current = MapImage(MapLayout::Current);
  Bytes truncated(current.begin(), current.end() - 1);
  Bytes longer = current;
  longer.resize(current.size() + 100, 0xAB);
  // The entry count is the second 32-bit word of the file, at byte 4.
  Bytes negative = current;
  const std::int32_t minusOne = -1;
  std::memcpy(negative.data() + 4, &minusOne, 4);
  // This is a bare header without records, so the refusal has to come from the count and not from
  // the file's length.
  Bytes huge(8, 0);
  const std::int32_t tooMany = 65536;
  std::memcpy(huge.data() + 4, &tooMany, 4);

  ParamTxGrid grid;
  ASSERT_TRUE(ImportMap(longer, grid).ok) << "bytes past the current layout's records are left";
  EXPECT_EQ(grid.Cell(8, kTypeColumn), "Unsigned");
  // Set after the successful import, so the refusals below run against a filled grid and any
  // clearing would show.
  grid.SetCell(1, kNameColumn, "kept");
  struct Case {
    const Bytes& file;
    const char* error;
  };
  // One byte less than the two header words.
  const Bytes seven(7, 0);
  for (const Case& c : {Case{truncated, "Corrupted File"}, Case{negative, "Invalid Number of Entries"},
                        Case{huge, "Invalid Number of Entries"}, Case{seven, "Invalid File Format"}}) {
    const ParamTxImportResult result = ImportMap(c.file, grid);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(grid.Cell(1, kNameColumn), "kept");
  }
  EXPECT_TRUE(ImportMap(Bytes(8, 0), grid).ok) << "no entries: a cleared grid";
  EXPECT_TRUE(grid.IsRowEmpty(1));
}

TEST(ParamTxImportTest, FilesThatCannotBeReadAreNotFoundAndOnesLargerThanTheirEntriesAreRefused) {
  const testing::TempBaseFolder folder(false);
  const std::string zeb = folder.Root() + "/one.cfg";
  // DPADR 16 is channel 2, which is row 3.
  const Bytes file = ZebFile(1, {Zeb{3, 16, 1, "two"}});
  testing::WriteFileBytes(zeb, file.data(), file.size());
  ParamTxGrid grid;
  ASSERT_TRUE(ImportZebConfigFile(zeb, grid).ok);
  EXPECT_EQ(grid.Cell(3, kNameColumn), "two");
  const Bytes map = MapImage(MapLayout::Legacy);
  testing::WriteFileBytes(folder.Root() + "/old.map", map.data(), map.size());
  ASSERT_TRUE(ImportMapFile(folder.Root() + "/old.map", grid).ok);
  EXPECT_EQ(grid.Cell(8, kMaxColumn), "600");
  // The second path is the folder itself: it exists but can't be read as a file, and gives the
  // same error as a missing one.
  for (const std::string& path : {folder.Root() + "/missing", folder.Root()}) {
    EXPECT_EQ(ImportZebConfigFile(path, grid).error, "File Not Found");
    EXPECT_EQ(ImportMapFile(path, grid).error, "File Not Found");
  }
  // A good start does not make a longer file one the imports take; the grid keeps what it had.
  ASSERT_EQ(::truncate(zeb.c_str(), (off_t{6} << 20) + 1), 0);
  // Here truncate lengthens the file with zeros to one byte over the limit. For the ZEB file,
  // 65535 records of 96 bytes and the count take 6291364 bytes, just under 6 MiB (6291456), so a
  // file with a permitted count always fits.
  ASSERT_EQ(::truncate((folder.Root() + "/old.map").c_str(), (off_t{31} << 20) + 1), 0);
  EXPECT_EQ(ImportZebConfigFile(zeb, grid).error, "File Too Large: larger than 6 MiB, more than 65535 entries take");
  EXPECT_EQ(ImportMapFile(folder.Root() + "/old.map", grid).error,
            "File Too Large: larger than 31 MiB, more than 65535 entries take");
  EXPECT_EQ(grid.Cell(8, kMaxColumn), "600");
}

}  // namespace
}  // namespace cvx
