// Registries and frame records for the PDD tests, made at test time by the independent fixture builder
// (tools/fixtures/registry_builder.py), and the test registry most of those tests share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/ascbd/PddDecoder.h"
#include "tests/support/TempBaseFolder.h"

namespace cvx::testing {

// Runs the builder over a job ({"description": ..., "frames": [...]}, see tools/fixtures/README.md) in a
// temporary folder that lives as long as this object.
class BuiltRegistry {
 public:
  explicit BuiltRegistry(const std::string& jobJson);

  bool Built() const { return built_; }
  const std::string& Path() const { return path_; }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  const std::vector<PddFrameRecord>& Frames() const { return frames_; }
  // Makes it the decoder's registry; the InitializePdd result.
  std::int32_t Load() const { return InitializePdd(bytes_); }
  // Decodes frames [first, first + count).
  void Decode(std::size_t first, std::size_t count) const;

 private:
  TempBaseFolder folder_{false};
  bool built_ = false;
  std::string path_;
  std::vector<std::uint8_t> bytes_;
  std::vector<PddFrameRecord> frames_;
};

// A job over the test registry (below) with the given frame entries (a JSON array's elements).
std::string TestRegistryJob(const std::string& frameEntries);
// Frame entries: frames [first, first + count), or one frame with further options ("spoil": [...]),
// carrying TestValues(shift).
std::string FrameRun(std::uint32_t first, std::uint32_t count, std::size_t shift = 0);
std::string OneFrame(std::uint32_t number, const std::string& options, std::size_t shift = 0);

// The test registry: rates of harmonics 1, 2 and 4; three blocks that each hold one parameter of every
// type and every status kind: "sum1" (two-sum, harmonic 1, every slot), "crc2" (CRC, harmonic 2, even
// slots) and "crc4" (CRC, harmonic 4, split so that its last piece is only its check word, pieces in slots
// 0 and 1 mod 4); and "kinds" (no check, every slot): one word of 16 status parameters, kind k with raw
// value r at bits 2 * (4k + r).
inline constexpr const char* kTestBlocks[] = {"sum1", "crc2", "crc4"};
inline constexpr std::uint32_t kTestFunctionId = 7;
inline constexpr std::uint32_t kTestInstance = 1;
inline constexpr std::uint32_t kTestChannel = 1;

// The parameters of each of the three blocks, in this order; parameter id = 100 * block + position.
enum TestParameter : std::uint32_t {
  kNumericStatus, kFlagStatus, kDiscreteStatus, kOtherStatus,
  kFloat, kInt12, kIntWithOffset, kInt32, kUintWithOffset, kEnum,
  kBinary, kBitfield, kWideText, kNarrowText,
  kTestParameterCount
};
std::uint32_t TestParameterId(std::size_t block, TestParameter parameter);
std::uint32_t TestParameterType(TestParameter parameter);
// The parameter id of the "kinds" status of kind k and raw value r.
std::uint32_t KindsParameterId(std::uint32_t kind, std::uint32_t raw);

// The index FindPddParameter gives a test parameter.
std::int32_t FindTestParameter(std::uint32_t parameterId, std::uint32_t typeCode);

// The values of one block's parameters: as written by the builder, and as the getters must read them.
struct TestBlockValues {
  std::uint8_t numeric, flag, discrete, other;
  float floating;
  std::int32_t int12, intWithOffset, int32;
  std::uint32_t uintWithOffset;
  std::uint8_t enumeration;
  std::vector<std::uint8_t> binary, bitfield;
  std::string wide, narrow;
};
// Distinct for every variant, so that values read from the wrong block or buffer show.
TestBlockValues TestValuesOf(std::size_t variant);

// The JSON values object that gives block b the values of variant b + shift and each "kinds" status its
// raw value r.
std::string TestValues(std::size_t shift = 0);

}  // namespace cvx::testing
