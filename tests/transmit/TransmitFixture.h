// The transmit tests' registry, produce configuration and reference frames, made at test time by the
// independent fixture builder (tools/fixtures/registry_builder.py transmit; its README.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TempBaseFolder.h"

namespace cvx::testing {

// The test registry: rates of harmonics 1, 2 and 4; blocks sent by the transmit lists and received by
// the receive lists at the same offsets:
//   "sum1"      96 bytes, two-sum, harmonic 1, every slot at frame offset 16 (+8): one parameter of every
//               type and status kind, named after it ("sum1.float", "sum1.flag", ...)
//   "plain"     16 bytes, no check, harmonic 1, in the same message behind it
//   "untouched" 24 bytes, two-sum, harmonic 1, in the same message; nothing is configured for it
//   "crc2"      32 bytes, CRC, harmonic 2, even slots at 400
//   "crc4"      32 bytes, CRC, harmonic 4, split over slots 0 and 1 mod 4 at 600, its last piece only the
//               check word
//   "consumed"  16 bytes, CRC, received only
//   "slot5"     16 bytes, two-sum, harmonic 1, in slot 5 only at 1000, so that a slot shifted by 16 shows
// and "crc2.dup", an Int whose keys are those of "sum1.int12".
inline constexpr std::uint32_t kTestFunctionId = 7;
inline constexpr std::uint32_t kTestInstance = 1;
inline constexpr std::uint32_t kTestChannel = 1;
inline constexpr std::uint32_t kSum1InFrame = 24;     // sum1's first byte in a transmit frame
inline constexpr std::uint32_t kPlainInFrame = 120;
inline constexpr std::uint32_t kUntouchedInFrame = 136;
inline constexpr std::uint32_t kCrc2InFrame = 408;
inline constexpr std::uint32_t kCrc4InFrame = 608;

// The parameters: name, type, parameter id, input channel and words of the test configuration.
struct TestInput {
  const char* name;
  std::uint32_t typeCode;
  std::int32_t parameterId;
  std::uint32_t channel;
  std::uint32_t words;
  std::uint32_t byteInBlock;  // of its field in its block
};
const std::vector<TestInput>& TestInputs();
const TestInput& Input(const std::string& name);

std::string TransmitDescription();
// The configuration entries (a JSON array's elements) of every test input, plus one parameter the
// registry lacks (id 9999) and one on channel 8,192.
std::string TestConfigEntries();
// A job over the test registry: the configuration entries given (none: no produce configuration) and
// the trigger entries (a JSON array's elements).
std::string TransmitJob(const std::string& configEntries, const std::string& triggerEntries);

struct TriggerInputs {
  std::uint32_t number = 0;
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> datagrams;  // port, bytes
};

// Runs the builder over a job in a temporary folder that lives as long as this object.
class BuiltTransmitJob {
 public:
  explicit BuiltTransmitJob(const std::string& jobJson);

  bool Built() const { return built_; }
  const std::string& RegistryPath() const { return registryPath_; }
  // Empty when the job has no configuration.
  const std::string& ConfigPath() const { return configPath_; }
  const std::vector<std::uint8_t>& RegistryBytes() const { return registry_; }
  const std::vector<TriggerInputs>& Triggers() const { return triggers_; }
  // The 12,288-byte frame of trigger i.
  std::span<const std::uint8_t> Frame(std::size_t i) const;

 private:
  TempBaseFolder folder_{false};
  bool built_ = false;
  std::string registryPath_;
  std::string configPath_;
  std::vector<std::uint8_t> registry_;
  std::vector<TriggerInputs> triggers_;
  std::vector<std::uint8_t> frames_;
};

// The first offset at which two byte runs differ, or -1 when they are equal.
std::ptrdiff_t FirstDifference(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

}  // namespace cvx::testing
