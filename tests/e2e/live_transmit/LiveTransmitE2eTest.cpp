// Live ASCB-D transmission on its fixed ports against the simulated adapter 9: both buses answer the
// adapter's triggers with the frames the fixture builder's model gives for the parameter blocks sent to
// their VKU ports; triggers and blocks the transmission must not take change nothing and are counted; a
// bus without a produce configuration still answers; a start that fails or a stop leaves every port free.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/Socketclass.h"
#include "engine/adapter/AdapterTables.h"
#include "platform/RegistryStore.h"
#include "tests/engine/RemoteCommandPeers.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackAddress.h"
#include "tests/support/TempBaseFolder.h"
#include "tests/support/WaitUntil.h"
#include "tests/transmit/TransmitFixture.h"
#include "transmit/TransmitBus.h"

namespace cvx {
namespace {

using namespace std::chrono_literals;
using testing::WaitUntil;
using Bytes = std::vector<std::uint8_t>;

constexpr int kAdapter = 9;
constexpr std::size_t kFrameBytes = 12288;

std::string Step(int bus, std::uint64_t number, const std::string& more = "") {
  return "{\"bus\": " + std::to_string(bus) + ", \"number\": " + std::to_string(number) + more + "}";
}

// Every port live transmission claims on the host binds.
void ExpectEveryPortFree() {
  std::vector<std::uint16_t> ports = {51009, 51010};
  for (std::uint16_t p = 0; p < 32; ++p) {
    ports.push_back(static_cast<std::uint16_t>(51100 + p));
    ports.push_back(static_cast<std::uint16_t>(51200 + p));
  }
  for (const std::uint16_t port : ports) {
    SocketClass socket(SocketClass::kUdp);
    EXPECT_EQ(socket.Bind(port), 0) << "port " << port << " still held";
  }
}

class LiveTransmitE2e : public ::testing::Test {
 protected:
  LiveTransmitE2e() {
    SetAppRegistry(&store_);
    AdapterLink.Reset();
    const Bytes status(1796, 0);
    AdapterLink.StoreStatusDatagram(0x7F000000u | kAdapter, status);
  }
  ~LiveTransmitE2e() override {
    AdapterLink.Reset();
    SetAppRegistry(nullptr);
  }

  // Adapter 9 sends the steps at 80 a second and keeps the frames it gets; returns once it holds the
  // frames expected of each bus (or gives up after 30 s).
  void RunAdapter(const std::vector<std::string>& steps, std::size_t bus0Frames, std::size_t bus1Frames) {
    std::string list;
    for (const std::string& step : steps) list += (list.empty() ? "[" : ", ") + step;
    testing::WriteFileText(base_.Root() + "/steps.json", list + "]");
    testing::ChildProcess simulator({testing::kPython, testing::SourcePath("tools/kestrel-sim/kestrel-sim"), "--adapter",
                                     std::to_string(kAdapter), "--status-to", "127.0.0.1:51000", "--triggers",
                                     base_.Root() + "/steps.json", "--tx-frames-out", framesFolder_, "--duration", "60"},
                                    base_.Root() + "/simulator.log");
    ASSERT_TRUE(simulator.Started());
    EXPECT_TRUE(WaitUntil([&] { return Saved(0).size() >= bus0Frames * kFrameBytes && Saved(1).size() >= bus1Frames * kFrameBytes; },
                          30s))
        << testing::ReadFileText(base_.Root() + "/simulator.log");
  }
  Bytes Saved(int bus) const { return testing::ReadFileBytes(framesFolder_ + "/bus" + std::to_string(bus) + ".bin"); }

  // The saved frames of a bus are the job's reference frames, in order.
  void ExpectReferenceFrames(int bus, const testing::BuiltTransmitJob& job) {
    const Bytes saved = Saved(bus);
    ASSERT_EQ(saved.size(), job.Triggers().size() * kFrameBytes) << "bus " << bus;
    for (std::size_t i = 0; i < job.Triggers().size(); ++i) {
      const std::span<const std::uint8_t> frame(saved.data() + i * kFrameBytes, kFrameBytes);
      EXPECT_EQ(testing::FirstDifference(frame, job.Frame(i)), -1)
          << "bus " << bus << " frame " << job.Triggers()[i].number;
    }
  }

  // Sends the blocks of a job's first trigger to the bus's VKU ports, from the peer.
  static void SendBlocks(testing::UdpPeer& peer, const testing::BuiltTransmitJob& job, std::uint16_t base) {
    for (const auto& [port, bytes] : job.Triggers().front().datagrams) {
      ASSERT_TRUE(peer.SendTo("127.0.0.1", static_cast<std::uint16_t>(base + port), bytes));
    }
  }

  MemoryRegistryStore store_;
  testing::TempBaseFolder base_;
  std::string framesFolder_ = base_.Root() + "/adapter-frames";
};

// Inputs on every port that carries one: fresh and valid on bus 0, stale and corrupt ones on bus 1.
constexpr const char kBus0Values[] = R"("values": {"sum1.float": 40.0, "sum1.int12": 4095, "sum1.enum16": 200,
  "sum1.flag": 1, "sum1.text": "AB", "sum1.span": "00112233445566778899aabb", "crc2.int": -1, "crc4.uint": 9,
  "plain.int": 123456})";
constexpr const char kBus1Values[] = R"("values": {"sum1.float": -20.3, "sum1.binary": "0102030405ff",
  "crc2.int": 77, "crc4.uint": 5}, "statuses": {"sum1.float": 8, "crc2.int": 12, "crc4.uint": 4})";

TEST_F(LiveTransmitE2e, BothBusesAnswerTheAdaptersTriggersWithTheReferenceFrames) {
  testing::AddAddressToLoopback("10.1.2.3/32");
  testing::AddAddressToLoopback("10.1.2.4/32");
  store_.WriteString("", "VkuAllowedSenders", "10.1.2.4");
  const std::uint64_t bus1First = 4294967280u;  // across 2^32
  const testing::BuiltTransmitJob bus0(testing::TransmitJob(
      testing::TestConfigEntries(), std::string(R"({"first": 0, "count": 80, )") + kBus0Values + "}"));
  const testing::BuiltTransmitJob bus1(testing::TransmitJob(
      testing::TestConfigEntries(),
      R"({"first": )" + std::to_string(bus1First) + R"(, "count": 40, )" + kBus1Values + "}"));
  ASSERT_TRUE(bus0.Built());
  ASSERT_TRUE(bus1.Built());

  TransmitBusStart first = StartPddTransmitBus(0, bus0.RegistryPath(), bus0.ConfigPath(), kAdapter, DefaultTransmitBusPorts(0));
  TransmitBusStart second = StartPddTransmitBus(1, bus1.RegistryPath(), bus1.ConfigPath(), kAdapter, DefaultTransmitBusPorts(1));
  ASSERT_EQ(first.code, 0);
  ASSERT_EQ(second.code, 0);

  // Bus 0's blocks from loopback, bus 1's from the listed sender; a block from an unlisted sender and an
  // over-long one from loopback, both with other values, are not taken.
  testing::UdpPeer loopback("127.0.0.1");
  testing::UdpPeer listed("10.1.2.4");
  testing::UdpPeer outsider("10.1.2.3");
  ASSERT_NO_FATAL_FAILURE(SendBlocks(loopback, bus0, 51100));
  ASSERT_NO_FATAL_FAILURE(SendBlocks(listed, bus1, 51200));
  const Bytes other(1292, 0x5A);
  ASSERT_TRUE(outsider.SendTo("127.0.0.1", 51100, other));
  ASSERT_TRUE(loopback.SendTo("127.0.0.1", 51100, Bytes(1300, 0x5A)));
  const VkuUdpInputThread& input0 = *first.thread->InputThread();
  const VkuUdpInputThread& input1 = *second.thread->InputThread();
  const auto allTaken = [](const VkuUdpInputThread& input, const testing::BuiltTransmitJob& job) {
    for (const auto& [port, bytes] : job.Triggers().front().datagrams) {
      if (input.Counters(port).Taken != 1) return false;
    }
    return true;
  };
  ASSERT_TRUE(WaitUntil([&] {
    return allTaken(input0, bus0) && allTaken(input1, bus1) && input0.Counters(0).Foreign + input0.Counters(0).OverLong == 2;
  }, 5s));
  EXPECT_EQ(input0.Counters(0).Foreign, 1u);
  EXPECT_EQ(input0.Counters(0).OverLong, 1u);

  // The triggers of both buses interleaved, with one from another address, a short and an over-long one.
  std::vector<std::string> steps;
  for (std::uint32_t k = 0; k < 80; ++k) {
    steps.push_back(Step(0, k));
    if (k < 40) steps.push_back(Step(1, bus1First + k));
    if (k == 10) steps.push_back(Step(0, 11, R"(, "from": "127.0.0.8")"));
    if (k == 20) steps.push_back(Step(0, 21, R"(, "length": 2)"));
    if (k == 30) steps.push_back(Step(1, bus1First + 31, R"(, "length": 300)"));
  }
  ASSERT_NO_FATAL_FAILURE(RunAdapter(steps, 80, 40));
  ExpectReferenceFrames(0, bus0);
  ExpectReferenceFrames(1, bus1);

  const PddTransmitCounters& c0 = first.thread->Counters();
  const PddTransmitCounters& c1 = second.thread->Counters();
  EXPECT_EQ(c0.TriggersTaken, 80u);
  EXPECT_EQ(c0.TriggersForeign, 1u);
  EXPECT_EQ(c0.TriggersShort, 1u);
  EXPECT_EQ(c0.FramesSent, 80u);
  EXPECT_EQ(c1.TriggersTaken, 40u);
  EXPECT_EQ(c1.TriggersOverLong, 1u);
  EXPECT_EQ(c1.FramesSent, 40u);

  first.thread.reset();
  second.thread.reset();
  const std::string log = testing::RunLogText();
  EXPECT_NE(log.find("VKU input: datagram from 10.1.2.3 to port 51100 refused, sender not allowed"), std::string::npos);
  EXPECT_NE(log.find("ASCB-D transmit bus 0: trigger from 127.0.0.8 refused, not the adapter's address"),
            std::string::npos);
  EXPECT_NE(log.find("ASCB-D transmit bus 0 stopped: triggers 80 taken, 1 short, 0 over-long, 1 foreign; frames 80 "
                     "sent, 0 send errors; VKU port 51100: 1 taken, 1 foreign, 1 over-long"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("ASCB-D transmit bus 1 stopped: triggers 40 taken, 0 short, 1 over-long, 0 foreign"),
            std::string::npos);
  ExpectEveryPortFree();
}

TEST_F(LiveTransmitE2e, ABusWithoutAProduceConfigurationAnswersAndAFailedStartHoldsNothing) {
  const testing::BuiltTransmitJob job(testing::TransmitJob("", R"({"first": 100, "count": 20})"));
  ASSERT_TRUE(job.Built());
  TransmitBusStart running = StartPddTransmitBus(0, job.RegistryPath(), "", kAdapter, DefaultTransmitBusPorts(0));
  ASSERT_EQ(running.code, 0);

  // Each refused start names its step in the run log and keeps no thread and no port.
  struct Refusal {
    std::uint8_t bus;
    std::string registry;
    std::string config;
    int adapter;
    std::int32_t code;
    std::string line;
  };
  const std::string missing = base_.Root() + "/missing.le_reg";
  const Refusal refusals[] = {
      {1, missing, "", kAdapter, -1, "bus 1 not started: registry " + missing + " not loaded, code -1"},
      {1, job.RegistryPath(), base_.Root() + "/none.cfg", kAdapter, -2, "bus 1 not started: produce configuration"},
      {1, job.RegistryPath(), "", 10, -1, "bus 1 not started: adapter 10 has no known address, code -1"},
      {0, job.RegistryPath(), "", kAdapter, -1, "bus 0 not started: port 51009 cannot be claimed, code -1"},
  };
  for (const Refusal& r : refusals) {
    const TransmitBusStart refused = StartPddTransmitBus(r.bus, r.registry, r.config, r.adapter, DefaultTransmitBusPorts(r.bus));
    EXPECT_EQ(refused.code, r.code) << r.line;
    EXPECT_EQ(refused.thread, nullptr) << r.line;
    EXPECT_NE(testing::RunLogText().find(r.line), std::string::npos) << r.line;
  }
  {
    // A VKU port another program holds: the bus's trigger port and its lower VKU ports are let go again.
    SocketClass holder(SocketClass::kUdp);
    ASSERT_EQ(holder.Bind(51215), 0);
    const TransmitBusStart refused = StartPddTransmitBus(1, job.RegistryPath(), "", kAdapter, DefaultTransmitBusPorts(1));
    EXPECT_EQ(refused.code, -1);
    EXPECT_NE(testing::RunLogText().find("bus 1 not started: port 51215 cannot be claimed, code -1"), std::string::npos);
    for (const std::uint16_t port : {std::uint16_t{51010}, std::uint16_t{51200}, std::uint16_t{51214}}) {
      SocketClass socket(SocketClass::kUdp);
      EXPECT_EQ(socket.Bind(port), 0) << port;
    }
  }

  std::vector<std::string> steps;
  for (std::uint32_t k = 100; k < 120; ++k) steps.push_back(Step(0, k));
  ASSERT_NO_FATAL_FAILURE(RunAdapter(steps, 20, 0));
  ExpectReferenceFrames(0, job);

  running.thread.reset();
  ExpectEveryPortFree();
  // A start right after the stop claims the same ports.
  EXPECT_EQ(StartPddTransmitBus(0, job.RegistryPath(), "", kAdapter, DefaultTransmitBusPorts(0)).code, 0);
}

}  // namespace
}  // namespace cvx
