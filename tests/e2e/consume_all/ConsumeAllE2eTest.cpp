// The Consume-All registry in live reception end to end: the generator makes configuration 1's registry of
// the Access demo database with the offsets of either bus layout; a simulated adapter streams, in that
// layout, the frames the independent fixture builder makes from the registry; the receive set-up's OK for
// that adapter takes the registry with a MAP of configuration 1, and the grid shows the values the frames
// carry, parameters of every kind on both buses.
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/RunControl.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/ascbd/PddDecoder.h"
#include "engine/channels/ChannelGrid.h"
#include "engine/channels/Channelmap.h"
#include "engine/reception/AcquisitionThreads.h"
#include "platform/ByteRecord.h"
#include "platform/db/DbConnection.h"
#include "tests/dbtools/ConsumeAllFixture.h"
#include "tests/e2e/receive_setup/ReceiveSetupProgram.h"
#include "tests/platform/db/DbTestSupport.h"

namespace cvx::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::int32_t kConfiguration = 1;
constexpr std::uint32_t kFirstFrame = 1000;
// Two seconds of frames, every group complete in them; the simulator plays them round and round.
constexpr std::uint32_t kFrames = 160;

struct Layout {
  const char* name;
  std::uint16_t bus2Base;
  std::uint16_t displacement;
  const char* datagrams;  // the simulator's layout
  int adapter;
  int listRow;  // in the set-up's list, ordered by adapter id
};
const Layout kLayouts[] = {{"eASCB", kEascbBus2Base, kEascbDisplacement, "eascb", 17, 0},
                           {"eASCB-MAX", kMaxBus2Base, kMaxDisplacement, "max", 18, 1}};

// A parameter the frames carry, named as the builder names it (function.instance.channel.id), with the
// value written in each layout's frames and the grid's value texts of its entry (rows joined by '|').
struct Carried {
  const char* parameter;
  const char* entry;
  std::array<const char*, 2> value;
  std::array<const char*, 2> shown;
};
const Carried kCarried[] = {
    // Float on bus 1: raw x 0.25 - 2000.
    {"10.1.1.1001", "1, ALTITUDE_BARO", {R"({"raw": 42000})", R"({"raw": 42004})"}, {"8500.000000", "8501.000000"}},
    {"21.1.1.2007", "1, AHRS_FRAME_COUNT", {R"({"raw": 4660})", R"({"raw": 22136})"}, {"4660", "22136"}},
    {"10.2.1.1107", "2, ADS_FAULT_BITS", {R"("a55a0ff0")", R"("0ff0a55a")"}, {"a5 5a 0f f0", "0f f0 a5 5a"}},
    // Int on bus 2: raw - 32768.
    {"21.1.1.2102", "1, ACCEL_LAT", {R"({"raw": 40000})", R"({"raw": 30000})"}, {"7232", "-2768"}},
    {"21.1.1.2107", "1, SENSOR_HEALTH", {"3", "2"}, {"0x 00000003", "0x 00000002"}},
    {"34.1.2.3007", "1, ENG_STATE", {R"({"raw": 2})", R"({"raw": 3})"}, {"0x 02  RUN", "0x 03  SHUTDOWN"}},
    {"34.1.2.3104", "1, LAST_FAULT_CODE", {R"("deadbeef")", R"("cafef00d")"}, {"de ad be ef", "ca fe f0 0d"}},
    {"34.1.2.3105", "1, ENGINE_SERIAL_NO", {R"("SN1234567890")", R"("SN0987654321")"},
     {"SN12|3456|7890", "SN09|8765|4321"}},
};

bool RunTool(const std::vector<std::string>& argv) {
  ChildProcess tool(argv);
  int status = -1;
  return tool.WaitExit(60s, &status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The Access file's tables as a SQLite file, which the MAP's builder reads.
bool CopyToSqlite(const std::string& database, const std::string& path) {
  DbConnection connection;
  if (!connection.Open(database)) return false;
  sqlite3* file = nullptr;
  bool copied = sqlite3_open(path.c_str(), &file) == SQLITE_OK;
  sqlite3_backup* backup = copied ? sqlite3_backup_init(file, "main", connection.Handle(), "main") : nullptr;
  copied = backup != nullptr && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
  if (backup != nullptr) sqlite3_backup_finish(backup);
  sqlite3_close(file);
  return copied;
}

std::string FramesJob(const std::string& description, std::size_t layout) {
  std::string values;
  for (const Carried& carried : kCarried) {
    values += std::string(values.empty() ? "" : ", ") + "\"" + carried.parameter + "\": " + carried.value[layout];
  }
  return R"({"description": )" + description + R"(, "values": {)" + values + R"(}, "frames": [{"first": )" +
         std::to_string(kFirstFrame) + R"(, "count": )" + std::to_string(kFrames) + "}]}";
}

// The value texts of the MAP entry's grid rows, trimmed and joined by '|'; empty when it is not mapped.
std::string Shown(const char* entry) {
  QAbstractItemModel& grid = *MainForm->ChannelGrid->model();
  for (std::int32_t i = 0; i < ChannelMap.Count(); ++i) {
    if (FixedText(ChannelMap.Entry(i).Name) != entry) continue;
    std::string shown;
    const int first = ChannelGrid.FirstRowOfEntry(i);
    for (int row = first; row < first + ChannelMap.Entry(i).SizeInWords; ++row) {
      if (row > first) shown += "|";
      shown += grid.index(row - 1, 4).data().toString().trimmed().toStdString();
    }
    return shown;
  }
  return "";
}

bool AllShown(std::size_t layout) {
  for (const Carried& carried : kCarried) {
    if (Shown(carried.entry) != carried.shown[layout]) return false;
  }
  return true;
}

class ConsumeAllE2e : public ReceiveSetupProgram {};

TEST_F(ConsumeAllE2e, TheGeneratedRegistryOfEitherLayoutShowsTheValuesItsAdapterStreams) {
  const std::string database = SharedFixture("access/escape-demo.mdb");
  const std::string copy = folder_.Root() + "/escape-demo.db";
  const std::string map = folder_.Root() + "/configuration-1.map";
  ASSERT_TRUE(CopyToSqlite(database, copy));
  ASSERT_TRUE(RunTool({kPython, SourcePath("tests/e2e/consume_all/config_map.py"), copy,
                       std::to_string(kConfiguration), map}));

  std::vector<std::string> registries;
  std::vector<std::unique_ptr<ChildProcess>> adapters;
  for (std::size_t l = 0; l < std::size(kLayouts); ++l) {
    const Layout& layout = kLayouts[l];
    const std::string folder = folder_.Root() + "/" + layout.datagrams;
    std::filesystem::create_directories(folder);
    const std::string registry = folder + "/consume-all.le_reg";
    const ConsumeAllRun run = RunConsumeAll(database, kConfiguration, registry, layout.bus2Base, layout.displacement);
    ASSERT_EQ(run.result, 0) << layout.name;
    registries.push_back(registry);
    const std::vector<std::uint8_t> frames = BuildFrames(FramesJob(DescribeRegistry(registry, folder), l), folder);
    ASSERT_EQ(frames.size(), kFrames * sizeof(PddFrameRecord)) << layout.name;
    const std::string framesFile = folder + "/stream.bin";
    WriteFileBytes(framesFile, frames.data(), frames.size());
    const std::string id = std::to_string(layout.adapter);
    adapters.push_back(std::make_unique<ChildProcess>(std::vector<std::string>{
        kPython, SourcePath("tools/kestrel-sim/kestrel-sim"), "--adapter", id, "--frames", framesFile,
        "--frames-layout", layout.datagrams, "--frames-count", "1000000", "--frames-from", id, "--log",
        folder + "/sim.log"}));
    ASSERT_TRUE(adapters.back()->Started());
  }
  ASSERT_TRUE(RunTool({CORVEXANTH_SETTINGS_TOOL, folder_.Base(), "DatabasePath=" + database,
                       "Configuration=1:Demo Baseline", "ConfigurationIndex=0", "MapFilePath=" + map,
                       "EscapeRegistryPath=" + registries[0], "AcquisitionMode=0"}));
  StartProgram();
  ASSERT_TRUE(QTest::qWaitFor([] { return AdapterLink.IsLive(17) && AdapterLink.IsLive(18); }, 30000));

  for (std::size_t l = 0; l < std::size(kLayouts); ++l) {
    const Layout& layout = kLayouts[l];
    SCOPED_TRACE(layout.name);
    RunSetup([&] {
      ConfigBusReader->findChild<QListWidget*>(QStringLiteral("ActiveKestrelListBox"))->setCurrentRow(layout.listRow);
      EXPECT_EQ(AdapterLink.SelectedAdapterId, layout.adapter);
      dialogs_.ChooseFileNext(registries[l]);
      ConfigBusReader->findChild<QPushButton*>(QStringLiteral("EscapeRegSelectBtn"))->click();
      ConfigBusReader->ConfigOkBtn->click();
      EXPECT_FALSE(ConfigBusReader->isVisible()) << (dialogs_.Messages().empty() ? "" : dialogs_.Messages().back().text);
    });
    ASSERT_TRUE(AscbdLiveReaderRunning());
    EXPECT_EQ(RunControl.SelectedAdapterAddress, 0x7F000000u + static_cast<std::uint32_t>(layout.adapter));
    EXPECT_TRUE(QTest::qWaitFor([l] { return AllShown(l); }, 10000));
    for (const Carried& carried : kCarried) EXPECT_EQ(Shown(carried.entry), carried.shown[l]) << carried.entry;
    QCoreApplication::processEvents();
    EXPECT_FALSE(SaveScreenshot(*MainForm, std::string("consume-all-live-") + layout.datagrams).empty());
  }
  EXPECT_TRUE(MainForm->close());
}

}  // namespace
}  // namespace cvx::testing
