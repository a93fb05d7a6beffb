// The frames the transmit thread builds from its produce configuration and the parameter blocks on its
// input ports, trigger by trigger, against the fixture builder's own model of the adapter's frames.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/transmit/TransmitFixture.h"
#include "transmit/PddTransmitThread.h"

namespace cvx {
namespace {

// Every input set, then statuses stale (8), corrupt (4) and both (12), a block of only its first 100
// bytes, and port 2 (crc4) silent until the third run.
constexpr const char kTriggerRuns[] = R"(
  {"first": %FIRST0%, "count": 40, "values": {
     "sum1.float": 40.0, "sum1.float0": 3.0, "sum1.int12": 4095, "sum1.int32": -5, "sum1.uint": 3,
     "sum1.enum4": 9, "sum1.enum16": 200, "sum1.flag": 1, "sum1.numeric": 2, "sum1.discrete": 3, "sum1.other": 1,
     "sum1.binary": "0102030405ff", "sum1.bitfield": "a55a", "sum1.text": "AB",
     "sum1.span": "00112233445566778899aabb", "sum1.skip": 77, "crc2.int": -1, "plain.int": 123456}},
  {"first": %FIRST1%, "count": 40, "values": {"sum1.float": NaN, "sum1.int12": 7, "crc2.int": 5},
   "statuses": {"sum1.float": 8, "plain.int": 4}},
  {"first": %FIRST2%, "count": 40, "values": {"crc4.uint": 600, "sum1.float": 1e30},
   "statuses": {"sum1.float": 4, "plain.int": 0, "crc2.int": 12, "crc4.uint": 8}},
  {"first": %FIRST3%, "count": 40, "values": {"sum1.float": -20.3, "sum1.span": "ffeeddccbbaa998877665544"},
   "statuses": {"sum1.float": 12, "crc2.int": 0, "crc4.uint": 4}, "partial": [{"port": 0, "length": 100}]}
)";

std::string Runs(std::uint64_t first) {
  std::string runs = kTriggerRuns;
  for (int k = 0; k < 4; ++k) {
    const std::string mark = "%FIRST" + std::to_string(k) + "%";
    runs.replace(runs.find(mark), mark.size(), std::to_string(first + 40 * k));
  }
  return runs;
}

class TransmitFramesTest : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(TransmitFramesTest, EveryFrameEqualsTheReferenceFrame) {
  const testing::TempBaseFolder base;
  const testing::BuiltTransmitJob job(testing::TransmitJob(testing::TestConfigEntries(), Runs(GetParam())));
  ASSERT_TRUE(job.Built());
  ASSERT_EQ(job.Triggers().size(), 160u);
  auto thread = std::make_unique<PddTransmitThread>(0);
  ASSERT_EQ(thread->LoadRegistry(job.RegistryPath()), 0);
  ASSERT_EQ(thread->LoadProduceConfiguration(job.ConfigPath()), 21);
  auto ports = std::make_unique<VkuPortBuffers>();
  auto frame = std::make_unique<PddTransmitFrame>();
  for (std::size_t i = 0; i < job.Triggers().size(); ++i) {
    const testing::TriggerInputs& trigger = job.Triggers()[i];
    for (const auto& [port, bytes] : trigger.datagrams) ports->Take(port, bytes);
    thread->ApplyInputValues(*ports);
    thread->BuildFrame(trigger.number, *frame);
    const auto* built = reinterpret_cast<const std::uint8_t*>(frame.get());
    const std::ptrdiff_t at = testing::FirstDifference({built, sizeof(PddTransmitFrame)}, job.Frame(i));
    ASSERT_EQ(at, -1) << "frame " << trigger.number << " (trigger " << i << ") differs at byte " << at;
  }
}

// From frame 0, and across 2^32 (where n mod 80 and (n + 80) mod 80 on 32 bits part).
INSTANTIATE_TEST_SUITE_P(Runs, TransmitFramesTest, ::testing::Values(0u, 4294967216u),
                         [](const auto& info) { return info.param == 0 ? "FromZero" : "AcrossTwoToThe32"; });

}  // namespace
}  // namespace cvx
