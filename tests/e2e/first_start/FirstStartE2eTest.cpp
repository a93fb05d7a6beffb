// The program itself, started on a base folder it has never run on, driven by another program through
// command datagrams alone: the receive set-up never opened, live reception, a recording, its stop, an
// event marker and the close, watched through the status datagrams, the shared-memory block, the files left
// behind and the ports given back. A first start with an empty settings record refuses the start with its
// box open, and the close still ends the program.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "engine/Socketclass.h"
#include "tests/engine/RemoteCommandPeers.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempBaseFolder.h"
#include "tests/support/WaitUntil.h"

namespace cvx::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::uint16_t kCommandPort = 51301;
constexpr std::uint16_t kStatusPort = 51300;
constexpr const char* kIrigStart = "045:13:07:00";
constexpr int kFirstFrame = 1000;
// The eASCB record of a frame, and a first segment's file header and registry image.
constexpr std::uint64_t kRecordBytes = 0x6200;
constexpr std::uint64_t kPreambleBytes = 0x401000;
// Every port the program claims for itself.
constexpr std::uint16_t kProgramPorts[] = {51000, 51008, 51012, 51013, 51014, 51015, kCommandPort};

bool PortIsFree(std::uint16_t port) {
  SocketClass probe(SocketClass::kUdp);
  return probe.Bind(port) == 0;
}

// A status datagram read by its layout: flags at 0, the byte count at 8, the file name from 16.
struct Status {
  std::uint32_t flags = 0;
  std::uint64_t recordedBytes = 0;
  std::string file;
};

std::optional<Status> ParseStatus(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() != 272) return std::nullopt;
  Status status;
  std::memcpy(&status.flags, bytes.data(), 4);
  std::memcpy(&status.recordedBytes, bytes.data() + 8, 8);
  const char* name = reinterpret_cast<const char*>(bytes.data() + 16);
  status.file.assign(name, strnlen(name, 256));
  return status;
}

class FirstStartE2e : public ::testing::Test {
 protected:
  FirstStartE2e() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("XDG_CONFIG_HOME", (folder_.Root() + "/config").c_str(), 1);
  }

  void MakeDemo() {
    ChildProcess demo({kPython, SourcePath("tools/fixtures/demo.py"), folder_.Base(), "--settings-tool",
                       CORVEXANTH_SETTINGS_TOOL, "--recording-seconds", "1"});
    int status = -1;
    ASSERT_TRUE(demo.WaitExit(60s, &status) && WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  void StartSimulator() {
    simulator_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        kPython, SourcePath("tools/kestrel-sim/kestrel-sim"), "--config", SourcePath("tools/kestrel-sim/demo.json"),
        "--description", description_, "--frames-from", "17", "--irig-start",
        kIrigStart, "--log", simLog_});
    ASSERT_TRUE(simulator_->Started());
  }

  void StartProgram() {
    ASSERT_TRUE(status_.Bound());
    program_ = std::make_unique<ChildProcess>(std::vector<std::string>{CORVEXANTH_PROGRAM}, folder_.Root() + "/program.out");
    ASSERT_TRUE(program_->Started());
  }

  void Send(std::uint32_t command, const std::string& comment = {}) {
    ASSERT_TRUE(peer_.SendTo("127.0.0.1", kCommandPort, CommandBytes(command, kPeerMagic, comment)));
  }

  std::string RunLog() const { return ReadFileText(folder_.Base() + "/RUNLOGS/runlog.log"); }

  // Commands are dropped until the program's first activation is over: sent again until it is carried out.
  void SendUntilCarriedOut(std::uint32_t command, const std::string& line) {
    const auto carriedOut = [&] { return RunLog().find(line) != std::string::npos; };
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!carriedOut()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << line;
      Send(command);
      WaitUntil(carriedOut, 2s);
    }
  }

  // The status datagrams until one satisfies the condition (false after the time-out); every one is kept.
  bool StatusUntil(const std::function<bool(const Status&)>& condition, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::optional<Status> status = ParseStatus(status_.Receive());
      if (!status) continue;
      statuses_.push_back(*status);
      if (condition(*status)) return true;
    }
    return false;
  }

  // The program's end, by itself, within the time; and every port it held free again.
  void ExpectProgramEnded() {
    int status = -1;
    ASSERT_TRUE(program_->WaitExit(30s, &status)) << "the close did not end the program";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (const std::uint16_t port : kProgramPorts) EXPECT_TRUE(PortIsFree(port)) << port;
  }

  TempBaseFolder folder_{false};
  std::string description_ = folder_.Base() + "/CONFIG/Demo_Baseline.json";
  std::string simLog_ = folder_.Root() + "/sim.log";
  UdpPeer peer_{"127.0.0.1"};
  UdpPeer status_{"127.0.0.1", kStatusPort};
  std::vector<Status> statuses_;
  std::unique_ptr<ChildProcess> simulator_;
  std::unique_ptr<ChildProcess> program_;
};

// The frames the simulator said it sent as it ended.
int FramesSent(const std::string& log) {
  static const std::regex exit(R"("event": "exit".*"frames_sent": (\d+))");
  std::smatch match;
  const std::string text = ReadFileText(log);
  return std::regex_search(text, match, exit) ? std::stoi(match[1]) : -1;
}

TEST_F(FirstStartE2e, CommandDatagramsAloneTakeTheDemoFromLiveReceptionThroughARecordingAndAMarkerToTheClose) {
  MakeDemo();
  StartSimulator();
  StartProgram();

  SendUntilCarriedOut(1, "Command port: start live reception");
  ASSERT_TRUE(StatusUntil([](const Status& s) { return (s.flags & 0x1) != 0; }, 30s)) << RunLog();
  Send(2);
  ASSERT_TRUE(StatusUntil([](const Status& s) { return (s.flags & 0x4) != 0; }, 30s)) << RunLog();
  const std::string recording = statuses_.back().file;
  EXPECT_TRUE(std::regex_match(recording, std::regex(folder_.Base() + R"(/RECORDINGS/Recording_\d\d_\d\d_\d\d_\d\d\.01)")))
      << recording;
  // Two seconds of frames recorded.
  ASSERT_TRUE(StatusUntil([](const Status& s) { return s.recordedBytes >= kPreambleBytes + 160 * kRecordBytes; }, 30s));
  Send(3);
  ASSERT_TRUE(StatusUntil([](const Status& s) { return (s.flags & 0x4) == 0; }, 30s));
  EXPECT_NE(statuses_.back().flags & 0x1, 0u) << "reception goes on";
  // Before the first datagram with 0x1 none had 0x4; while recording the frames kept coming.
  bool live = false;
  for (const Status& s : statuses_) {
    if (s.flags & 0x4) {
      EXPECT_TRUE(live && (s.flags & 0x3) == 0x3) << s.flags;
    }
    live = live || (s.flags & 0x1);
  }

  const std::string markers = recording.substr(0, recording.size() - 3) + ".mrk";
  Send(5, "Engine start");
  EXPECT_TRUE(WaitUntil([&] { return ReadFileText(markers).find('\n') != std::string::npos; }));

  // The stream ends, so that every slot settles on the last frame that carried its group; the check
  // waits for the program to have taken it.
  simulator_->Stop();
  const int sent = FramesSent(simLog_);
  ASSERT_GT(sent, 0) << ReadFileText(simLog_);
  const std::string report = folder_.Root() + "/check.txt";
  ChildProcess check({kPython, SourcePath("tests/e2e/first_start/check_first_start.py"), "--description", description_,
                      "--registry", folder_.Base() + "/CONFIG/Demo_Baseline.le_reg", "--irig-start", kIrigStart,
                      "--first", std::to_string(kFirstFrame), "--sent", std::to_string(sent), "--recording", recording,
                      "--markers", markers, "--comment", "Engine start", "--shared", "/dev/shm/CORVEXANTH_SHARED_OBJECT"},
                     report);
  int checked = -1;
  ASSERT_TRUE(check.WaitExit(120s, &checked));
  EXPECT_TRUE(WIFEXITED(checked) && WEXITSTATUS(checked) == 0) << ReadFileText(report);
  std::cout << ReadFileText(report);

  Send(4);
  ExpectProgramEnded();
  EXPECT_NE(RunLog().find("Command port: close"), std::string::npos);
}

TEST_F(FirstStartE2e, WithAnEmptySettingsRecordNoReaderStartsAndTheCloseEndsTheProgramThroughTheRefusalBox) {
  simulator_ = std::make_unique<ChildProcess>(std::vector<std::string>{
      kPython, SourcePath("tools/kestrel-sim/kestrel-sim"), "--config", SourcePath("tools/kestrel-sim/demo.json"),
      "--log", simLog_});
  ASSERT_TRUE(simulator_->Started());
  StartProgram();
  SendUntilCarriedOut(1, "Command port: start live reception");
  // The refusal "A Database File must be selected" waits for someone to press OK.
  EXPECT_FALSE(StatusUntil([](const Status& s) { return (s.flags & 0x1) != 0; }, 3s));
  EXPECT_FALSE(statuses_.empty());
  Send(4);
  ExpectProgramEnded();
  EXPECT_NE(RunLog().find("Command port: close"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(folder_.Base() + "/RECORDINGS"));
}

}  // namespace
}  // namespace cvx::testing
