/*
 * Runs CSV captures through real formatter passes and compares the resulting files with the
 * expected text. A test fills the channel map and the global settings, starts the capture, lets
 * passes append rows, stops it and reads the file back. The field mask and the path belong in the
 * settings before the start. Beyond the layout, the tests cover map changes in mid-capture, a
 * missing set-up, a cancelled or failed start and a write that fails.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/A429LabelTable.h"
#include "engine/FolderTree.h"
#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/channels/CsvCapture.h"
#include "engine/channels/MapFile.h"
#include "platform/ByteRecord.h"
#include "platform/NamedMutex.h"
#include "tests/engine/FormatterFixture.h"
#include "tests/engine/FormatterRegistry.h"

namespace cvx {
namespace {

using namespace cvx::testing;

// 123:23:59:59.999999.
constexpr std::uint64_t kIrig = 0x01232359'59999999ull;
constexpr std::uint32_t kFrame = 1234;

class CsvCaptureTest : public FormatterTest {
 protected:
  // The settings and frame values are globals read by the capture. Without the timestamp the file
  // keeps exactly the name in path, where the tests look for it. The fixed frame number and time
  // make the first three columns predictable.
  CsvCaptureTest() {
    path = Paths.recordingsFolder + "capture.csv";
    SetFixedText(LastSettings.CsvFilePath, path);
    LastSettings.CsvAddTimestamp = 0;
    Frames.DisplayFrameNumber = kFrame;
    Frames.FormatterIrig = kIrig;
  }

  // A capture of the given passes with the mask; the file's lines without their CR LF.
  std::vector<std::string> Capture(std::uint32_t mask, int passes) {
    LastSettings.CsvFieldMask = mask;
    EXPECT_EQ(StartCsvCapture(), CsvStartResult::Started);
    for (int i = 0; i < passes; ++i) Pass();
    EXPECT_TRUE(StopCsvCapture());
    return Lines(ReadFileText(path));
  }

  // Text without a closing CR LF is reported as a failure and left out, so a row cut short cannot
  // pass as a line.
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t end = text.find("\r\n", at);
      EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
      if (end == std::string::npos) break;
      lines.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }

  // A Float reading 12.5, a 3-word Binary, an Enum whose state text holds a comma, a transmit label,
  // an entry the registry does not have.
  void AddMixedEntries() {
    SetReadWord(kValueGroup, kFloat.byteOffset, 225);
    const std::uint8_t binary[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::memcpy(ReadBufferOf(kValueGroup).data() + kBinary.byteOffset, binary, sizeof binary);
    SetReadWord(kValueGroup, kEnumWithText.byteOffset, 0x1A);
    // The commas in the name and the units are deliberate: they must not split a column, and
    // appear in the file as underscores, as in 1_ ALT and deg_C.
    ChannelMapEntry floating = AscbdEntry(kFloat, 2);
    SetFixedText(floating.Name, "1, ALT");
    SetFixedText(floating.Units, "deg,C");
    Add(floating);
    Add(AscbdEntry(kBinary, 2, 3));
    Add(AscbdEntry(kEnumWithText, 2));
    Add(Arinc429Entry(4, 0132, 101, 0x60000C5A));
    Add(AscbdEntry({999, "Float", 0}, 2));
  }

  std::string path;
};

// Every field, including the last, ends in a comma, and commas inside texts are replaced. The
// number of commas is therefore the number of columns.
std::size_t Commas(const std::string& line) {
  return static_cast<std::size_t>(std::count(line.begin(), line.end(), ','));
}

TEST(CsvCaptureTexts, IrigMicrosecondsLeaveOutTheDay) {
  EXPECT_EQ(IrigMicrosecondsOfDay(kIrig), 86399999999);
  EXPECT_EQ(IrigMicrosecondsOfDay(0x03650000'00000001ull), 1);
  // The digits are packed decimal, day first, then hours, minutes, seconds and six digits of
  // microseconds. 01:02:03.000004 is 3,723 seconds and 4 microseconds, so 3723000004.
  EXPECT_EQ(IrigMicrosecondsOfDay(0x00000102'03000004ull), 3723000004);
}

TEST(CsvCaptureTexts, TheStampGoesBeforeTheFileNamesOwnExtension) {
  // The dot in the folder name run.1 must not be taken for the start of an extension. A name
  // without one gets .csv along with the stamp, while an existing extension such as .txt is kept.
  EXPECT_EQ(CsvCaptureFileName("/data/run.1/cap.csv", true, "Mon_Dec"), "/data/run.1/cap_Mon_Dec.csv");
  EXPECT_EQ(CsvCaptureFileName("/data/run.1/cap", true, "Mon_Dec"), "/data/run.1/cap_Mon_Dec.csv");
  EXPECT_EQ(CsvCaptureFileName("cap.v2.txt", true, "S"), "cap.v2_S.txt");
  // Without a stamp the name is left alone and no extension is added.
  EXPECT_EQ(CsvCaptureFileName("/data/run.1/cap", false, "S"), "/data/run.1/cap");
}

TEST_F(CsvCaptureTest, DefaultMaskWritesOneRowPerPassWithoutHeader) {
  SetReadWord(kValueGroup, kFloat.byteOffset, 225);
  Add(AscbdEntry(kFloat, 2));
  // 0x3F lacks 0x40, the bit for the header row, and the higher bits for name, type and units.
  // Both passes see the same values, yet each writes its row.
  const std::vector<std::string> lines = Capture(0x3F, 2);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "1234,86399999999,123:23:59:59.999999,12.500000,00,Good,");
  EXPECT_EQ(lines[1], lines[0]);
}

TEST_F(CsvCaptureTest, TheFrameNumberIsWrittenAsTheMapListingWritesIt) {
  Add(AscbdEntry(kFloat, 2));
  // The unsigned frame number is printed as a signed 32-bit value, so 0xFFFFFFFE reads -2.
  Frames.DisplayFrameNumber = 0xFFFFFFFE;
  const std::vector<std::string> lines = Capture(kCsvFrameNumber, 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "-2,");
}

TEST_F(CsvCaptureTest, HeaderAndRowsFollowTheMaskAndEveryEntryKeepsItsColumns) {
  AddMixedEntries();
  // All ten bits are set: the header row, three leading columns and six fields per entry. The
  // Binary has three value columns, one for each of its words.
  const std::vector<std::string> all = Capture(0x3FF, 1);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0],
            "ASCB Frame Number,IRIG Day Microseconds,IRIG Time,"
            "Parameter Name,Data Type,Units,Value,Param Status,Group Status,"
            "Parameter Name,Data Type,Units,Value,Value,Value,Param Status,Group Status,"
            "Parameter Name,Data Type,Units,Value,Param Status,Group Status,"
            "Parameter Name,Data Type,Units,Value,Param Status,Group Status,"
            "Parameter Name,Data Type,Units,Value,Param Status,Group Status,");
  // Entries without a usable value still fill their columns, or the ones after them would shift:
  // the transmit label leaves its parameter status empty, and the entry missing from the registry
  // writes NF for the value and both statuses.
  EXPECT_EQ(all[1],
            "1234,86399999999,123:23:59:59.999999,"
            "1_ ALT,Float,deg_C,12.500000,00,Good,"
            "1_ P7,Binary,ft,01 02 03 04 ,05 06 07 08 ,09 0a 0b 0c ,00,Good,"
            "1_ P12,Enum,ft,0x 1A  Armed_ ready,00,Good,"
            " A429 ,ARINC-429  HEX19MS , ,132  00  00003h   11 0 ,, TX ---> ,"
            "1_ P999,Float,ft,NF,NF,NF,");

  // Removing the file first makes the line count below that of the new capture alone.
  std::remove(path.c_str());
  // Header row, name, value and group status. The columns keep their fixed order whatever fields
  // are left out between them.
  const std::vector<std::string> some = Capture(0x40 | 0x200 | 0x004 | 0x010, 1);
  ASSERT_EQ(some.size(), 2u);
  EXPECT_EQ(some[0],
            "Parameter Name,Value,Group Status,Parameter Name,Value,Value,Value,Group Status,"
            "Parameter Name,Value,Group Status,Parameter Name,Value,Group Status,Parameter Name,Value,Group Status,");
  EXPECT_EQ(some[1],
            "1_ ALT,12.500000,Good,1_ P7,01 02 03 04 ,05 06 07 08 ,09 0a 0b 0c ,Good,1_ P12,0x 1A  Armed_ ready,Good,"
            " A429 ,132  00  00003h   11 0 , TX ---> ,1_ P999,NF,NF,");

  std::remove(path.c_str());
  // With no per-entry field selected, the five entries add nothing to the header or to the row.
  const std::vector<std::string> prefix = Capture(0x40 | 0x020 | 0x002, 1);
  ASSERT_EQ(prefix.size(), 2u);
  EXPECT_EQ(prefix[0], "ASCB Frame Number,IRIG Time,");
  EXPECT_EQ(prefix[1], "1234,123:23:59:59.999999,");
}

TEST_F(CsvCaptureTest, EveryRowHasTheHeadersColumnsWhateverTheSource) {
  AddMixedEntries();
  A429LabelEntry* label = A429LabelTable.Find(kTestAdapter, 1, 0203);
  label->WordPeriod = A429Halves(0203, 0);
  label->CountFreshness = A429Halves(3, 0);
  Add(Arinc429Entry(1, 0203, 100, 0));
  Add(Arinc429Entry(1, 0203, 106, 0));
  StoreAnalogStatus(32768, 7);
  Add(AnalogEntry(200, 1.0, 0.0, -10.0, 10.0));
  Add(Arinc717Entry());
  Add(AbcEntry(17, 0));
  // A single-value type given two words, and a Text entry.
  Add(AscbdEntry(kUint, 1, 2));
  Add(AscbdEntry(kText, 2, 2));
  // All four masks contain the header bit 0x40, so two passes give three lines.
  for (const std::uint32_t mask : {0x3FFu, 0x7Fu, 0x05Cu, 0x240u}) {
    SCOPED_TRACE(mask);
    std::remove(path.c_str());
    const std::vector<std::string> lines = Capture(mask, 2);
    ASSERT_EQ(lines.size(), 3u);
    // The texts differ from source to source, so just the widths are compared.
    EXPECT_EQ(Commas(lines[1]), Commas(lines[0]));
    EXPECT_EQ(Commas(lines[2]), Commas(lines[0]));
  }
}

// The capture reads every entry's texts, which the passes make then whatever the grid shows.
TEST_F(CsvCaptureTest, ARowReadsTheSameWhileTheGridShowsNoneOfTheEntries) {
  AddMixedEntries();
  const std::vector<std::string> everyRowRead = Capture(0x3FF, 2);
  ASSERT_EQ(everyRowRead.size(), 3u);
  std::remove(path.c_str());
  // Entry texts left over from the first capture could make the comparison succeed by themselves,
  // so they are cleared before the grid is told to show nothing.
  ClearDisplayTable();
  DisplayReaders.GridShows(1, 0);
  EXPECT_EQ(Capture(0x3FF, 2), everyRowRead);
}

// Add, delete, load and clear while a capture runs: each change is followed by the new map's header, so
// every block of rows is as wide as the header above it; without the header bit no header is written.
TEST_F(CsvCaptureTest, EachMapChangeDuringACaptureGivesTheRowsAfterItTheNewMapsHeader) {
  Add(AscbdEntry(kFloat, 2));
  Add(AscbdEntry(kInt, 2));
  // Taken while the map holds the Float and the Int, so the load further down brings back exactly
  // these two.
  const std::vector<std::uint8_t> saved = MapFileImage(ChannelMap, MapLayout::Current, 0);
  // Runs a change while holding the mutex of the mapped parameters, waiting up to five seconds for
  // it. A failed assertion leaves just the lambda, not the test.
  const auto locked = [](const std::function<void()>& change) {
    MutexLock lock("MappedParametersMutex", std::chrono::milliseconds(5000));
    ASSERT_TRUE(lock);
    change();
  };
  const std::vector<std::function<void()>> changes = {
      [&] { Add(AscbdEntry(kBinary, 2, 3)); },
      [&] { locked([] { ASSERT_TRUE(DeleteMapEntry(0)); }); },
      [&] {
        // The image is loaded before the lock is taken here; sorting and rebuilding the grid then
        // follow under the lock, in that order.
        ASSERT_TRUE(LoadMapImage(saved));
        locked([] {
          SortChannelMap();
          BuildChannelGrid();
        });
      },
      [&] { ClearMap(); },
  };
  for (const std::uint32_t mask : {0x7Fu, 0x3Fu}) {
    SCOPED_TRACE(mask);
    std::remove(path.c_str());
    LastSettings.CsvFieldMask = mask;
    ASSERT_EQ(StartCsvCapture(), CsvStartResult::Started);
    Pass();
    // Two passes follow each change: the first must bring the new header and a row, the second a
    // row alone. With the pass before the changes that makes 1 + 4 * 2 = 9 rows.
    for (const auto& change : changes) {
      change();
      Pass();
      Pass();
    }
    ASSERT_TRUE(StopCsvCapture());
    // With this mask a header has 3 leading columns plus 3 for an entry with one value, so Float
    // and Int give 9. The three-word Binary adds 5 for 14, and deleting the Float leaves 11. The
    // load returns to 9 and the cleared map leaves 3.
    std::vector<std::size_t> headerWidths;
    std::size_t rows = 0;
    for (const std::string& line : Lines(ReadFileText(path))) {
      if (line.starts_with("ASCB Frame Number,")) {
        headerWidths.push_back(Commas(line));
        continue;
      }
      ++rows;
      // Without the header bit there is no width to compare with, so that round checks the number
      // of rows and the absence of headers.
      if (!headerWidths.empty()) {
        EXPECT_EQ(Commas(line), headerWidths.back()) << line;
      }
    }
    EXPECT_EQ(rows, 9u);
    // Float and Int; the Binary of three words added; the Float deleted; both loaded again; none.
    EXPECT_EQ(headerWidths, (mask & kCsvHeaderRow ? std::vector<std::size_t>{9, 14, 11, 9, 3} : std::vector<std::size_t>{}));
    // The last change emptied the map; the second mask has to start from the same two entries.
    Add(AscbdEntry(kFloat, 2));
    Add(AscbdEntry(kInt, 2));
  }
}

TEST_F(CsvCaptureTest, BeforeTheSetUpAscbdEntriesWriteOnlyCommas) {
  RunControl.AcquisitionReady = false;
  Add(AscbdEntry(kFloat, 2));
  Add(AscbdEntry(kBinary, 2, 3));
  Add(AscbdEntry({999, "Float", 0}, 2));
  // Without a loaded registry the file is asked for.
  dialogs.ChooseFileNext(path);
  // Value and the two statuses, without header or leading columns. The entries need 3, 5 and 3
  // columns, hence the 11 commas. Even the entry unknown to the registry stays blank here, where
  // it would otherwise write NF.
  LastSettings.CsvFieldMask = 0x1C;
  ASSERT_EQ(StartCsvCapture(), CsvStartResult::Started);
  Pass();
  ASSERT_TRUE(StopCsvCapture());
  EXPECT_EQ(ReadFileText(path), ",,,,,,,,,,,\r\n");
  const std::vector<FileDialogRequest> requests = dialogs.FileRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].title, "Save CSV File As");
  EXPECT_EQ(requests[0].filter, "CSV Files|*.csv|All Files|*");
  EXPECT_EQ(requests[0].defaultExtension, "csv");
  EXPECT_EQ(requests[0].initialFolder, Paths.recordingsFolder);
}

TEST_F(CsvCaptureTest, AFileThatCannotBeOpenedOrAChoiceCancelledStartsNothing) {
  SetFixedText(LastSettings.CsvFilePath, Paths.recordingsFolder + "missing/capture.csv");
  EXPECT_EQ(StartCsvCapture(), CsvStartResult::OpenFailed);
  ASSERT_EQ(dialogs.Messages().size(), 1u);
  EXPECT_EQ(dialogs.Messages()[0].text, "Cannot open CSV file for writing.");
  EXPECT_EQ(dialogs.Messages()[0].caption, "Corvexanth");
  // Makes the next start ask for a file; an empty choice stands for the operator cancelling the
  // dialog.
  RunControl.AcquisitionReady = false;
  dialogs.ChooseFileNext(std::nullopt);
  EXPECT_EQ(StartCsvCapture(), CsvStartResult::Cancelled);
  EXPECT_FALSE(RunControl.CsvCaptureActive);
}

// A file system that fills up during a capture (the file size limit stands in for a full disk): the
// capture ends at the failed row, the file keeps every byte that reached it, one run-log line says why
// and the operator is told once, after the pass.
TEST_F(CsvCaptureTest, AFailedWriteEndsTheCaptureAndKeepsWhatWasWritten) {
  SetReadWord(kValueGroup, kFloat.byteOffset, 225);
  Add(AscbdEntry(kFloat, 2));
  LastSettings.CsvFieldMask = 0x7F;
  constexpr rlim_t kLimit = 1000;
  // The size limit and the ignored signal are set in a child process, since a lowered hard limit
  // would otherwise stay with all later tests.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that the
    // capture can handle.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{kLimit, kLimit};
    setrlimit(RLIMIT_FSIZE, &limit);
    // The child reports through its exit code, a different one for each failed step, and leaves
    // with _exit so that it does not run the parent's exit handlers.
    if (StartCsvCapture() != CsvStartResult::Started) _exit(10);
    int passes = 0;
    while (RunControl.CsvCaptureActive && passes < 1000) {
      Pass();
      ++passes;
      if (!dialogs.Messages().empty()) _exit(11);  // never while the pass holds the mutex
    }
    if (RunControl.CsvCaptureActive) _exit(12);
    // The message is shown from the dispatcher, so it appears once the loop runs and not during
    // the pass.
    ui.RunFor(std::chrono::milliseconds(50));
    const std::vector<ShownMessage> shown = dialogs.Messages();
    if (shown.size() != 1 || shown[0].text.find("File too large") == std::string::npos ||
        shown[0].caption != "Corvexanth") {
      _exit(13);
    }
    // A further pass after the failure must not bring up a second message.
    Pass();
    ui.RunFor(std::chrono::milliseconds(20));
    if (dialogs.Messages().size() != 1) _exit(14);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // False if a signal ended the child, in which case there is no exit code to read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string text = ReadFileText(path);
  EXPECT_EQ(text.size(), kLimit);
  const std::string header = "ASCB Frame Number,IRIG Day Microseconds,IRIG Time,Value,Param Status,Group Status,\r\n";
  const std::string row = "1234,86399999999,123:23:59:59.999999,12.500000,00,Good,\r\n";
  // The header has 84 bytes and a row 57, so 16 rows reach byte 996. The last 4 bytes are the
  // start of the 17th row, 1234, which must stay in the file.
  std::string expected = header;
  while (expected.size() < kLimit) expected += row;
  EXPECT_EQ(text, expected.substr(0, kLimit));
  const std::string log = RunLogText();
  EXPECT_NE(log.find("CSV capture stopped: writing " + path + " failed: File too large"), std::string::npos);
  // The first and the last match coincide, so the reason was logged once.
  EXPECT_EQ(log.find("CSV capture stopped"), log.rfind("CSV capture stopped"));
}

}  // namespace
}  // namespace cvx
