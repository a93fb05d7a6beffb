/*
 * Checks how the channel map is saved to and loaded from its file: an 8-byte header with the
 * record count at byte 4, then records of 496 bytes in the current layout or 488 in the legacy
 * one. Save and load take no path but share MapEditing.CurrentMapFileName, and they work on the
 * global ChannelMap. The effects are read from the map, the modified flag, the recorded dialogs
 * and txWords, which records each transmit word a load asks for. Because adding labels can define
 * words too, tests clear those records before the load they examine.
 */
#include "engine/channels/MapFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/FolderTree.h"
#include "engine/channels/ChannelGrid.h"
#include "engine/channels/MapEditState.h"
#include "platform/ByteRecord.h"
#include "tests/engine/ChannelMapFixture.h"

namespace cvx {
namespace {

using testing::ChannelMapTest;

// A raw copy of the entries, for showing that a refused load changed no byte. It relies on the
// entries lying side by side in memory; callers fill the map first, since the address of entry 0
// is taken in any case.
std::vector<std::uint8_t> MapEntries() {
  const auto* first = reinterpret_cast<const std::uint8_t*>(&ChannelMap.Entry(0));
  return {first, first + static_cast<std::size_t>(ChannelMap.Count()) * sizeof(ChannelMapEntry)};
}

// The entries as they come back from a current-layout file: the enumeration reference is not carried.
std::vector<ChannelMapEntry> WithoutEnumReferences() {
  std::vector<ChannelMapEntry> entries(&ChannelMap.Entry(0), &ChannelMap.Entry(0) + ChannelMap.Count());
  for (ChannelMapEntry& entry : entries) entry.EnumReference = 0;
  return entries;
}

// Points both saving and loading at small.map in the test's configuration folder; a test that
// needs another file assigns the path anew.
class MapFileTest : public ChannelMapTest {
 protected:
  MapFileTest() { MapEditing.CurrentMapFileName = Paths.configFolder + "small.map"; }
  // Goes round the saver, so that a test can put a malformed file in front of the loader.
  void WriteMap(const std::vector<std::uint8_t>& bytes) {
    testing::WriteFileBytes(MapEditing.CurrentMapFileName, bytes.data(), bytes.size());
  }
};

TEST_F(MapFileTest, BothLayoutsLieAtTheirDocumentedOffsets) {
  testing::BuildSmallMap();
  // Compared with stored bytes because a round trip would not notice a field that moved in the
  // saver and the loader alike.
  EXPECT_EQ(MapFileImage(ChannelMap, MapLayout::Current, 0), testing::GoldenBytes("small.map"));
  EXPECT_EQ(MapFileImage(ChannelMap, MapLayout::Legacy, 0), testing::GoldenBytes("small_old.map"));
}

TEST_F(MapFileTest, ACurrentFileLoadsBackTheSameEntriesAndRedefinesItsTransmitWords) {
  testing::BuildSmallMap();
  const std::vector<ChannelMapEntry> saved = WithoutEnumReferences();
  // Set by hand so that the check after the save sees it being cleared; the same is done again
  // before the load.
  MapEditing.MapModifiedFlag = true;
  ASSERT_TRUE(SaveMapFile());
  EXPECT_FALSE(MapEditing.MapModifiedFlag);
  ClearChannelMap();
  txWords.definitions.clear();
  MapEditing.MapModifiedFlag = true;

  ASSERT_TRUE(LoadMapFile());
  EXPECT_FALSE(MapEditing.MapModifiedFlag);
  ASSERT_EQ(ChannelMap.Count(), static_cast<std::int32_t>(saved.size()));
  // Only the one transmit label, its adapter asked for a new slot.
  ASSERT_EQ(txWords.definitions.size(), 1u);
  EXPECT_EQ(txWords.definitions[0].slot, 273u);
  EXPECT_EQ(txWords.definitions[0].txChannel, 1u);
  EXPECT_EQ(txWords.definitions[0].rateMultiple, 4u);
  EXPECT_EQ(txWords.definitions[0].adapterId, 5);
  // The file held slot 7 for this entry. The load asks for a new one, is given 8 and must store
  // that in the entry, or the map would go on naming the old slot.
  EXPECT_EQ(ChannelMap.Entry(4).Key[0], 8);
  std::vector<ChannelMapEntry> loaded = WithoutEnumReferences();
  // The slot is the one field meant to differ, so it is evened out before whole entries are
  // compared byte by byte.
  loaded[4].Key[0] = saved[4].Key[0];
  EXPECT_EQ(std::memcmp(loaded.data(), saved.data(), saved.size() * sizeof(ChannelMapEntry)), 0);
  // The way an entry is decoded has to be worked out by the load as well, not just its bytes
  // restored.
  EXPECT_EQ(ChannelMap.DecodeItem(3).DecodeIndex, kDecodeArinc429);
  EXPECT_EQ(ChannelMap.DecodeItem(9).DecodeIndex, kDecodeAscbAbc);
  EXPECT_TRUE(dialogs.Messages().empty());
}

// The words are defined, and their slots written into the entries, under the one hold of the lock that
// installs the map: a load that cannot have the lock defines nothing, and one that has it leaves no entry
// with the file's old slot, whatever another thread does meanwhile.
TEST_F(MapFileTest, TransmitWordsAreDefinedUnderTheLockThatInstallsTheMap) {
  testing::BuildSmallMap();
  ASSERT_TRUE(SaveMapFile());
  ClearChannelMap();
  txWords.definitions.clear();
  {
    testing::MutexHeldElsewhere other;
    // The load cannot take the mutex while it is held here, so it must fail with the map still
    // empty and no word defined.
    other.Hold("MappedParametersMutex");
    EXPECT_FALSE(LoadMapFile());
  }
  EXPECT_EQ(ChannelMap.Count(), 0);
  EXPECT_TRUE(txWords.definitions.empty());

  // Starts as false, so a load that never reaches the hook fails the check too. The hook runs in
  // the middle of the load, at the moment a word is defined, and asks whether others could take
  // the mutex just then.
  bool definedUnderTheLock = false;
  txWords.onDefine = [&] { definedUnderTheLock = !testing::MutexFreeForOthers("MappedParametersMutex"); };
  ASSERT_TRUE(LoadMapFile());
  EXPECT_TRUE(definedUnderTheLock);
  ASSERT_EQ(txWords.definitions.size(), 1u);
  EXPECT_EQ(ChannelMap.Entry(4).Key[0], 8);
}

TEST_F(MapFileTest, ALegacyFileLoadsWithItsDefaults) {
  testing::BuildSmallMap();
  const std::vector<ChannelMapEntry> saved = WithoutEnumReferences();
  ASSERT_TRUE(SaveMapFileOldFormat());
  EXPECT_EQ(testing::ReadFileBytes(MapEditing.CurrentMapFileName).size(), 8u + saved.size() * 488);
  txWords.definitions.clear();
  ASSERT_TRUE(LoadMapFile());
  ASSERT_EQ(ChannelMap.Count(), static_cast<std::int32_t>(saved.size()));
  // The transmit label came back with SourceKind 2, so the load no longer sees a transmit word to
  // define.
  EXPECT_TRUE(txWords.definitions.empty());
  for (std::size_t i = 0; i < saved.size(); ++i) {
    ChannelMapEntry expected = saved[i];
    // These three fields come back as fixed defaults, whatever the map held when it was saved; all
    // other bytes of the entry must survive.
    SetFixedText(expected.Group, " ");
    expected.SourceKind = 2;
    expected.TypeCode = 0;
    EXPECT_EQ(std::memcmp(&ChannelMap.Entry(static_cast<std::int32_t>(i)), &expected, sizeof expected), 0) << i;
  }
  // Every entry is now ASCB-D, looked up in the registry.
  EXPECT_EQ(ChannelMap.DecodeItem(3).DecodeIndex, kDecodeNotFound);
}

TEST_F(MapFileTest, AnEmptyMapIsEightBytesAndLoadsEmpty) {
  ASSERT_TRUE(SaveMapFile());
  EXPECT_EQ(testing::ReadFileBytes(MapEditing.CurrentMapFileName).size(), 8u);
  // The map is filled again so that the load has something to remove; a loader that skipped a
  // count of 0 would leave these entries behind.
  testing::BuildSmallMap();
  ASSERT_TRUE(LoadMapFile());
  EXPECT_EQ(ChannelMap.Count(), 0);
}

// Builds a file that is zero except for its count. totalBytes must be at least 8, as the count is
// copied to bytes 4 to 7 without a check; the six-byte case below is therefore built directly.
std::vector<std::uint8_t> Header(std::int32_t count, std::size_t totalBytes) {
  std::vector<std::uint8_t> bytes(totalBytes, 0);
  std::memcpy(bytes.data() + 4, &count, sizeof count);
  return bytes;
}

TEST_F(MapFileTest, FilesThatFitNeitherLayoutAreRefusedAndTheMapStaysAsItWas) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  // Three records make 8 + 1488 = 1496 bytes in the current layout and 8 + 1464 = 1472 in the
  // legacy one, so 1497 and 1396 fit neither. The oversized count comes with a file of exactly
  // matching length, which leaves the limit on the count as the only ground for refusal.
  const Case cases[] = {
      {"one byte over", Header(3, 8 + 3 * 496 + 1)},
      {"truncated record", Header(3, 8 + 3 * 496 - 100)},
      {"count beyond the table", Header(16387, 8 + 16387 * 496)},
      {"negative count", Header(-1, 8 + 488)},
      // 2^30 x 496 and 2^30 x 488 are both 0 in 32 bits.
      {"count that wraps", Header(1 << 30, 8)},
      {"no count", std::vector<std::uint8_t>(6, 0)},
  };
  testing::BuildSmallMap();
  const std::vector<std::uint8_t> before = MapEntries();
  // A refused load must leave this set, because the edits it stands for are still in the map and
  // still unsaved.
  MapEditing.MapModifiedFlag = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteMap(c.bytes);
    EXPECT_FALSE(LoadMapFile());
    const auto messages = dialogs.Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().text, "Unable to Determine MAP File Format");
    EXPECT_EQ(messages.back().caption, "Corvexanth");
    EXPECT_TRUE(MapEntries() == before);
    EXPECT_TRUE(MapEditing.MapModifiedFlag);
  }
  MapEditing.CurrentMapFileName = Paths.configFolder + "missing.map";
  EXPECT_FALSE(LoadMapFile());
  EXPECT_EQ(dialogs.Messages().back().text, "Failed to open Mapping file");
  EXPECT_TRUE(MapEntries() == before);
}

TEST_F(MapFileTest, AMapPathThatNamesNoRegularFileIsNotWaitedOn) {
  MapEditing.CurrentMapFileName = folder.Root() + "/fifo.map";
  // Opening a FIFO for reading normally blocks until a writer appears. None ever does here, so a
  // loader that simply opened the path would hang the test.
  ASSERT_EQ(::mkfifo(MapEditing.CurrentMapFileName.c_str(), 0600), 0);
  EXPECT_FALSE(LoadMapFile());
  ASSERT_EQ(dialogs.Messages().size(), 1u);
  EXPECT_EQ(dialogs.Messages()[0].text, "Failed to open Mapping file");
}

TEST_F(MapFileTest, AQuietLoadReturnsItsRefusalForTheCallerToShowLater) {
  testing::BuildSmallMap();
  const std::vector<std::uint8_t> before = MapEntries();
  WriteMap(Header(3, 8 + 3 * 496 + 1));
  EXPECT_EQ(LoadMapFileQuietly().status, MapLoadStatus::UnknownFormat);
  MapEditing.CurrentMapFileName = Paths.configFolder + "missing.map";
  EXPECT_EQ(LoadMapFileQuietly().status, MapLoadStatus::CannotOpen);
  EXPECT_TRUE(dialogs.Messages().empty());
  EXPECT_TRUE(MapEntries() == before);

  // Of the four results only Loaded returns true. NotInstalled returns false without a dialog,
  // which is why two messages are expected, not three.
  EXPECT_FALSE(ShowMapLoadResult({MapLoadStatus::UnknownFormat}));
  EXPECT_FALSE(ShowMapLoadResult({MapLoadStatus::CannotOpen}));
  EXPECT_FALSE(ShowMapLoadResult({MapLoadStatus::NotInstalled}));
  EXPECT_TRUE(ShowMapLoadResult({MapLoadStatus::Loaded}));
  const auto messages = dialogs.Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].text, "Unable to Determine MAP File Format");
  EXPECT_EQ(messages[1].text, "Failed to open Mapping file");
}

TEST_F(MapFileTest, OutsideKeysAndTextsAreMadeSafeAndDefineNothing) {
  ChannelMapEntry entries[3] = {DefaultChannelMapEntry(), DefaultChannelMapEntry(), DefaultChannelMapEntry()};
  // A transmit label of an adapter id and a label that cannot exist.
  entries[0].SourceKind = 102;
  entries[0].Key[1] = 300;
  entries[0].Key[2] = 5;
  // An ARINC 429 label has eight bits, so 255 is the highest possible.
  entries[0].Key[3] = 4096;
  entries[0].Rate = 100;
  // ASCB-D channel 5 is not a transmit channel.
  entries[1].SourceKind = 2;
  entries[1].Key[1] = 5;
  entries[1].Key[2] = 5;
  entries[1].Key[3] = 10;
  // Filling the arrays to the last byte leaves no terminator. The load must bound each text
  // itself, or reading one would run on into the next field.
  std::memset(entries[2].Name, 'N', sizeof entries[2].Name);
  std::memset(entries[2].Description, 'D', sizeof entries[2].Description);
  std::memset(entries[2].FullName, 'F', sizeof entries[2].FullName);
  std::vector<std::uint8_t> bytes(8 + sizeof entries, 0);
  const std::int32_t count = 3;
  std::memcpy(bytes.data() + 4, &count, 4);
  // Copied straight from memory, which works only while an entry in memory has the same bytes as a
  // record in the file.
  std::memcpy(bytes.data() + 8, entries, sizeof entries);
  WriteMap(bytes);

  ASSERT_TRUE(LoadMapFile());
  EXPECT_TRUE(txWords.definitions.empty());
  EXPECT_EQ(ChannelMap.Count(), 3);
  EXPECT_EQ(ChannelMap.DecodeItem(0).DecodeIndex, kDecodeNotFound);
  EXPECT_EQ(FixedText(ChannelMap.Entry(2).Name), std::string(49, 'N'));
  EXPECT_EQ(FixedText(ChannelMap.Entry(2).FullName), std::string(147, 'F'));
  EXPECT_EQ(FixedText(ChannelMap.Entry(2).Description), std::string(100, 'D'));
}

TEST_F(MapFileTest, ATransmitChannelWithoutMasterRateIsNotDefinedOnLoad) {
  testing::BuildSmallMap();
  ASSERT_TRUE(SaveMapFile());
  txWords.definitions.clear();
  txWords.masterRate = 0.0;
  ASSERT_TRUE(LoadMapFile());
  EXPECT_TRUE(txWords.definitions.empty());
  // The load still succeeds, but the entry keeps slot 7 from the file; with a master rate it would
  // have been given 8.
  EXPECT_EQ(ChannelMap.Entry(4).Key[0], 7);
}

TEST_F(MapFileTest, ALoadRestartsTheSlotsOfEachChannelItDefinesWordsOnAndStoresNoRefusedSlot) {
  // Labels are octal literals. Channels 4 and 5 are transmit channels 0 and 1, as the restarts
  // below show, while 2 receives and so asks for no slot.
  ASSERT_TRUE(AddArinc429ParameterToMap(5, 0301, "a", 1, 0, 4, 100.0));
  ASSERT_TRUE(AddArinc429ParameterToMap(5, 0302, "b", 1, 0, 4, 100.0));
  ASSERT_TRUE(AddArinc429ParameterToMap(9, 0303, "c", 1, 0, 5, 100.0));
  ASSERT_TRUE(AddArinc429ParameterToMap(9, 0304, "receive", 1, 0, 2, 100.0));
  ASSERT_TRUE(SaveMapFile());
  txWords.definitions.clear();
  txWords.nextSlot = 0;
  // The third definition finds no free slot.
  txWords.slotsLeft = 2;

  ASSERT_TRUE(LoadMapFile());
  // Once per adapter and transmit channel, before its first word.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> restarts = {{5, 0}, {9, 1}};
  EXPECT_EQ(txWords.restarts, restarts);
  // The refused request is recorded as well: three were made, though only two slots were granted.
  ASSERT_EQ(txWords.definitions.size(), 3u);
  for (const testing::TxDefinition& d : txWords.definitions) EXPECT_EQ(d.slot, 273u);
  // Looked up by label so that the checks do not depend on the order of the entries in the map.
  std::map<std::int32_t, std::int32_t> slotOfLabel;
  for (std::int32_t i = 0; i < ChannelMap.Count(); ++i) {
    slotOfLabel[ChannelMap.Entry(i).Key[3]] = ChannelMap.Entry(i).Key[0];
  }
  EXPECT_EQ(slotOfLabel[0301], 0);
  EXPECT_EQ(slotOfLabel[0302], 1);
  EXPECT_EQ(slotOfLabel[0303], 9) << "the refused word keeps the slot its file gave it";
  ASSERT_EQ(dialogs.Messages().size(), 1u);
  EXPECT_EQ(dialogs.Messages()[0].text, "No free ARINC-429 transmit slot on Kestrel-10 9 TX1");
  EXPECT_EQ(dialogs.Messages()[0].caption, "Corvexanth A429 Parameter Processing");

  // A quiet load hands the refusal to its caller.
  txWords.nextSlot = 0;
  txWords.slotsLeft = 2;
  const MapLoadResult quiet = LoadMapFileQuietly();
  // Running out of slots does not make the load fail, so a caller has to look at noFreeTxSlot even
  // when Loaded() is true.
  EXPECT_TRUE(quiet.Loaded());
  ASSERT_TRUE(quiet.noFreeTxSlot);
  EXPECT_EQ(quiet.noFreeTxSlot->adapter, 9u);
  EXPECT_EQ(quiet.noFreeTxSlot->txChannel, 1u);
  EXPECT_EQ(dialogs.Messages().size(), 1u);
  EXPECT_TRUE(ShowMapLoadResult(quiet));
  EXPECT_EQ(dialogs.Messages().size(), 2u);
}

TEST_F(MapFileTest, ASaveThatCannotHaveTheMapSaysSoAndKeepsTheOldFileAndTheFlag) {
  // Saved while the map is still empty, so the old file differs from anything the later save would
  // write.
  ASSERT_TRUE(SaveMapFile());
  const auto old = testing::ReadFileBytes(MapEditing.CurrentMapFileName);
  testing::BuildSmallMap();
  testing::MutexHeldElsewhere formatter;
  formatter.Hold("MappedParametersMutex");
  EXPECT_FALSE(SaveMapFile());
  formatter.Release();
  // The flag has to stay set: the edits exist only in memory, and clearing it would pass them off
  // as saved.
  EXPECT_TRUE(MapEditing.MapModifiedFlag);
  EXPECT_EQ(testing::ReadFileBytes(MapEditing.CurrentMapFileName), old);
  ASSERT_EQ(dialogs.Messages().size(), 1u);
  EXPECT_EQ(dialogs.Messages()[0].text,
            "The MAP file was not saved: the channel map stayed in use for 5 seconds. Please try again.");
  EXPECT_EQ(dialogs.Messages()[0].caption, "Corvexanth");
}

TEST_F(MapFileTest, ASaveThatCannotBeWrittenKeepsTheOldFileAndTheFlag) {
  ASSERT_TRUE(SaveMapFile());
  const auto old = testing::ReadFileBytes(MapEditing.CurrentMapFileName);
  testing::BuildSmallMap();
  ASSERT_TRUE(MapEditing.MapModifiedFlag);
  // A file-size limit below the new file makes its write fail half-way.
  std::signal(SIGXFSZ, SIG_IGN);
  // With SIGXFSZ ignored, a write past the limit returns an error instead of ending the process.
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  const rlimit saved = limit;
  // 1000 bytes hold the header and two current records (8 + 2 * 496), far less than the small map
  // needs. Only the soft limit is lowered, since a process may raise that again up to the hard
  // one.
  limit.rlim_cur = 1000;
  setrlimit(RLIMIT_FSIZE, &limit);
  const bool written = SaveMapFile();
  // Restored before the checks, so that nothing they write falls under the limit.
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_FALSE(written);
  EXPECT_TRUE(MapEditing.MapModifiedFlag);
  // A saver that truncated the old file before writing would fail here.
  EXPECT_EQ(testing::ReadFileBytes(MapEditing.CurrentMapFileName), old);
  ASSERT_EQ(dialogs.Messages().size(), 1u);
  EXPECT_EQ(dialogs.Messages()[0].text, "Failed to open Map file for writing");
  EXPECT_EQ(dialogs.Messages()[0].caption, "Corvexanth");
  EXPECT_EQ(dialogs.Messages()[0].icon, DialogIcon::Error);
}

}  // namespace
}  // namespace cvx
