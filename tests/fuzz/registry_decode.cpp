// Fuzz target: loads an arbitrary registry image, decodes frames through whatever registry is loaded and
// reads every parameter back. Input: u32 registry length, the registry bytes, u32 first frame number,
// then the bytes every frame carries at the NIC data offset.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "engine/PddDecoder.h"
#include "engine/PddParameters.h"

namespace {

using namespace cvx;

std::uint32_t TakeWord(std::span<const std::uint8_t>& bytes) {
  std::uint32_t word = 0;
  const std::size_t n = std::min(bytes.size(), sizeof(word));
  if (n > 0) std::memcpy(&word, bytes.data(), n);
  bytes = bytes.subspan(n);
  return word;
}

std::span<const std::uint8_t> TakeBytes(std::span<const std::uint8_t>& bytes, std::size_t count) {
  const std::span<const std::uint8_t> taken = bytes.first(std::min(count, bytes.size()));
  bytes = bytes.subspan(taken.size());
  return taken;
}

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
  std::span<const std::uint8_t> input(data, size);
  const std::uint32_t registryLength = TakeWord(input);
  const std::span<const std::uint8_t> registry = TakeBytes(input, registryLength);
  const std::uint32_t first = TakeWord(input);
  // A refused registry leaves the previous one loaded, which is decoded through just the same.
  InitializePdd(registry);
  DecodeFrames(first, input);
  ReadEveryParameter();
  return 0;
}
