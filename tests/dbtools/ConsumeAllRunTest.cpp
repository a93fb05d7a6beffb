// The run as a whole: the database it opens, the progress it reports, its stop, the boxes it leaves, the
// file it replaces only when a whole registry is written, and the run on a worker thread.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dbtools/ConsumeAllThread.h"
#include "engine/ascbd/PddDecoder.h"
#include "engine/ascbd/RegistryLoad.h"
#include "tests/dbtools/ConsumeAllFixture.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"
#include "tests/support/TestUiDispatcher.h"

namespace cvx {
namespace {

using testing::SharedFixture;

// The last step is included: StepsUpTo(4) gives 0, 1, 2, 3, 4, and StepsUpTo(0) gives a single 0.
std::vector<int> StepsUpTo(int last) {
  std::vector<int> steps;
  for (int step = 0; step <= last; ++step) steps.push_back(step);
  return steps;
}

// Each test gets its own temporary folder, so fixed file names do not clash between tests.
class ConsumeAllRunTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return folder_.Root() + "/" + name; }
  // The builder's demo, edited by the description given.
  std::string Database(const std::string& description = "{}") {
    // Every call uses the same two file names, so a path returned earlier names the database built
    // last. A test that needs two different databases must finish with the first before it asks
    // for the second.
    const std::string path = Path("escape.db");
    testing::WriteFileText(Path("escape.json"), description);
    EXPECT_TRUE(testing::BuildEscapeDatabase(path, Path("escape.json")));
    return path;
  }

  testing::TempBaseFolder folder_;
};

// Covers a file that is missing and one that exists but holds plain text. Position 0 is reported
// before the database proves unusable, so progress holds that one entry.
TEST_F(ConsumeAllRunTest, ADatabaseThatDoesNotOpenEndsTheRunWithTheQueryLayersReasonAlone) {
  testing::WriteFileText(Path("notes.mdb"), "not a database");
  for (const std::string& database : {Path("missing.mdb"), Path("notes.mdb")}) {
    const testing::ConsumeAllRun run = testing::RunConsumeAll(database, 1, Path("out.le_reg"));
    EXPECT_EQ(run.result, -1);
    ASSERT_EQ(run.messages.size(), 1u);
    // The box must name the database at fault, and the run log must carry the same text behind its
    // own prefix.
    EXPECT_NE(run.messages[0].find(database), std::string::npos) << run.messages[0];
    EXPECT_EQ(run.positions, StepsUpTo(0));
    EXPECT_TRUE(run.bytes.empty());
    EXPECT_NE(testing::RunLogText().find("Consume All: database: " + run.messages[0]), std::string::npos);
  }
}

// The query layer tells the file's kind by its contents: no name chooses a provider or a mode.
TEST_F(ConsumeAllRunTest, AnyNameOfAnAccessOrSqliteFileGivesTheSameRegistry) {
  // Each kind of file has its own baseline. Renamed copies are compared with the baseline of their
  // own kind, and the two baselines are not compared with each other.
  const testing::ConsumeAllRun access =
      testing::RunConsumeAll(SharedFixture("access/escape-demo.mdb"), 1, Path("access.le_reg"));
  const testing::ConsumeAllRun sqlite = testing::RunConsumeAll(Database(), 1, Path("sqlite.le_reg"));
  ASSERT_EQ(access.result, 0);
  ASSERT_EQ(sqlite.result, 0);
  for (const char* name : {"DEMO.MDB", "demo.ACCDB", "demo.Accdb", "demo.bin"}) {
    std::filesystem::copy_file(SharedFixture("access/escape-demo.mdb"), Path(name));
    EXPECT_EQ(testing::RunConsumeAll(Path(name), 1, Path("renamed.le_reg")).bytes, access.bytes) << name;
  }
  // The SQLite file gets an Access extension here, so choosing by name would send it to the wrong
  // provider.
  std::filesystem::copy_file(Path("escape.db"), Path("sqlite.MDB"));
  EXPECT_EQ(testing::RunConsumeAll(Path("sqlite.MDB"), 1, Path("renamed.le_reg")).bytes, sqlite.bytes);
}

TEST_F(ConsumeAllRunTest, ProgressCountsTheStepsThatSucceed) {
  // With no rows in BusRate the run gets through position 4 and then fails at the group table. The
  // failing step adds a box but no position of its own.
  const std::string rateless = Database(R"({"tables": {"BusRate": []}})");
  const testing::ConsumeAllRun run = testing::RunConsumeAll(rateless, 1, Path("out.le_reg"));
  EXPECT_EQ(run.messages, std::vector<std::string>{"Error creating Group Table"});
  EXPECT_EQ(run.positions, StepsUpTo(4));
}

// Asks for a stop as soon as the newest position reaches the given step. With step 3 the answer is
// no after 0, 1 and 2, and yes after 3.
class StopAfter final : public ConsumeAllProgress {
 public:
  explicit StopAfter(int step) : step_(step) {}
  void Position(int position) override { positions.push_back(position); }
  // The empty check comes first because back() on an empty vector is undefined, and the run may
  // ask before it has reported anything.
  bool StopRequested() override { return !positions.empty() && positions.back() >= step_; }
  std::vector<int> positions;

 private:
  int step_;
};

TEST_F(ConsumeAllRunTest, AStopEndsTheRunBetweenStepsWithNoBoxAndNothingWritten) {
  const std::string database = Database();
  // Stops at the first position, in the middle, and at the last position before the file is
  // written. The last case shows that a stop is still honoured when all that remains is the
  // writing.
  for (const int step : {0, 3, kConsumeAllSteps - 1}) {
    StopAfter progress(step);
    TGenConsumeAllForm1 generator;
    EXPECT_EQ(generator.GenerateConsumeAllRegistry(database, 1, &progress, Path("out.le_reg"), 0x3000, 0x3000), -1);
    EXPECT_EQ(progress.positions, StepsUpTo(step));
    // A stop returns -1 just as a failure does; the empty message list is what tells them apart.
    EXPECT_TRUE(generator.Messages().empty());
    EXPECT_FALSE(std::filesystem::exists(Path("out.le_reg")));
    EXPECT_TRUE(generator.Tables().groups.empty()) << "a stopped run keeps its tables";
  }
}

// What the window that started a run on its worker thread was shown, in order.
struct ShownRun {
  std::vector<int> positions;
  // Set when the end arrives, so a position delivered after the end would make this count smaller
  // than the final one.
  int positionsBeforeEnd = -1;
  // Runs end with 0 or -1, so 1 means that no end has been shown yet. The waits below depend on
  // that.
  int result = 1;

  // The callbacks hold a pointer to this object, so it must stay in place and outlive every
  // delivery through the link.
  std::shared_ptr<ConsumeAllLink> Link() {
    auto link = std::make_shared<ConsumeAllLink>();
    link->position = [this](int position) { positions.push_back(position); };
    link->ended = [this](int ended) {
      positionsBeforeEnd = static_cast<int>(positions.size());
      result = ended;
    };
    return link;
  }
};

ConsumeAllRequest Request(const std::string& database, const std::string& registry) {
  return {database, 1, registry, testing::kEascbBus2Base, testing::kEascbDisplacement};
}

TEST_F(ConsumeAllRunTest, ARunOnAWorkerThreadQueuesItsStepsThenItsEndAndStopsWhenTerminated) {
  testing::TestUiDispatcher ui;
  const std::string database = Database();
  ShownRun shown;
  ConsumeAllThread run(Request(database, Path("worker.le_reg")), shown.Link());
  run.Start();
  // The worker's reports are queued for the UI side, so the test has to run the dispatcher to
  // receive them. Waiting for the thread alone would leave them undelivered.
  ASSERT_TRUE(ui.RunUntil([&] { return shown.result != 1; }, std::chrono::seconds(60)));
  run.WaitFor();
  EXPECT_EQ(shown.result, 0);
  EXPECT_EQ(shown.positions, StepsUpTo(kConsumeAllSteps));
  // Positions run from 0 to kConsumeAllSteps inclusive, which makes one more than the number of
  // steps, and all of them must have arrived before the end.
  EXPECT_EQ(shown.positionsBeforeEnd, kConsumeAllSteps + 1);
  EXPECT_TRUE(run.Generator().Messages().empty());
  // The same request run directly must give the same file, so the thread changes nothing in the
  // result.
  EXPECT_EQ(testing::ReadFileBytes(Path("worker.le_reg")),
            testing::RunConsumeAll(database, 1, Path("direct.le_reg")).bytes);

  ShownRun stopped;
  ConsumeAllThread closed(Request(database, Path("closed.le_reg")), stopped.Link());
  // Terminating before the start makes the outcome independent of timing: the request is already
  // there at the first check, after position 0 and before any later step.
  closed.Terminate();
  closed.Start();
  closed.WaitFor();
  // The thread has finished, but its queued reports are delivered only while the dispatcher runs.
  ui.RunFor(std::chrono::milliseconds(10));
  EXPECT_EQ(stopped.result, -1);
  EXPECT_EQ(stopped.positions, StepsUpTo(0));
  EXPECT_TRUE(closed.Generator().Messages().empty());
  EXPECT_FALSE(std::filesystem::exists(Path("closed.le_reg")));
}

TEST_F(ConsumeAllRunTest, AWorkerRunLeavesItsBoxesForItsEndAndADetachedLinkIsShownNothing) {
  testing::TestUiDispatcher ui;
  const std::string rateless = Database(R"({"tables": {"BusRate": []}})");
  ShownRun failed;
  ConsumeAllThread run(Request(rateless, Path("out.le_reg")), failed.Link());
  run.Start();
  ASSERT_TRUE(ui.RunUntil([&] { return failed.result != 1; }, std::chrono::seconds(60)));
  run.WaitFor();
  EXPECT_EQ(failed.result, -1);
  EXPECT_EQ(failed.positions, StepsUpTo(4));
  // The worker leaves its messages in the generator, where they can still be read after the thread
  // has ended.
  EXPECT_EQ(run.Generator().Messages(), std::vector<std::string>{"Error creating Group Table"});

  ShownRun left;
  const std::shared_ptr<ConsumeAllLink> link = left.Link();
  ConsumeAllThread detached(Request(Database(), Path("detached.le_reg")), link);
  // Set before the start, so no report can slip through ahead of it.
  link->detached = true;
  detached.Start();
  detached.WaitFor();
  // Gives any queued report the chance to arrive; without this the checks below would pass even if
  // the link were not respected.
  ui.RunFor(std::chrono::milliseconds(10));
  EXPECT_TRUE(left.positions.empty());
  EXPECT_EQ(left.result, 1);
  EXPECT_TRUE(std::filesystem::exists(Path("detached.le_reg"))) << "only the window let go of the run";
}

TEST_F(ConsumeAllRunTest, AFailedRunKeepsTheOlderFileAndASuccessfulOneReplacesIt) {
  const std::string registry = Path("kept.le_reg");
  testing::WriteFileText(registry, "an older registry");
  // Two more rates, with indexes 5 and 6, are enough to make the run fail.
  const std::string sevenRates = Database(R"({"append": {"BusRate": [
    {"Index": 5, "PeriodMicroseconds": 400000, "Harmonic": 32}, {"Index": 6, "PeriodMicroseconds": 800000, "Harmonic": 64}]}})");
  EXPECT_EQ(testing::RunConsumeAll(sevenRates, 1, registry).result, -1);
  EXPECT_EQ(testing::ReadFileText(registry), "an older registry");

  const testing::ConsumeAllRun first = testing::RunConsumeAll(Database(), 1, registry);
  ASSERT_EQ(first.result, 0);
  // Configuration 1 has three groups and configuration 2 has four, so the count read from the file
  // shows which run wrote it.
  EXPECT_EQ(testing::RegistryTables(first.bytes).groups.count, 3u);
  const testing::ConsumeAllRun second = testing::RunConsumeAll(Database(), 2, registry);
  ASSERT_EQ(second.result, 0);
  EXPECT_EQ(testing::RegistryTables(second.bytes).groups.count, 4u);
  std::vector<std::string> left;
  // The folder is listed to show that one registry remains under its name and that no partly
  // written file is left beside it, neither by the failed run nor by the successful ones.
  for (const auto& entry : std::filesystem::directory_iterator(folder_.Root())) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(std::count(left.begin(), left.end(), "kept.le_reg"), 1);
  EXPECT_EQ(std::count_if(left.begin(), left.end(), [](const std::string& n) { return n.find(".cvx-partial-") != n.npos; }), 0);
}

// A FIFO or a folder named as the registry file stays what it was, and the run log names it.
TEST_F(ConsumeAllRunTest, AFileThatCannotBeWrittenFailsTheLastStep) {
  // Nothing opens the other end of this FIFO, so a plain blocking open of it, for reading or for
  // writing, would hang the test.
  ASSERT_EQ(::mkfifo(Path("fifo.le_reg").c_str(), 0600), 0);
  std::filesystem::create_directory(Path("folder.le_reg"));
  const struct {
    std::string registry;
    const char* why;
  } cases[] = {
      {Path("no such folder/out.le_reg"), "No such file or directory"},
      {Path("fifo.le_reg"), "not a regular file"},
      {Path("folder.le_reg"), "not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.registry);
    // Taken before the run and compared after it. symlink_status does not follow links, so a path
    // replaced by a link would show up as well. For the missing folder the type is "not found"
    // both times.
    const auto type = std::filesystem::symlink_status(c.registry).type();
    const testing::ConsumeAllRun run = testing::RunConsumeAll(Database(), 1, c.registry);
    EXPECT_EQ(run.result, -1);
    EXPECT_EQ(run.messages, std::vector<std::string>{"Error writing Registry to file"});
    // The final position is reported only once the file is written, so a failed write ends one
    // short of it.
    EXPECT_EQ(run.positions, StepsUpTo(kConsumeAllSteps - 1));
    EXPECT_NE(testing::RunLogText().find("Registry file, row " + c.registry + ": " + c.why), std::string::npos);
    EXPECT_EQ(std::filesystem::symlink_status(c.registry).type(), type);
  }
}

// A path far longer than the 259 bytes the original platform kept is used whole.
TEST_F(ConsumeAllRunTest, ALongPathIsUsedWhole) {
  std::string folder = folder_.Root();
  // Each pass adds a slash and 60 equal letters, from a to f. That makes 366 characters, and the
  // root folder and file name bring the path past 400, while each single name stays well within
  // common file system limits.
  for (int i = 0; i < 6; ++i) folder += "/" + std::string(60, 'a' + i);
  std::filesystem::create_directories(folder);
  const std::string registry = folder + "/consume all registry.le_reg";
  ASSERT_GT(registry.size(), 400u);
  EXPECT_EQ(testing::RunConsumeAll(Database(), 1, registry).result, 0);
  EXPECT_TRUE(std::filesystem::exists(registry));
}

TEST_F(ConsumeAllRunTest, TheBoxesAreShownInOrderWithAnEmptyCaptionAndTheErrorIcon) {
  // Must exist before ShowMessages is called, so that the boxes are recorded here.
  testing::ScriptedDialogs dialogs;
  TGenConsumeAllForm1 generator;
  // Without the dbProperty table one cause leaves two boxes: the query's own error first, then the
  // step that needed its result.
  const std::string database = Database(R"({"drop": ["dbProperty"]})");
  // A null progress is accepted: the run goes on without reporting positions.
  ASSERT_EQ(generator.GenerateConsumeAllRegistry(database, 1, nullptr, Path("out.le_reg"), 0x3000, 0x3000), -1);
  EXPECT_TRUE(dialogs.Messages().empty()) << "the run shows nothing itself";
  generator.ShowMessages();
  const std::vector<testing::ShownMessage> shown = dialogs.Messages();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "Error running dbProperties query.");
  EXPECT_EQ(shown[1].text, "Error creating Registry Header");
  for (const testing::ShownMessage& box : shown) {
    EXPECT_EQ(box.caption, "");
    EXPECT_EQ(box.icon, DialogIcon::Error);
    EXPECT_EQ(box.buttons, DialogButtons::Ok);
  }
}

// A registry of 0x500000 bytes passes the image check, but no file reader takes it.
TEST_F(ConsumeAllRunTest, AnImageOfTheReadersLimitIsRefusedAsTooBig) {
  std::vector<std::uint8_t> image = testing::RunConsumeAll(Database(), 1, Path("out.le_reg")).bytes;
  ASSERT_FALSE(image.empty());
  // The checks below work on the image without its last word. The real image is only a starting
  // point for the two larger ones.
  image.resize(image.size() - 4);  // the CRC word
  EXPECT_EQ(CheckGeneratedImage(image), 0);
  for (const std::uint32_t length : {0x4FFFFCu, 0x500000u}) {
    // Growing the vector fills the new bytes with zeros. The length in the header and the
    // terminator in the last four bytes must then be set to match the new size.
    image.resize(length);
    std::memcpy(image.data() + offsetof(RegistryHeader, ByteLength), &length, 4);
    std::memcpy(image.data() + length - 4, &kRegistryTableTerminator, 4);
    EXPECT_EQ(CheckRegistryImage(image), 0);
    // The two lengths are one 4-byte word apart: 0x4FFFFC is accepted and 0x500000 is refused. The
    // limit itself is thus already too big, although the plain image check passes both.
    EXPECT_EQ(CheckGeneratedImage(image), length < 0x500000u ? 0 : kRegistryTooBig);
  }
  EXPECT_EQ(RegistryRefusalText(kRegistryTooBig, false), "Escape Registry is Too Big for this Application");
}

// The builder's generated configurations place every message inside the frame record, and their blocks
// decode complete.
TEST_F(ConsumeAllRunTest, AGeneratedConfigurationDecodesComplete) {
  const std::string database = Database(R"({"base": "generated", "generate": {"parameters": 1000, "per_group": 20}})");
  const testing::ConsumeAllRun run = testing::RunConsumeAll(database, 1, Path("generated.le_reg"));
  ASSERT_EQ(run.result, 0) << (run.messages.empty() ? "" : run.messages[0]);
  // The directory points into run.bytes, so the run must stay alive and its bytes unchanged while
  // the tables are used.
  const PddTableDirectory tables = testing::RegistryTables(run.bytes);
  // 1000 parameters at 20 per group make 50 groups.
  EXPECT_EQ(tables.groups.count, 50u);
  EXPECT_EQ(tables.statuses.count, 51u);
  // One entry of the status table is not counted as a parameter. The 51 entries here give 50, and
  // the other seven tables must supply the remaining 950.
  std::uint32_t parameters = tables.statuses.count - 1;
  for (const std::uint32_t count : {tables.binaries.count, tables.bitfields.count, tables.texts.count, tables.enums.count,
                                    tables.floats.count, tables.ints.count, tables.uints.count}) {
    parameters += count;
  }
  EXPECT_EQ(parameters, 1000u);

  const std::string description = testing::DescribeRegistry(Path("generated.le_reg"), folder_.Root());
  // The job gives no values, so this test checks only that the blocks decode complete. It asks for
  // 40 records, numbered 200 to 239.
  const std::vector<std::uint8_t> frames = testing::BuildFrames(
      R"({"description": )" + description + R"(, "frames": [{"first": 200, "count": 40}]})", folder_.Root());
  // Clears what earlier tests in the same process may have left in the global state before this
  // registry is loaded.
  PddReceive = PddReceiveState{};
  ASSERT_EQ(InitializePdd(run.bytes), 0);
  PddFrameRecord frame;
  ASSERT_EQ(frames.size(), 40 * sizeof(frame));
  for (std::size_t offset = 0; offset < frames.size(); offset += sizeof(frame)) {
    std::memcpy(&frame, frames.data() + offset, sizeof(frame));
    DecodePddFrame(frame);
  }
  for (std::uint32_t g = 0; g < tables.groups.count; ++g) EXPECT_EQ(GetPddGroupStatus(g), 0u) << "group " << g;
}

}  // namespace
}  // namespace cvx
