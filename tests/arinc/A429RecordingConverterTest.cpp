// The ARINC-429 recording conversion end to end through its Start checks: recordings and definitions
// workbooks from tools/fixtures, whole output files against the expected ones, the questions answered by
// the scripted dialogs.
#include "arinc/A429RecordingConverter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/FolderTree.h"
#include "tests/arinc/A429RecordingFixture.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/SpecialFiles.h"

namespace cvx {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileText;

constexpr const char* kRawHeader = "IRIG Time, Channel, Data\r\n";
constexpr const char* kDecodedHeader =
    "IRIG Time, Channel, Label, Name, Hex Word, SSM, SDI, Decoded Value, Units\r\n";
// 2001-09-09 01:46:40 UTC, day 252.
constexpr const char* kTime = "252:01:46:40.";

class A429ConversionTest : public ::testing::Test {
 protected:
  A429ConversionTest() {
    controls_.inputFile = folder_.Root() + "/rec.01";
    controls_.outputFile = Paths.outputFolder + "out.csv";
    controls_.maxSizeSelect = kA429NoSizeLimit;
  }

  void Record(const std::string& segmentsJson, const std::string& name = "rec") {
    ASSERT_TRUE(testing::BuildA429Segments("{\"name\": \"" + name + "\", \"segments\": " + segmentsJson + "}",
                                           folder_.Root()));
  }
  void Definitions(const std::string& rowsJson, const std::string& extension = ".xlsx") {
    controls_.configFile = folder_.Root() + "/definitions" + extension;
    ASSERT_TRUE(testing::BuildA429Definitions("{\"rows\": " + rowsJson + "}", controls_.configFile));
  }
  std::optional<A429ConversionOutcome> Convert() { return testing::ConvertToEnd(controls_, store_, dialogs_); }
  std::string Output() const { return ReadFileText(controls_.outputFile); }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& shown : dialogs_.Messages()) texts.push_back(shown.text);
    return texts;
  }

  testing::TempBaseFolder folder_;
  testing::ScriptedDialogs dialogs_;
  MemoryRegistryStore store_;
  A429RecConvControls controls_;
};

TEST_F(A429ConversionTest, RawLinesCarryTheUtcTimeChannelAndWord) {
  Record(R"([{"records": [[1000000000, 2, 500000000, 305419896], [1000000000, 0, 1073741823, 131]]}])");
  EXPECT_EQ(Convert(), A429ConversionOutcome::Complete);
  EXPECT_EQ(Output(), std::string(kRawHeader) + kTime + "500000, 2, 12345678\r\n" + kTime + "999999, 0, 00000083\r\n");
  ASSERT_EQ(dialogs_.Messages().size(), 1u);
  EXPECT_EQ(dialogs_.Messages()[0].text, "Conversion Complete.");
  EXPECT_EQ(dialogs_.Messages()[0].caption, "Corvexanth");
  EXPECT_EQ(dialogs_.Messages()[0].icon, DialogIcon::Information);
}

TEST_F(A429ConversionTest, OneChannelAloneSkipsTheOthers) {
  Record(R"([{"records": [[1000000000, 0, 0, 16], [1000000000, 1, 1000, 17], [1000000000, 2, 2000, 18],
                          [1000000000, 3, 3000, 19], [1000000001, 1, 0, 20]]}])");
  controls_.channel = 1;
  EXPECT_EQ(Convert(), A429ConversionOutcome::Complete);
  EXPECT_EQ(Output(), std::string(kRawHeader) + kTime + "000001, 1, 00000011\r\n252:01:46:41.000000, 1, 00000014\r\n");
}

// Label 203 on channel 0 matches four definitions; channel 1's equipment ID has none, so its words are
// unresolved and, with neither check box, left out, as are the words of labels without enabled rows.
class A429DecodedTest : public A429ConversionTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(A429DecodedTest, EveryMatchingDefinitionGivesALine) {
  Definitions(R"([
    ["203", "001", 11, 18, 0.5, "ALT, baro", "ft, msl", "binary"],
    [null, "001", 11, 18, 1, "ALT RAW", "cnt", "unsigned"],
    ["203", "001", 11, 18, null, "ALT FIELD", "cnt", "binary"],
    ["203", "001", 30, 31, null, "SSM", "-", "discrete"],
    [204, "001", 11, 29, 1, "SPEED", "kt", "BCD"],
    ["205", "0A1", 18, 11, 1, "OTHER ID", "-", "binary"],
    ["206", "001", 1, 8, 1, "NO TYPE", "-", null]])",
              GetParam());
  controls_.equipIds = {"001", "002", "001", "001"};
  Record(R"([{"records": [[1000000000, 0, 250000000, 1610744195], [1000000000, 0, 250001000, 76354692],
                          [1000000000, 0, 0, 133], [1000000000, 0, 0, 134], [1000000000, 1, 0, 1610744195]]}])");
  EXPECT_EQ(Convert(), A429ConversionOutcome::Complete);
  const std::string time = std::string(kTime) + "250000, 0, ";
  EXPECT_EQ(Output(), std::string(kDecodedHeader) +
                          time + "203, ALT  baro, 0x60020183, 0b11, 0b01, -64.000000, ft  msl\r\n" +
                          time + "203, ALT RAW, 0x60020183, 0b11, 0b01, 128, cnt\r\n" +
                          time + "203, ALT FIELD, 0x60020183, 0b11, 0b01, -128, cnt\r\n" +
                          time + "203, SSM, 0x60020183, 0b11, 0b01, 0b11, -\r\n" +
                          kTime + "250001, 0, 204, SPEED, 0x048D1484, 0b00, 0b00, 12345, kt\r\n");
  EXPECT_EQ(Texts(), std::vector<std::string>{"Conversion Complete."});
}

INSTANTIATE_TEST_SUITE_P(Workbooks, A429DecodedTest, ::testing::Values(".xlsx", ".xls"));

TEST_F(A429ConversionTest, UnresolvedLabelsByPromptAddAllOrNeither) {
  const std::string time = std::string(kTime) + "000000, 0, ";
  const std::string line100 = time + "100, , 0x00000040, 0b00, 0b00\r\n";
  const std::string line101 = time + "101, , 0x00000041, 0b00, 0b00\r\n";
  const std::string line203 = time + "203, LBL, 0x00000083, 0b00, 0b00, 131, u\r\n";
  const std::string question100 =
      "Label 100 on Channel 0 with Equipment ID 0x0A1 could not be found in the Definitions File.\n\nAdd to output "
      "file anyways?";
  const struct {
    const char* name;
    bool prompt, addAll;
    std::vector<DialogResult> answers;
    std::string output;
    std::size_t questions;
    const char* last;
  } cases[] = {
      {"prompt: yes to 100, no to 101, each asked once", true, false, {DialogResult::Yes, DialogResult::No},
       line100 + line100 + line203, 2, "Conversion Complete."},
      {"prompt: no to 100, yes to 101", true, false, {DialogResult::No, DialogResult::Yes}, line101 + line203, 2,
       "Conversion Complete."},
      {"prompt: cancel ends the conversion", true, false, {DialogResult::Cancel}, "", 1, "Conversion stopped."},
      {"add all", false, true, {}, line100 + line101 + line100 + line203, 0, "Conversion Complete."},
      {"neither", false, false, {}, line203, 0, "Conversion Complete."},
  };
  Definitions(R"([["203", "0A1", 1, 8, 1, "LBL", "u", "unsigned"]])");
  Record(R"([{"records": [[1000000000, 0, 0, 64], [1000000000, 0, 0, 65], [1000000000, 0, 0, 64],
                          [1000000000, 0, 0, 131]]}])");
  controls_.channel = 0;
  controls_.equipIds[0] = "0A1";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(controls_.outputFile);
    testing::ScriptedDialogs dialogs;
    for (const DialogResult answer : c.answers) dialogs.AnswerNext(answer);
    controls_.prompt = c.prompt;
    controls_.addAll = c.addAll;
    ASSERT_TRUE(testing::ConvertToEnd(controls_, store_, dialogs));
    EXPECT_EQ(Output(), kDecodedHeader + c.output);
    const auto shown = dialogs.Messages();
    ASSERT_EQ(shown.size(), c.questions + 1);
    if (c.questions > 0) {
      EXPECT_EQ(shown[0].text, question100);
      EXPECT_EQ(shown[0].buttons, DialogButtons::YesNoCancel);
      EXPECT_EQ(shown[0].icon, DialogIcon::Warning);
    }
    EXPECT_EQ(shown.back().text, c.last);
  }
}

TEST_F(A429ConversionTest, SegmentsOfOneMbEachStartWithTheHeaderAndTakeFreeNames) {
  // 70,000 raw lines of 33 characters: a little over two MB.
  Record(R"([{"generate": {"count": 70000, "channels": [0, 1, 2, 3], "labels": [131, 132]}}])");
  controls_.maxSizeSelect = kA429SizeInMb;
  controls_.maxSegSize = "1";
  const auto segmentsNamed = [&](int second, int third) {
    return std::vector<std::string>{Output(), ReadFileText(Paths.outputFolder + "out_" + std::to_string(second) + ".csv"),
                                    ReadFileText(Paths.outputFolder + "out_" + std::to_string(third) + ".csv")};
  };
  EXPECT_EQ(Convert(), A429ConversionOutcome::Complete);
  const std::vector<std::string> segments = segmentsNamed(2, 3);
  EXPECT_FALSE(fs::exists(Paths.outputFolder + "out_4.csv"));
  std::string joined;
  for (const std::string& segment : segments) {
    ASSERT_TRUE(segment.starts_with(kRawHeader));
    joined += segment.substr(std::string(kRawHeader).size());
  }
  // A full segment holds the MB and the line that passed it, counted as written before CR LF.
  for (std::size_t full = 0; full < 2; ++full) {
    const std::string& segment = segments[full];
    const auto counted = segment.size() - static_cast<std::size_t>(std::count(segment.begin(), segment.end(), '\r'));
    EXPECT_GE(counted, 1048576u);
    EXPECT_LT(counted, 1048576u + 33);
  }

  // Run again over the first file (Yes): the earlier run's further segments stay, the new ones follow them.
  testing::WriteFileText(Paths.outputFolder + "out_2.csv", "an earlier run's second segment\r\n");
  EXPECT_EQ(Convert(), A429ConversionOutcome::Complete);
  EXPECT_EQ(ReadFileText(Paths.outputFolder + "out_2.csv"), "an earlier run's second segment\r\n");
  EXPECT_EQ(ReadFileText(Paths.outputFolder + "out_3.csv"), segments[2]);
  EXPECT_EQ(segmentsNamed(4, 5), segments);

  controls_.maxSizeSelect = kA429NoSizeLimit;
  controls_.outputFile = Paths.outputFolder + "whole.csv";
  EXPECT_EQ(Convert(), A429ConversionOutcome::Complete);
  EXPECT_EQ(kRawHeader + joined, Output());
}

TEST_F(A429ConversionTest, AnExistingOutputIsOverwrittenAppendedToOrLeft) {
  Record(R"([{"records": [[1000000000, 0, 0, 1]]}])");
  const std::string line = std::string(kTime) + "000000, 0, 00000001\r\n";
  const struct {
    const char* name;
    DialogResult answer;
    std::string before, after;
  } cases[] = {
      {"yes overwrites", DialogResult::Yes, "old\r\n", kRawHeader + line},
      {"no appends without a second header", DialogResult::No, kRawHeader + line, kRawHeader + line + line},
      {"no to an empty file appends with the header", DialogResult::No, "", kRawHeader + line},
      {"cancel leaves it", DialogResult::Cancel, "old\r\n", "old\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::WriteFileText(controls_.outputFile, c.before);
    testing::ScriptedDialogs dialogs;
    dialogs.AnswerNext(c.answer);
    testing::ConvertToEnd(controls_, store_, dialogs);
    EXPECT_EQ(Output(), c.after);
    ASSERT_FALSE(dialogs.Messages().empty());
    EXPECT_EQ(dialogs.Messages()[0].text, "File exists. Overwrite (Yes) or Append (No)?");
    EXPECT_EQ(dialogs.Messages()[0].icon, DialogIcon::Question);
    EXPECT_EQ(dialogs.Messages().size(), c.answer == DialogResult::Cancel ? 1u : 2u);
  }
}

TEST_F(A429ConversionTest, AConversionStartsAtTheNamedSegmentAndGoesOn) {
  Record(R"([{"records": [[1000000000, 0, 0, 1]]}, {"records": [[1000000000, 0, 0, 2]]},
             {"records": [[1000000000, 0, 0, 3]]}, {"records": [[1000000000, 0, 0, 4]]}])");
  controls_.inputFile = folder_.Root() + "/rec.03";
  EXPECT_EQ(Convert(), A429ConversionOutcome::Complete);
  const std::string time = std::string(kTime) + "000000, 0, ";
  EXPECT_EQ(Output(), kRawHeader + time + "00000003\r\n" + time + "00000004\r\n");
}

TEST_F(A429ConversionTest, APartialLastRecordIsSkippedAndLogged) {
  Record(R"([{"records": [[1000000000, 0, 0, 1]], "trailing": 5}, {"records": [[1000000000, 0, 0, 2]]}])");
  EXPECT_EQ(Convert(), A429ConversionOutcome::Complete);
  const std::string time = std::string(kTime) + "000000, 0, ";
  EXPECT_EQ(Output(), kRawHeader + time + "00000001\r\n" + time + "00000002\r\n");
  EXPECT_NE(testing::RunLogText().find("ARINC-429 conversion: " + controls_.inputFile +
                                       " ends in a partial record of 5 bytes, skipped"),
            std::string::npos);
}

TEST_F(A429ConversionTest, ReadAndWriteFailuresStopTheConversionAndSaySo) {
  Record(R"([{"records": [[1000000000, 0, 0, 1]]}])");
  // A segment whose reads fail: the process's own memory at address 0.
  ASSERT_EQ(::symlink("/proc/self/mem", (folder_.Root() + "/rec.02").c_str()), 0);
  EXPECT_EQ(Convert(), A429ConversionOutcome::ReadError);
  EXPECT_EQ(Output(), kRawHeader + std::string(kTime) + "000000, 0, 00000001\r\n");
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Error reading input file.", "Conversion stopped."}));
  EXPECT_NE(testing::RunLogText().find("ARINC-429 conversion stopped: reading " + folder_.Root() + "/rec.02 failed"),
            std::string::npos);
  fs::remove(folder_.Root() + "/rec.02");

  // An output FIFO whose reader goes away once the conversion has begun: the first write fails.
  const std::string fifo = folder_.Root() + "/gone.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  controls_.outputFile = fifo;
  testing::ScriptedDialogs gone;
  auto reader = std::make_unique<testing::FifoReader>(fifo);
  const auto run = StartA429Conversion(controls_, store_, gone);
  ASSERT_TRUE(run);
  reader.reset();
  while (run->Step()) {
  }
  run->Report();
  EXPECT_EQ(run->Outcome(), A429ConversionOutcome::WriteError);
  ASSERT_EQ(gone.Messages().size(), 3u);
  EXPECT_EQ(gone.Messages()[1].text, "Error writing output file.");
  EXPECT_EQ(gone.Messages()[1].icon, DialogIcon::Error);
  EXPECT_EQ(gone.Messages()[2].text, "Conversion stopped.");
  EXPECT_NE(testing::RunLogText().find("ARINC-429 conversion stopped: writing " + fifo + " failed"), std::string::npos);
}

TEST_F(A429ConversionTest, AnOutputFifoThatIsReadIsWrittenAndOneThatIsNotADeviceOrAFolderRefusedAtOnce) {
  Record(R"([{"records": [[1000000000, 0, 0, 1]]}])");
  const std::string root = folder_.Root() + "/";
  ASSERT_EQ(::mkfifo((root + "fifo.csv").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((root + "folder.csv").c_str(), 0700), 0);
  std::vector<std::pair<std::string, fs::file_type>> refused = {{root + "fifo.csv", fs::file_type::fifo},
                                                                {root + "folder.csv", fs::file_type::directory}};
  if (testing::MakeCharacterDevice(root + "device.csv")) refused.emplace_back(root + "device.csv", fs::file_type::character);
  for (const auto& [path, type] : refused) {
    SCOPED_TRACE(path);
    controls_.outputFile = path;
    testing::ScriptedDialogs dialogs;
    EXPECT_FALSE(testing::ConvertToEnd(controls_, store_, dialogs));
    ASSERT_FALSE(dialogs.Messages().empty());
    EXPECT_EQ(dialogs.Messages().back().text, "Cannot open output file.");
    EXPECT_EQ(fs::symlink_status(path).type(), type) << "replaced";
  }

  const testing::FifoReader reader(root + "fifo.csv");
  ASSERT_TRUE(reader.Open());
  controls_.outputFile = root + "fifo.csv";
  EXPECT_EQ(Convert(), A429ConversionOutcome::Complete);
  EXPECT_EQ(reader.Take(), kRawHeader + std::string(kTime) + "000000, 0, 00000001\r\n");
  EXPECT_TRUE(fs::is_fifo(root + "fifo.csv"));
}

TEST_F(A429ConversionTest, ANextSegmentThatCannotBeMadeStopsTheConversion) {
  // A name that leaves no room for "_2".
  controls_.outputFile = Paths.outputFolder + std::string(250, 'o') + ".csv";
  Record(R"([{"generate": {"count": 40000}}])");
  controls_.maxSizeSelect = kA429SizeInMb;
  controls_.maxSegSize = "1";
  EXPECT_EQ(Convert(), A429ConversionOutcome::NextSegmentFailed);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Cannot open next segment.", "Conversion stopped."}));
  EXPECT_GE(Output().size(), 1048576u);
}

TEST_F(A429ConversionTest, StartRefusesBadControlsWithTheirMessageAndWritesNothing) {
  Record(R"([{"records": [[1000000000, 0, 0, 1]]}, {"records": [[1000000000, 0, 0, 2]]}])");
  const std::string definitions = folder_.Root() + "/definitions.xls";
  ASSERT_TRUE(testing::BuildA429Definitions(R"({"rows": [["203", "001", 1, 8, 1, "A", "-", "binary"],
                                                         ["204", "002", 8, 1, 1, "B", "-", "binary"]]})",
                                            definitions));
  const std::string noSheet = folder_.Root() + "/nosheet.xlsx";
  ASSERT_TRUE(testing::BuildA429Definitions(R"({"sheet": "Other", "rows": []})", noSheet));
  const struct {
    const char* name;
    std::function<void(A429RecConvControls&)> change;
    const char* message;
  } cases[] = {
      {"size empty", [](auto& c) { c.maxSizeSelect = kA429SizeInMb, c.maxSegSize = ""; }, "Invalid size specified."},
      {"size 0", [](auto& c) { c.maxSizeSelect = kA429SizeInMb, c.maxSegSize = "0"; }, "Invalid size specified."},
      {"size not whole", [](auto& c) { c.maxSizeSelect = kA429SizeInMb, c.maxSegSize = "1.5"; },
       "Invalid size specified."},
      {"size negative", [](auto& c) { c.maxSizeSelect = kA429SizeInMb, c.maxSegSize = "-5"; },
       "Invalid size specified."},
      {"definitions missing", [&](auto& c) { c.configFile = folder_.Root() + "/none.xlsx"; },
       "Cannot open Definitions File."},
      {"definitions not a workbook", [&](auto& c) { c.configFile = controls_.inputFile; },
       "Cannot open Definitions File."},
      {"equipment ID empty", [&](auto& c) { c.configFile = definitions, c.equipIds[3] = ""; },
       "An equipment ID for the selected channel(s) must be specified when using a Definitions File."},
      {"equipment ID not hexadecimal", [&](auto& c) { c.configFile = definitions, c.equipIds[2] = "0G1"; },
       "Invalid equipment ID field for channel 2."},
      {"no Sheet1", [&](auto& c) { c.configFile = noSheet; }, "Error opening configuration file query."},
      {"bits reversed in the wanted ID", [&](auto& c) { c.configFile = definitions, c.equipIds[1] = "2"; },
       "Start bit is greater than End bit."},
      {"input without a numbered extension", [&](auto& c) { c.inputFile = folder_.Root() + "/rec.csv"; },
       "Invalid input file name."},
      {"input missing", [&](auto& c) { c.inputFile = folder_.Root() + "/rec.07"; }, "Cannot open input file."},
      {"output is a later input segment", [&](auto& c) { c.outputFile = folder_.Root() + "/rec.02"; },
       "Output file must differ from the input file."},
      {"output is the input by another path",
       [&](auto& c) { c.outputFile = Paths.outputFolder + "../../rec.01"; },
       "Output file must differ from the input file."},
      {"output is the definitions workbook", [&](auto& c) { c.configFile = c.outputFile = definitions; },
       "Output file must differ from the input file."},
      {"output folder missing", [&](auto& c) { c.outputFile = folder_.Root() + "/none/out.csv"; },
       "Cannot open output file."},
  };
  const std::string input01 = ReadFileText(folder_.Root() + "/rec.01");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    A429RecConvControls controls = controls_;
    c.change(controls);
    testing::ScriptedDialogs dialogs;
    EXPECT_FALSE(testing::ConvertToEnd(controls, store_, dialogs));
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_EQ(dialogs.Messages()[0].text, c.message);
    EXPECT_EQ(dialogs.Messages()[0].caption, "Corvexanth");
    EXPECT_EQ(dialogs.Messages()[0].icon, DialogIcon::Error);
    EXPECT_FALSE(fs::exists(controls_.outputFile));
  }
  EXPECT_EQ(ReadFileText(folder_.Root() + "/rec.01"), input01);
}

TEST_F(A429ConversionTest, ProgressReachesItsEndForAnyInputSize) {
  Record(R"([{"records": [[1000000000, 0, 0, 1]]}])");
  auto run = StartA429Conversion(controls_, store_, dialogs_);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->Progress(), 0);
  while (run->Step()) {
  }
  EXPECT_EQ(run->Progress(), 100);
}

}  // namespace
}  // namespace cvx
