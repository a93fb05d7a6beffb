// A map the system builds itself passes its own verification: a configuration mapped by the tree's Add
// Entire, by the query-results Load and by the EHM import's Select ALL, each saved by Save Mapping As, is
// checked by the verifier with no discrepancy and both closing texts, its CSV report beside the MAP's
// listing, which stays as it was; on the Access demo and on a builder database with an instance of two
// digits, 48-character names and an 8-byte Bitfield.

#include <sqlite3.h>

#include "dbtools/XlsAscbImport.h"
#include "engine/channels/ChannelMapPeers.h"
#include "platform/ByteRecord.h"
#include "tests/dbtools/ImportFixture.h"
#include "tests/dbtools/VerifierFixture.h"
#include "tests/support/TestUiDispatcher.h"
#include "ui/grid/MapSaving.h"
#include "ui/tree/DataSourceTreeActions.h"

namespace cvx::testing {
namespace {

// 48 characters each.
constexpr const char* kLongAltitude = "ALTITUDE_BARO_CORRECTED_FOR_THE_LOCAL_QNH_SETTIN";
constexpr const char* kLongOilTemp = "ENG_OIL_TEMP_AT_THE_SCAVENGE_PUMP_OUTLET_FILTERD";

// The demo with instance 12 for the first air-data application, two names of 48 characters and the fault
// bits of 8 bytes.
constexpr const char* kVariantDescription = R"({"base": "demo", "update": {
  "ApplicationInstance": [{"where": {"id": 1}, "set": {"Instance": 12}}],
  "Message": [{"where": {"ApplicationInstance_Id": 1}, "set": {"ApplicationInstance_Instance": 12}}],
  "ScheduledParameterGroupMembers": [
    {"where": {"Name": "ALTITUDE_BARO"}, "set": {"Name": "ALTITUDE_BARO_CORRECTED_FOR_THE_LOCAL_QNH_SETTIN"}},
    {"where": {"Name": "ENG_OIL_TEMP"}, "set": {"Name": "ENG_OIL_TEMP_AT_THE_SCAVENGE_PUMP_OUTLET_FILTERD"}},
    {"where": {"Name": "ENG_FAULT_BITS"}, "set": {"Size": 8}}]}})";

class RoundTripTest : public VerifierTest {
 protected:
  RoundTripTest() {
    logic_.clock = [] { return kGoldenTime; };
    BuildDataSourceRoots();
  }
  ~RoundTripTest() override {
    DataSourceNodes.Clear();
    ChannelMapPeers.enumStates = nullptr;
    EmptyMap();
  }

  static void EmptyMap() {
    ClearChannelMap();
    ChannelGrid.Reset(ChannelMap);
    MapEditing = MapEditingState{};
  }

  // What the tree's add is given for a leaf: the leaf's record and the selection's keys.
  static AscbdParameterToAdd ParameterOfLeaf(const AscbdSelection& s) {
    AscbdParameterToAdd p;
    p.Size = s.parameter.Size;
    p.Name = std::string(FixedText(s.parameter.Name));
    p.Description = std::string(FixedText(s.parameter.Description));
    p.Offset = s.parameter.Offset;
    p.DataType = std::string(FixedText(s.parameter.Datatype));
    p.Units = std::string(FixedText(s.parameter.Units));
    p.MinScale = s.parameter.MinScale;
    p.MaxScale = s.parameter.MaxScale;
    p.Resolution = s.parameter.Resolution;
    p.BusRate = s.parameter.BusRate;
    p.Words = s.parameter.Words;
    p.PathText = s.path;
    p.FunctionId = s.functionId;
    p.Channel = s.application.Channel;
    p.FunctionParameterId = s.parameter.FunctionParameterId;
    p.Instance = static_cast<std::uint32_t>(s.application.Instance);
    return p;
  }
  // Add Entire on every function of the configuration: each leaf in tree order, then sort and grid.
  void AddEntireConfiguration(std::int32_t configuration) {
    ASSERT_TRUE(AddAscbdFunctionNodes(configuration));
    AddEntireBelow(DataSourceNodes.Root(DataSourceRoot::AscbD));
    SortChannelMap();
    BuildChannelGrid();
  }
  void AddEntireBelow(NodeHandle node) {
    if (DataSourceNodes.IsParameterLeaf(node)) {
      const std::optional<AscbdSelection> selection = SelectAscbdLeaf(node);
      ASSERT_TRUE(selection);
      const AscbdParameterToAdd parameter = ParameterOfLeaf(*selection);
      ASSERT_NE(AddAscbdParameterToMap(parameter, ChooseAscbdWordCount(parameter).value_or(1)), 0);
      return;
    }
    if (node != DataSourceNodes.Root(DataSourceRoot::AscbD)) {
      ASSERT_TRUE(DataSourceTreeExpanding(node));
    }
    for (int i = 0; i < DataSourceNodes.ChildCount(node); ++i) AddEntireBelow(DataSourceNodes.Child(node, i));
  }
  // The open database's tables as a SQLite file, for the workbook builder.
  std::string SqliteCopyOfTheOpenDatabase() {
    const std::string path = folder_.Root() + "/copy.db";
    sqlite3* file = nullptr;
    bool copied = sqlite3_open(path.c_str(), &file) == SQLITE_OK;
    sqlite3_backup* backup = copied ? sqlite3_backup_init(file, "main", EscapeDatabaseConnection()->Handle(), "main")
                                    : nullptr;
    copied = backup != nullptr && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
    if (backup != nullptr) sqlite3_backup_finish(backup);
    sqlite3_close(file);
    EXPECT_TRUE(copied);
    return path;
  }
  void ImportQueryResults(const std::string& database, std::int32_t configuration) {
    const std::string book = folder_.Root() + "/query.xlsx";
    ASSERT_TRUE(BuildEscapeWorkbook("query-results", database, configuration, book));
    ASSERT_EQ(ImportXlsMapFile(book, MapImportMode::Load), MapImportResult::Imported);
  }
  void ImportEhmExport(const std::string& database, std::int32_t configuration) {
    const std::string book = folder_.Root() + "/ehm.xls";
    ASSERT_TRUE(BuildEscapeWorkbook("ehm", database, configuration, book));
    XlsAscbImportLogic ehm;
    dialogs_.ChooseFileNext(book);
    ehm.OpenExcelASCBFileButtonClick();
    ehm.SelectALLClick();
    ehm.ImportSelectedClick();
  }
  // Save Mapping As, then the verifier on the ZEB configuration that came with it: no discrepancy.
  void ExpectTheSavedMapToVerify(const std::string& name, std::int32_t entries) {
    ASSERT_EQ(ChannelMap.Count(), entries) << name;
    const std::string map = Paths.configFolder + name + ".map";
    ASSERT_TRUE(SaveMapWithExports(map)) << name;
    // The MAP's own listing has the name a CSV report would otherwise take.
    const std::string listing = ReadFileText(Paths.configFolder + name + ".csv");
    dialogs_.ChooseFileNext(Paths.configFolder + name + ".cfg");
    logic_.FormShow();
    ASSERT_TRUE(dispatcher_.RunUntil([this] { return !logic_.Running(); }, std::chrono::seconds(60)));
    const std::string csvReport = Paths.configFolder + name + ".rpt.csv";
    EXPECT_EQ(logic_.View().CFGFileRecordsDisplay, std::to_string(entries)) << name;
    EXPECT_EQ(logic_.View().DiscCountEdit, "0") << name << "\n" << ReadFileText(csvReport);
    EXPECT_TRUE(logic_.View().DoneMessageShown) << name;
    EXPECT_EQ(logic_.View().CSVReportFileNameDisplay, csvReport) << name;
    EXPECT_EQ(ReadFileText(Paths.configFolder + name + ".csv"), listing) << name;
    const std::string rpt = ReadFileText(Paths.configFolder + name + ".rpt");
    const std::string csv = ReadFileText(csvReport);
    EXPECT_TRUE(rpt.ends_with(kTextReportClose)) << name;
    EXPECT_TRUE(csv.ends_with(kCsvReportClose)) << name;
    EmptyMap();
  }
  // The three ways into the map on the open database's configuration 1.
  void ExpectEveryRouteToVerify(const std::string& builderDatabase, std::int32_t leaves, std::int32_t rows) {
    AddEntireConfiguration(1);
    ExpectTheSavedMapToVerify("tree", leaves);
    ImportQueryResults(builderDatabase, 1);
    ExpectTheSavedMapToVerify("query", rows);
    ImportEhmExport(builderDatabase, 1);
    ExpectTheSavedMapToVerify("ehm", rows);
    EXPECT_TRUE(dialogs_.Messages().empty());
  }

  TestUiDispatcher dispatcher_;
  ConfigVerificationLogic logic_;
};

TEST_F(RoundTripTest, TheAccessDemosConfigurationVerifiesByEveryRouteIntoTheMap) {
  OpenDatabase(SharedFixture("access/escape-demo.mdb"));
  // 77 leaves (the AHRS application is listed once per bus), 62 parameters of application instances.
  ExpectEveryRouteToVerify(SqliteCopyOfTheOpenDatabase(), 77, 62);
}

TEST_F(RoundTripTest, TwoDigitInstancesLongNamesAndAnEightByteBitfieldVerifyByEveryRoute) {
  const std::string description = folder_.Root() + "/variant.json";
  WriteFileText(description, kVariantDescription);
  const std::string db = BuildDatabase("variant", description);
  OpenDatabase(db);
  ExpectEveryRouteToVerify(db, 22, 22);
  // The tree's name of a 48-character parameter on instance 12 fills the map's field.
  AddEntireConfiguration(1);
  bool longNameSeen = false;
  bool eightByteBitfieldSeen = false;
  for (std::int32_t i = 0; i < ChannelMap.Count(); ++i) {
    const ChannelMapEntry& e = ChannelMap.Entry(i);
    if (FixedText(e.Name) == ("12, " + std::string(kLongAltitude)).substr(0, 49)) longNameSeen = true;
    if (e.Key[3] == 3011 && e.SizeInWords == 2) eightByteBitfieldSeen = true;
  }
  EXPECT_TRUE(longNameSeen);
  EXPECT_TRUE(eightByteBitfieldSeen);
  EXPECT_EQ(std::string(kLongOilTemp).size(), 48u);
}

}  // namespace
}  // namespace cvx::testing
