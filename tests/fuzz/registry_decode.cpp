// Fuzz target: loads an arbitrary registry image, decodes frames through whatever registry is loaded and
// reads every parameter back. Input: u32 registry length, the registry bytes, u32 first frame number,
// then the bytes every frame carries at the NIC data offset.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "engine/ascbd/PddDecoder.h"
#include "engine/ascbd/PddParameters.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using namespace cvx;

// Frame numbers relative to the first: runs that follow, a repeat and a gap.
constexpr std::uint32_t kFrameSteps[] = {0, 1, 2, 2, 3, 5, 6, 7};

void DecodeFrames(std::uint32_t first, std::span<const std::uint8_t> payload) {
  static PddFrameRecord frame;
  const std::size_t carried = std::min<std::size_t>(payload.size(), sizeof(frame) - kPddNicDataOffset);
  for (const std::uint32_t step : kFrameSteps) {
    std::memset(&frame, 0, sizeof(frame));
    frame.FrameNumber = first + step;
    if (carried > 0) std::memcpy(reinterpret_cast<std::uint8_t*>(&frame) + kPddNicDataOffset, payload.data(), carried);
    DecodePddFrame(frame);
  }
}

// Each table's first records, and one index past its end.
template <typename Record, typename Read>
void ReadTable(const RegistryTable<Record>& table, Read read) {
  const std::uint32_t last = std::min<std::uint32_t>(table.count, 64);
  for (std::uint32_t i = 0; i <= last; ++i) read(static_cast<std::int32_t>(i));
  read(-1);
}

template <typename Record>
void FindEach(const RegistryTable<Record>& table, std::uint32_t typeCode) {
  for (std::uint32_t i = 0; i < std::min<std::uint32_t>(table.count, 8); ++i) {
    const Record record = table[i];
    FindPddParameter(record.ApplicationKey >> 16, record.ApplicationKey, record.ParameterKey >> 24,
                     record.ParameterKey, typeCode);
  }
}

void ReadEveryParameter() {
  static std::array<std::uint8_t, kMaxPddGroupBytes> sink;
  const PddTableDirectory& d = PddReceive.directory;
  ReadTable(d.statuses, [](std::int32_t i) { GetPddStatusValue(i); });
  ReadTable(d.binaries, [](std::int32_t i) { GetPddBinaryValue(i, sink); });
  ReadTable(d.bitfields, [](std::int32_t i) { GetPddBitfieldValue(i, sink); });
  ReadTable(d.enums, [](std::int32_t i) { GetPddEnumValue(i); });
  ReadTable(d.floats, [](std::int32_t i) { GetPddFloatValue(i); });
  ReadTable(d.ints, [](std::int32_t i) { GetPddIntValue(i); });
  ReadTable(d.uints, [](std::int32_t i) { GetPddUintValue(i); });
  ReadTable(d.texts, [](std::int32_t i) { GetPddTextValue(i, sink); });
  ReadTable(d.groups, [](std::int32_t i) { GetPddGroupStatus(static_cast<std::uint32_t>(i)); });
  FindEach(d.floats, kPddTypeFloat);
  FindEach(d.statuses, kPddTypeStatus);
  FindEach(d.texts, kPddTypeText);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputCursor input({data, size});
  const std::uint32_t registryLength = input.TakeWord();
  const std::span<const std::uint8_t> registry = input.TakeBytes(registryLength);
  const std::uint32_t first = input.TakeWord();
  // A refused registry leaves the previous one loaded, which is decoded through just the same.
  InitializePdd(registry);
  DecodeFrames(first, input.Rest());
  ReadEveryParameter();
  return 0;
}
