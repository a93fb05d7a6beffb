// The ZEB configuration verifier without its window: the golden reports, the report names, the name rule
// and every way a run can fail, each run started by a showing as the operator starts it.

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <utility>

#include "engine/channels/MapExports.h"
#include "tests/dbtools/VerifierFixture.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/TestUiDispatcher.h"

namespace cvx::testing {
namespace {

class ConfigVerifyTest : public VerifierTest {
 protected:
  ConfigVerifyTest() { logic_.clock = [] { return kGoldenTime; }; }

  // One showing with the file chosen, carried to the run's end.
  void RunOn(const std::string& cfgPath) {
    dialogs_.ChooseFileNext(cfgPath);
    logic_.FormShow();
    ASSERT_TRUE(dispatcher_.RunUntil([this] { return !logic_.Running(); }, std::chrono::seconds(60)));
  }
  const ConfigVerificationView& View() const { return logic_.View(); }

  TestUiDispatcher dispatcher_;
  ConfigVerificationLogic logic_;
};

TEST_F(ConfigVerifyTest, ReportsEveryDifferenceOfTheGoldenCasesByteForByte) {
  const std::string db = BuildDatabase("verify", Golden("verify_db.json"));
  OpenDatabase(db);
  struct Case {
    const char* golden;
    const char* fileName;
    const char* rpt;
    const char* csv;
    const char* count;
    DisplayColour colour;
  };
  const Case cases[] = {
      {"verify", "PLANE.CFG", "PLANE.rpt", "PLANE.rpt.csv", "6", DisplayColour::Red},
      {"verify_clean", "x.csv", "x.rpt", "x.rpt.csv", "0", DisplayColour::Blue},
  };
  for (const Case& c : cases) {
    const std::string cfg = ConfigCopy(std::string(c.golden) + ".cfg", c.fileName);
    RunOn(cfg);
    EXPECT_EQ(ReadFileText(Paths.configFolder + c.rpt), ExpectedReport(std::string(c.golden) + ".rpt", cfg, db)) << c.golden;
    EXPECT_EQ(ReadFileText(Paths.configFolder + c.csv), ExpectedReport(std::string(c.golden) + ".csv", cfg, db)) << c.golden;
    EXPECT_EQ(ReadFileText(cfg), ReadFileText(Golden(std::string(c.golden) + ".cfg"))) << "the input stays";
    EXPECT_EQ(View().ReportFileNameDisplay, Paths.configFolder + c.rpt);
    EXPECT_EQ(View().CSVReportFileNameDisplay, Paths.configFolder + c.csv);
    EXPECT_EQ(View().DiscCountEdit, c.count);
    EXPECT_EQ(View().DiscCountColour, c.colour);
    EXPECT_TRUE(View().DoneMessageShown);
    EXPECT_EQ(View().ExitButtonCaption, "Exit");
  }
  EXPECT_EQ(View().DBFileNameDisplay, db);
  EXPECT_EQ(View().ConfigurationNameDisplay, "Demo Baseline");
  EXPECT_EQ(View().CFGFileRecordsDisplay, "6");
  EXPECT_EQ(View().DBParametersDisplay, "26");
  EXPECT_EQ(View().ProgressBarChecking.position, View().ProgressBarChecking.maximum);
  EXPECT_EQ(View().ProgressBarLoadDB.position, 26);
  EXPECT_EQ(cursor_.restored, cursor_.shown);
  EXPECT_TRUE(dialogs_.Messages().empty());
  const std::vector<FileDialogRequest> asked = dialogs_.FileRequests();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].title, "Select ZEB Configuration File");
  EXPECT_EQ(asked[0].filter, "ZEB CFG files (*.cfg)|*.cfg|All files (*.*)|*.*");
  EXPECT_EQ(asked[0].filterIndex, 1);
  EXPECT_EQ(asked[0].initialFolder, Paths.configFolder);
  EXPECT_NE(RunLogText().find("Read 13 config file entries"), std::string::npos);
}

TEST(VerifierReportNames, TheFileNamesOwnExtensionGivesWayAndNoReportIsItsInput) {
  struct Case {
    const char* cfg;
    const char* rpt;
    const char* csv;
  };
  const Case cases[] = {
      {"/c/PLANE.CFG", "/c/PLANE.rpt", "/c/PLANE.rpt.csv"},
      {"/c/x.csv", "/c/x.rpt", "/c/x.rpt.csv"},
      {"/c/x.rpt", "/c/x_report.rpt", "/c/x_report.rpt.csv"},
      {"/c/x.rpt.csv", "/c/x.rpt.rpt", "/c/x.rpt.rpt.csv"},
      {"/c/zebcfg", "/c/zebcfg.rpt", "/c/zebcfg.rpt.csv"},
      {"/c/v1.2/zeb", "/c/v1.2/zeb.rpt", "/c/v1.2/zeb.rpt.csv"},
      {"/c/a.b.cfg", "/c/a.b.rpt", "/c/a.b.rpt.csv"},
  };
  for (const Case& c : cases) {
    const VerifierReportPaths paths = ReportPathsFor(c.cfg);
    EXPECT_EQ(paths.text, c.rpt) << c.cfg;
    EXPECT_EQ(paths.csv, c.csv) << c.cfg;
  }
}

TEST(VerifierNames, ThePrefixOfEitherAddGoesAndCutNamesAgreeAsFarAsTheyGo) {
  const std::string db48 = "ENGINE_VIBRATION_MONITOR_CHANNEL_A_BROADBAND_LEV";
  struct Case {
    std::string cfg;
    std::string db;
    bool agree;
  };
  const Case cases[] = {
      {"1, ALT", "ALT", true},
      {"12, ALT", "ALT", true},
      {"34, 12, 2, 3001 : ALT", "ALT", true},
      {"-1, ALT", "ALT", true},
      {"ALT", "ALT", true},
      {"1, ALT", "ALTITUDE", false},
      {"1,ALT", "ALT", false},
      {"34, 12 : ALT", "ALT", false},
      {("12, " + db48).substr(0, 49), db48, true},
      {("34, 12, 2, 3001 : " + db48).substr(0, 49), db48, true},
      {("12, " + db48).substr(0, 48), db48, false},
      {"1, " + db48.substr(0, 47) + "X", db48.substr(0, 47) + "Y", true},
      {"1, " + db48.substr(0, 46) + "X", db48.substr(0, 46) + "Y", false},
  };
  for (const Case& c : cases) EXPECT_EQ(NamesAgree(c.cfg, c.db), c.agree) << c.cfg << " ~ " << c.db;
  EXPECT_EQ(NamePart("34, 12, 2, 3001 : ALT"), "ALT");
  EXPECT_EQ(NamePart("12, ALT"), "ALT");
}

TEST(VerifierRecords, OnlyAscbdRecordsAreChecked) {
  ZebCfgRecord record{};
  record.Func = 34;
  record.Inst = 1;
  record.Chan = 2;
  record.Param = 3001;
  record.Ptype = 1;
  EXPECT_TRUE(IsCheckedRecord(record));
  for (std::int32_t ptype : {100, 103, 106}) {
    ZebCfgRecord arinc = record;
    arinc.Ptype = ptype;
    EXPECT_FALSE(IsCheckedRecord(arinc)) << ptype;
  }
  for (int key = 0; key < 4; ++key) {
    ZebCfgRecord other = record;
    (&other.Func)[key] = -1;
    EXPECT_FALSE(IsCheckedRecord(other)) << key;
  }
  ZebCfgRecord above = record;
  above.Ptype = 107;
  EXPECT_TRUE(IsCheckedRecord(above));
}

TEST_F(ConfigVerifyTest, AFileThatDoesNotOpenShowsErrorInRedAndQueriesNothing) {
  OpenDatabase(BuildDatabase("demo"));
  RunOn(Paths.configFolder + "missing.cfg");
  EXPECT_EQ(View().CFGFileRecordsDisplay, "ERROR");
  EXPECT_EQ(View().CFGFileRecordsColour, DisplayColour::Red);
  EXPECT_EQ(View().ExitButtonCaption, "Exit");
  EXPECT_FALSE(View().DoneMessageShown);
  EXPECT_EQ(View().DBParametersDisplay, "0");
  EXPECT_TRUE(dialogs_.Messages().empty());
  EXPECT_FALSE(std::filesystem::exists(Paths.configFolder + "missing.rpt"));
  EXPECT_NE(RunLogText().find("Failure during open of Configuration File: " + Paths.configFolder + "missing.cfg"),
            std::string::npos);
  EXPECT_EQ(cursor_.restored, cursor_.shown);
}

TEST_F(ConfigVerifyTest, ALogThatCannotBeMadeIsTheSameErrorWithItsRunLogLine) {
  OpenDatabase(BuildDatabase("demo"));
  std::filesystem::create_directory(Paths.runLogFolder + "ZEB_config_log.txt");
  RunOn(ConfigCopy("verify_clean.cfg", "clean.cfg"));
  EXPECT_EQ(View().CFGFileRecordsDisplay, "ERROR");
  EXPECT_EQ(logic_.Run()->Records().size(), 0u);
  EXPECT_NE(RunLogText().find(Paths.runLogFolder + "ZEB_config_log.txt"), std::string::npos);
}

TEST_F(ConfigVerifyTest, AFailedQueryShowsItsBoxAndWritesNoReport) {
  const std::string description = folder_.Root() + "/dropped.json";
  WriteFileText(description, R"({"base": "demo", "drop": ["ScheduledParameterGroupMembers"]})");
  OpenDatabase(BuildDatabase("dropped", description));
  RunOn(ConfigCopy("verify_clean.cfg", "clean.cfg"));
  const std::vector<ShownMessage> shown = dialogs_.Messages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Error performing database query.");
  EXPECT_EQ(shown[0].caption, "Corvexanth");
  EXPECT_EQ(shown[0].icon, DialogIcon::Error);
  EXPECT_EQ(View().CFGFileRecordsDisplay, "6");
  EXPECT_EQ(View().ExitButtonCaption, "Exit");
  EXPECT_FALSE(std::filesystem::exists(Paths.configFolder + "clean.rpt"));
  EXPECT_FALSE(std::filesystem::exists(Paths.configFolder + "clean.rpt.csv"));
  EXPECT_EQ(cursor_.restored, cursor_.shown);
}

TEST_F(ConfigVerifyTest, AReportThatCannotBeMadeIsNamedAtOnceNoneIsLeftAndWhatStoodThereStays) {
  OpenDatabase(BuildDatabase("demo"));
  const std::string cfg = ConfigCopy("verify_clean.cfg", "PLANE.cfg");
  const std::string text = Paths.configFolder + "PLANE.rpt";
  const std::string csv = text + ".csv";
  const bool haveDevice = MakeCharacterDevice(Paths.configFolder + "probe");
  std::filesystem::remove(Paths.configFolder + "probe");
  const struct {
    const char* kind;
    std::function<bool(const std::string&)> make;
    std::filesystem::file_type type;
    const char* why;
  } kinds[] = {
      {"FIFO without a reader", [](const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; },
       std::filesystem::file_type::fifo, "a FIFO that no program reads"},
      {"folder", [](const std::string& path) { return std::filesystem::create_directory(path); },
       std::filesystem::file_type::directory, "not a regular file"},
      {"device", MakeCharacterDevice, std::filesystem::file_type::character, "not a regular file"},
  };
  for (const auto& kind : kinds) {
    if (kind.type == std::filesystem::file_type::character && !haveDevice) continue;
    for (const auto& [report, other] : {std::pair{text, csv}, std::pair{csv, text}}) {
      SCOPED_TRACE(std::string(kind.kind) + " as " + report);
      ASSERT_TRUE(kind.make(report));
      const std::size_t shown = dialogs_.Messages().size();
      RunOn(cfg);
      const std::vector<ShownMessage> boxes = dialogs_.Messages();
      ASSERT_EQ(boxes.size(), shown + 1);
      EXPECT_EQ(boxes.back().text, "The report " + report + " cannot be created: " + kind.why);
      EXPECT_EQ(boxes.back().caption, "Corvexanth");
      EXPECT_EQ(std::filesystem::symlink_status(report).type(), kind.type) << "replaced or removed";
      EXPECT_FALSE(std::filesystem::exists(other));
      EXPECT_FALSE(View().DoneMessageShown);
      EXPECT_EQ(View().ExitButtonCaption, "Exit");
      std::filesystem::remove(report);
    }
  }
}

TEST_F(ConfigVerifyTest, AReportGoesToAFifoThatAProgramReads) {
  const std::string db = BuildDatabase("verify", Golden("verify_db.json"));
  OpenDatabase(db);
  const std::string cfg = ConfigCopy("verify_clean.cfg", "PLANE.cfg");
  const std::string text = Paths.configFolder + "PLANE.rpt";
  ASSERT_EQ(::mkfifo(text.c_str(), 0600), 0);
  const FifoReader reader(text);
  ASSERT_TRUE(reader.Open());
  RunOn(cfg);
  EXPECT_TRUE(View().DoneMessageShown);
  EXPECT_EQ(reader.Take(), ExpectedReport("verify_clean.rpt", cfg, db));
  EXPECT_EQ(ReadFileText(text + ".csv"), ExpectedReport("verify_clean.csv", cfg, db));
  EXPECT_TRUE(std::filesystem::is_fifo(text));
}

TEST_F(ConfigVerifyTest, WithoutADatabaseOrAConfigurationOfItsListItAsksForOne) {
  logic_.FormShow();
  OpenDatabase(BuildDatabase("demo"), 7);
  logic_.FormShow();
  const std::vector<ShownMessage> shown = dialogs_.Messages();
  ASSERT_EQ(shown.size(), 2u);
  for (const ShownMessage& message : shown) {
    EXPECT_EQ(message.text, "Please select a database and configuration using the ASCB Rx Configuration Form");
    EXPECT_EQ(message.caption, "Corvexanth");
  }
  EXPECT_TRUE(dialogs_.FileRequests().empty());
  EXPECT_FALSE(logic_.Running());
}

TEST_F(ConfigVerifyTest, ACancelledFileDialogStartsNothing) {
  OpenDatabase(BuildDatabase("demo"));
  const int shownBefore = cursor_.shown;
  dialogs_.ChooseFileNext(std::nullopt);
  logic_.FormShow();
  EXPECT_FALSE(logic_.Running());
  EXPECT_EQ(logic_.Run(), nullptr);
  EXPECT_EQ(View().ExitButtonCaption, "Exit");
  EXPECT_EQ(cursor_.shown, shownBefore);
}

TEST_F(ConfigVerifyTest, AFileShorterThanItsCountIsCheckedOnItsWholeRecords) {
  OpenDatabase(BuildDatabase("verify", Golden("verify_db.json")));
  std::string bytes = ReadFileText(Golden("verify.cfg"));
  const std::uint32_t claimed = 100;
  bytes.replace(0, 4, reinterpret_cast<const char*>(&claimed), 4);
  bytes.resize(4 + 3 * sizeof(ZebCfgRecord) + 40);
  const std::string cfg = Paths.configFolder + "short.cfg";
  WriteFileBytes(cfg, bytes.data(), bytes.size());
  RunOn(cfg);
  EXPECT_EQ(View().CFGFileRecordsDisplay, "3");
  EXPECT_EQ(View().CFGLoadProgressBar.maximum, 3);
  EXPECT_EQ(View().DiscCountEdit, "3");
  EXPECT_NE(ReadFileText(Paths.configFolder + "short.rpt").find("Read 3 ZEB Configuration records\r\n"),
            std::string::npos);
  EXPECT_NE(RunLogText().find("Read 3 config file entries"), std::string::npos);
  const std::string log = ReadFileText(Paths.runLogFolder + "ZEB_config_log.txt");
  EXPECT_EQ(log.rfind("Configuration File: " + cfg + "\n\nDMap Entries: 100  MAX_CONFIG_RECORDS: 65536\n\n", 0), 0u);
  EXPECT_NE(log.find("\nFunc: 34  Inst: 1  Chan: 2  Param: 3007  Ptype: 3  PRate: 50  DPADR: 16  DPSIZE: 1  "),
            std::string::npos);
}

TEST_F(ConfigVerifyTest, ANewShowingOrACloseEndsTheRunningCheckAndItsLateUpdatesShowNothing) {
  OpenDatabase(BuildDatabase("verify", Golden("verify_db.json")));
  for (const bool close : {false, true}) {
    dialogs_.ChooseFileNext(ConfigCopy("verify.cfg", "plane.cfg"));
    logic_.FormShow();
    ASSERT_TRUE(logic_.Running());
    const ConfigVerifyThread* run = logic_.Run();
    if (close) {
      logic_.FormClose();
    } else {
      dialogs_.ChooseFileNext(std::nullopt);
      logic_.FormShow();
    }
    EXPECT_FALSE(logic_.Running()) << close;
    EXPECT_EQ(logic_.Run(), run);
    EXPECT_TRUE(run->Finished());
    EXPECT_EQ(View().ExitButtonCaption, "Exit");
    dispatcher_.RunFor(std::chrono::milliseconds(100));
    EXPECT_FALSE(View().DoneMessageShown) << close;
  }
  EXPECT_EQ(cursor_.restored, cursor_.shown);
}

TEST_F(ConfigVerifyTest, OpeningAnotherDatabaseEndsTheRunningCheck) {
  const std::string db = BuildDatabase("demo");
  OpenDatabase(db);
  dialogs_.ChooseFileNext(ConfigCopy("verify.cfg", "plane.cfg"));
  logic_.FormShow();
  ASSERT_TRUE(logic_.Running());
  OpenDatabase(db);
  dispatcher_.RunUntil([this] { return !logic_.Running(); }, std::chrono::seconds(30));
  EXPECT_FALSE(logic_.Running());
  EXPECT_FALSE(View().DoneMessageShown);
  EXPECT_EQ(View().ExitButtonCaption, "Exit");
  EXPECT_EQ(cursor_.restored, cursor_.shown);
}

}  // namespace
}  // namespace cvx::testing
