// The program recording a gigabit link full of eASCB frames from the simulated adapter, 4,800 frames a
// second for 10 s, with a file limit that ends a file every second: first on a quiet disk, then while
// another process fills the page cache with gigabytes it never flushes. Every frame sent is in the
// recording's files, in order, once.
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/statvfs.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/FolderTree.h"
#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/Socketclass.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/reception/ASCBDReader.h"
#include "engine/reception/AcquisitionThreads.h"
#include "engine/recording/Recording.h"
#include "rxsetup/ConfigBusReader.h"
#include "tests/platform/qt/OffscreenProgramTest.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SimulatorLog.h"
#include "ui/main/Main.h"
#include "ui/main/ProgramStart.h"

namespace cvx::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::uint32_t kFrames = 48000;
constexpr std::size_t kRecordBytes = 0x6200;
constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

const StartupWindow kWindows[] = {{"TMainForm", CreateMainForm}, {"TConfigBusReader", CreateConfigBusReader}};

// The frame numbers of a recording file's whole records, after its header and registry image.
std::vector<std::uint32_t> FrameNumbers(const std::string& path) {
  std::vector<std::uint32_t> numbers;
  std::ifstream file(path, std::ios::binary);
  char header[16] = {};
  file.read(header, sizeof header);
  const std::size_t first = std::memcmp(header + 8, "ESCPE5MB", 8) == 0 ? 0x501000 : 0x401000;
  const std::uintmax_t size = fs::file_size(path);
  for (std::uintmax_t at = first; at + kRecordBytes <= size; at += kRecordBytes) {
    std::uint32_t number = 0;
    file.seekg(static_cast<std::streamoff>(at));
    file.read(reinterpret_cast<char*>(&number), sizeof number);
    numbers.push_back(number);
  }
  return numbers;
}

// The recordings the Record action has made so far.
std::set<std::string> Recordings() {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(Paths.recordingsFolder)) {
    if (entry.path().filename().string().rfind("Recording_", 0) == 0) names.insert(entry.path().string());
  }
  return names;
}

// The number the simulator gave the frames it sent, from its log's "frames-done" line; -1 before it.
long FramesSent(const std::string& log) {
  const std::vector<std::string> done = SimLines(log, "frames-done");
  if (done.empty()) return -1;
  const std::size_t at = done[0].find("\"sent\": ");
  return at == std::string::npos ? -1 : std::stol(done[0].substr(at + 8));
}

std::uint64_t MemoryAvailable() {
  std::ifstream meminfo("/proc/meminfo");
  for (std::string line; std::getline(meminfo, line);) {
    unsigned long long kib = 0;
    if (std::sscanf(line.c_str(), "MemAvailable: %llu kB", &kib) == 1) return kib * 1024;
  }
  return 0;
}

// The bytes waiting in the receive queue of this network namespace's socket on the port.
std::size_t QueuedBytes(std::uint16_t port) {
  std::ifstream udp("/proc/net/udp");
  char local[16];
  std::snprintf(local, sizeof local, ":%04X ", port);
  for (std::string line; std::getline(udp, line);) {
    if (line.find(local) == std::string::npos) continue;
    unsigned long tx = 0, rx = 0;
    const std::size_t queues = line.find(' ', line.find(local) + 1);
    if (queues != std::string::npos && std::sscanf(line.c_str() + queues, " %*s %*s %lx:%lx", &tx, &rx) == 2) return rx;
  }
  return 0;
}

// Frames the reader has taken that the recording's writer has not yet written.
class RecordingBacklog {
 public:
  RecordingBacklog() : received_(RunControl.AscbdDatagramCount), recorded_(AscbdLive.RecordedFrames) {}
  std::uint32_t Frames() const {
    return (RunControl.AscbdDatagramCount - received_) - (AscbdLive.RecordedFrames - recorded_);
  }

 private:
  const std::uint32_t received_;
  const std::uint32_t recorded_;
};

// Holds the simulated adapter (SIGSTOP) while a quarter of the program's receive buffer waits to be read,
// or a second of the link waits in the recording's ring to be written, and lets it go on (SIGCONT) once
// the program has caught up with both: a machine too busy to give the reader or the writer its time at a
// full link slows the stream down rather than lose frames. The ring's own drop, when the disk stays
// slower than the link for longer than it holds, is not what this test looks at.
class SenderGate {
 public:
  explicit SenderGate(pid_t sender) : sender_(sender), thread_([this] { Run(); }) {}
  ~SenderGate() {
    stop_ = true;
    thread_.join();
    ::kill(sender_, SIGCONT);
  }
  SenderGate(const SenderGate&) = delete;
  SenderGate& operator=(const SenderGate&) = delete;

  int Holds() const { return holds_; }

 private:
  static constexpr std::size_t kHoldAbove = 2 << 20;
  static constexpr std::size_t kGoBelow = 512 << 10;
  static constexpr std::uint32_t kHoldAboveFrames = 4800;
  static constexpr std::uint32_t kGoBelowFrames = 1200;

  bool Behind() const { return QueuedBytes(kAscbdFramePort) > kHoldAbove || backlog_.Frames() > kHoldAboveFrames; }
  bool CaughtUp() const { return QueuedBytes(kAscbdFramePort) < kGoBelow && backlog_.Frames() < kGoBelowFrames; }

  void Run() {
    bool held = false;
    while (!stop_) {
      if (!held && Behind()) {
        held = ::kill(sender_, SIGSTOP) == 0;
        holds_ += held;
      } else if (held && CaughtUp()) {
        held = ::kill(sender_, SIGCONT) != 0;
      }
      std::this_thread::sleep_for(1ms);
    }
  }

  const pid_t sender_;
  const RecordingBacklog backlog_;
  std::atomic<bool> stop_{false};
  std::atomic<int> holds_{0};
  std::thread thread_;
};

template <typename T>
T* Control(const char* name) {
  return ConfigBusReader->findChild<T*>(QLatin1String(name));
}

class RecordingLoadE2e : public OffscreenProgramTest {
 protected:
  // Records while the simulated adapter streams the frames; the files made, once Stop Recording's close
  // has ended.
  std::vector<std::string> RecordStream(const std::string& name) {
    const std::set<std::string> before = Recordings();
    const std::uint32_t received = RunControl.AscbdDatagramCount;
    MainForm->RecordFrameBtn->click();
    EXPECT_TRUE(RunControl.RecordingActive);
    const std::string log = folder_.Root() + "/" + name + ".log";
    {
      // Adapter 17 a second time, for its frames alone: the first one keeps its status and command port.
      ChildProcess frames({kPython, SourcePath("tools/kestrel-sim/kestrel-sim"), "--adapter", "17", "--status-to",
                           "127.0.0.1:9", "--command-port", "0", "--recording", Paths.recordingsFolder + "Demo_Flight.01", "--frames-rate",
                           "4800", "--frames-max-burst", "32", "--frames-count", std::to_string(kFrames), "--log", log,
                           "--duration", "120"});
      EXPECT_TRUE(frames.Started());
      const SenderGate gate(frames.Pid());
      EXPECT_TRUE(QTest::qWaitFor([&] { return FramesSent(log) >= 0; }, 120000)) << name;
      // Each hold tells that the machine, not the recording, fell behind the link.
      std::printf("%s: the simulator was held %d times\n", name.c_str(), gate.Holds());
    }
    EXPECT_EQ(FramesSent(log), long{kFrames});
    EXPECT_TRUE(QTest::qWaitFor([&] { return RunControl.AscbdDatagramCount - received >= kFrames; }, 10000))
        << RunControl.AscbdDatagramCount - received << " frames received";
    MainForm->StopRecFrameBtn->click();
    EXPECT_FALSE(RunControl.RecordingActive);
    // The close ends on the writer's thread; Record ASCB comes back once the window has heard of it.
    EXPECT_TRUE(QTest::qWaitFor([] { return !AscbdRecording.Closing() && MainForm->RecordFrameBtn->isEnabled(); }, 60000))
        << name;
    EXPECT_EQ(RunControl.RecordingDroppedFrames, 0u);
    std::vector<std::string> made;
    for (const std::string& path : Recordings()) {
      if (!before.count(path)) made.push_back(path);
    }
    return made;
  }

  // The frames of the files, in the order of their first frames, are the stream's, each once.
  static void ExpectTheStream(const std::vector<std::string>& files, std::uint32_t firstFrame) {
    std::vector<std::vector<std::uint32_t>> records;
    for (const std::string& path : files) {
      // A stream that ends with a full file leaves the next one without records.
      if (std::vector<std::uint32_t> numbers = FrameNumbers(path); !numbers.empty()) records.push_back(std::move(numbers));
    }
    std::sort(records.begin(), records.end());
    // A file a second, each ended by the frame that reached the limit.
    ASSERT_GE(records.size(), 9u);
    for (std::size_t f = 0; f + 1 < records.size(); ++f) EXPECT_EQ(records[f].size(), records[0].size()) << f;
    std::uint32_t expected = firstFrame;
    std::size_t count = 0, misplaced = 0;
    for (const auto& file : records) {
      for (const std::uint32_t number : file) {
        misplaced += number != expected;
        expected = number + 1;
        ++count;
      }
    }
    EXPECT_EQ(count, kFrames);
    EXPECT_EQ(misplaced, 0u) << "frames missing, repeated or out of order";
    EXPECT_EQ(expected, firstFrame + kFrames);
  }
};

TEST_F(RecordingLoadE2e, EveryFrameOfAFullLinkIsRecordedOnceInOrderAcrossFileSwitchesOnAQuietAndABusyDisk) {
  SocketClass probe(SocketClass::kUdp);
  probe.SetReceiveBuffer(16777216);
  if (probe.ReceiveBufferSize() < 4 * 1024 * 1024) GTEST_SKIP() << "the system's receive buffer limit holds no burst";
  struct statvfs volume {};
  ASSERT_EQ(::statvfs(folder_.Root().c_str(), &volume), 0);
  const std::uint64_t free = std::uint64_t{volume.f_bavail} * volume.f_frsize;
  // Gigabytes of page cache, within what the machine holds beside the recordings.
  const std::uint64_t dirty = std::min(3 * kGiB, MemoryAvailable() / 3);
  if (free < dirty + 4 * kGiB || dirty < kGiB) GTEST_SKIP() << "too little disk or memory for the load";

  ChildProcess demo({kPython, SourcePath("tools/fixtures/demo.py"), folder_.Base(), "--settings-tool",
                     CORVEXANTH_SETTINGS_TOOL, "--recording-seconds", "2"});
  int status = -1;
  ASSERT_TRUE(demo.WaitExit(60s, &status));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ChildProcess adapters({kPython, SourcePath("tools/kestrel-sim/kestrel-sim"), "--config",
                         SourcePath("tools/kestrel-sim/demo.json"), "--log", folder_.Root() + "/status.log"});
  ASSERT_TRUE(adapters.Started());

  PrepareProcess();
  auto windows = std::make_unique<ProgramWindows>(application_.Get(), kWindows);
  ASSERT_TRUE(QTest::qWaitFor([] { return MainForm && MainForm->FirstActivationDone(); }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([] { return AdapterLink.IsLive(17); }, 5000));
  QTimer::singleShot(0, ConfigBusReader, [] {
    EXPECT_TRUE(QTest::qWaitFor([] { return ConfigBusReader->isVisible(); }, 2000));
    EXPECT_TRUE(Control<QRadioButton>("ConfigLiveRadioBtn")->isChecked());
    ConfigBusReader->ConfigOkBtn->click();
    if (ConfigBusReader->isVisible()) ConfigBusReader->reject();
  });
  MainForm->BitBtn1->click();
  ASSERT_TRUE(AscbdLiveReaderRunning());
  ASSERT_TRUE(QTest::qWaitFor([] { return AdapterLink.SelectedAdapterAscbKind == 1; }, 5000));
  // A minute's worth at 80 frames a second: a second of the link's.
  LastSettings.FileLimitMinutes = 1;
  const std::uint32_t firstFrame = FrameNumbers(Paths.recordingsFolder + "Demo_Flight.01").at(0);

  const std::vector<std::string> quiet = RecordStream("quiet");
  ExpectTheStream(quiet, firstFrame);

  const std::string filler = folder_.Root() + "/dirty.bin";
  std::vector<std::string> busy;
  {
    ChildProcess dirtier({"dd", "if=/dev/zero", "of=" + filler, "bs=1M", "count=" + std::to_string(dirty >> 20)});
    ASSERT_TRUE(dirtier.Started());
    busy = RecordStream("busy");
    EXPECT_TRUE(dirtier.WaitExit(120s));
  }
  fs::remove(filler);
  ExpectTheStream(busy, firstFrame);

  // Only the recordings' files are left to the base folder's removal.
  for (const auto& files : {quiet, busy}) {
    for (const std::string& path : files) fs::remove(path);
  }
  EXPECT_TRUE(MainForm->close());
  windows.reset();
}

}  // namespace
}  // namespace cvx::testing
