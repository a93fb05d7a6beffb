// Fuzz target: one ASCB-A/B/C frame into the ring and its message index, as the live reader and the
// playback reader take it, with a definition loaded; then the index is checked and each variable read as
// the formatter reads it. Input: a playback record, the 16-byte record header (bit 0 of its first word
// names the bus) and the 2,048-byte frame; what the input does not reach is zero.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/abc/AbcDefinition.h"
#include "engine/abc/AbcFormat.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using namespace cvx;
using fuzz::Require;

std::int32_t IndexedLength(const AbcLengthTable& lengths, int id) {
  return lengths[static_cast<std::size_t>(id)] != 0 ? lengths[static_cast<std::size_t>(id)] : kAbcDefaultLength;
}

// Every indexed message is a label byte behind a flag, and its closing flag lies inside the stream.
void CheckIndex(AbcFrame frame, const AbcLengthTable& lengths) {
  const std::uint8_t* stream = frame.data() + kAbcStreamStart;
  const AbcMessagePositions positions = IndexAbcFrameMessages(frame, lengths);
  for (int id = 0; id < kAbcMessageIds; ++id) {
    const std::uint16_t position = positions[static_cast<std::size_t>(id)];
    if (position == 0) continue;
    Require(position < kAbcStreamBytes, "an indexed message starts inside the stream");
    Require(stream[position - 1] == kAbcFlag && stream[position] == id, "an indexed message starts at its label");
    Require(position + static_cast<std::size_t>(IndexedLength(lengths, id)) < kAbcStreamBytes,
            "an indexed message ends inside the stream");
  }
}

void ReadVariables(int bus, int slot, const AbcDefinition& definition) {
  for (const AbcVariableDefinition& variable : definition.variables) {
    if (variable.MessageOffset < 0) continue;
    static_cast<void>(AbcFrames.ReadMessageWord(bus, slot, variable.MessageId, static_cast<std::size_t>(variable.MessageOffset)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::vector<std::uint8_t> text = fuzz::ReadFuzzData("abc-definition.csv");
  AbcDefinitionRead read = ReadAbcDefinitionText(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
                                                 "abc-definition.csv");
  Require(read.definition != nullptr, "the A/B/C definition of the fuzz data loads");
  AbcDefinitions.Install(std::move(read.definition));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::array<std::uint8_t, kAbcRecordBytes> record;
  record.fill(0);
  std::memcpy(record.data(), data, std::min(size, record.size()));
  AbcRecordHeader header{};
  std::memcpy(&header, record.data(), sizeof header);
  const int bus = AbcRecordBus(header);
  const AbcFrame frame = std::span<const std::uint8_t>(record).subspan<sizeof(AbcRecordHeader), kAbcFrameBytes>();
  const int slot = TakeAbcFrame(bus, frame);
  Require(slot >= 0 && slot < kAbcRingSlots, "a frame goes into a slot of the ring");
  AbcFrameIrig(frame);
  CheckIndex(frame, AbcDefinitions.MessageLengths());
  ReadVariables(bus, slot, *AbcDefinitions.Current());
  return 0;
}
