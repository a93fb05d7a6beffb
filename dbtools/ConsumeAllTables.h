// The tables a Consume-All run builds from the configuration database, record for record as the registry
// file holds them (plus the working words a few keep in memory), their key words and bit placement, the
// look-up by key, and the registry image assembled from them.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "engine/ascbd/EscapeRegistry.h"

namespace cvx {

// The record of a piece in memory: the file's three words, then the chunk it was made from.
struct ParameterElementEntry {
  ParameterElementRecord record;
  std::uint32_t ChunkNumber;
  std::uint32_t ScheduledParameterGroupId;
};

struct Message2ElementEntry {
  Message2ElementRecord record;
  std::uint32_t MessageId;
};

struct MessageEntry {
  MessageRecord record;
  std::uint32_t MessageId;
};

// The nineteen buffers of one run.
struct ConsumeAllTables {
  std::vector<SourceRecord> sources;  // record 0 is the leading {0x00FFFFFF, 1, 1}
  std::vector<RateRecord> rates;
  std::vector<StatusParameterRecord> statuses;  // record 0 is all zero
  std::vector<GroupRecord> groups;
  std::vector<SizedParameterRecord> binaries;
  std::vector<SizedParameterRecord> bitfields;
  std::vector<SizedParameterRecord> texts;
  std::vector<IntegerParameterRecord> ints;
  std::vector<IntegerParameterRecord> uints;
  std::vector<FloatParameterRecord> floats;
  std::vector<EnumParameterRecord> enums;
  std::vector<ParameterElementEntry> pieces;
  std::vector<Message2ElementEntry> messageElements;
  std::vector<MessageEntry> messages;
  std::vector<Frame2MessageRecord> frameMessages;
  // The FrameNumber of each Frame2Message row; the Frame Table is counted from them.
  std::vector<std::uint32_t> frameNumbers;
  std::array<FrameSlotRecord, kRegistryFrameSlots> frames{};
  std::array<std::uint32_t, 2> bufferSizes{};
  std::array<TableDefinitionRecord, kRegistryTableDefinitions> tableDefinitions{};
  RegistryHeader header{};
};

inline constexpr SourceRecord kLeadingSourceRecord{0x00FFFFFFu, 1, 1};

// The own key of a parameter, group or source record, and the application key of every keyed record.
constexpr std::uint32_t OwnKey(std::uint32_t channel, std::uint32_t identifier) {
  return channel << 24 | (identifier & 0x00FFFFFFu);
}
constexpr std::uint32_t ApplicationKey(std::uint32_t functionId, std::uint32_t instance) {
  return functionId << 16 | (instance & 0xFFFFu);
}

// Where a field of size bits from starting bit lies: the byte offset of the word that holds its first bit,
// the mask inside that word (bits beyond bit 31 lost) and the shift.
struct BitPlacement {
  std::uint32_t byteOffset;
  std::uint32_t mask;
  std::uint32_t shift;
};
BitPlacement PlaceBits(std::int32_t startingBit, std::int32_t size);

// The two key words every keyed record starts with, as (application key, own key).
template <typename Record>
std::pair<std::uint32_t, std::uint32_t> KeyPair(const Record& record) {
  static_assert(sizeof(Record) >= 8);
  std::uint32_t words[2];
  std::memcpy(words, &record, sizeof(words));
  return {words[1], words[0]};
}

// Binary search of a table in ascending (application key, own key) order, compared as unsigned numbers;
// the record's index, or -1.
template <typename Record>
std::int32_t FindRecordByKey(const std::vector<Record>& table, std::uint32_t ownKey, std::uint32_t applicationKey) {
  if (table.empty()) return -1;
  const std::pair<std::uint32_t, std::uint32_t> wanted{applicationKey, ownKey};
  std::size_t low = 0;
  std::size_t high = table.size() - 1;
  for (;;) {
    const std::size_t middle = (low + high) / 2;
    const auto found = KeyPair(table[middle]);
    if (found == wanted) return static_cast<std::int32_t>(middle);
    if (wanted < found) {
      if (low >= middle) return -1;
      high = middle - 1;
    } else {
      if (middle >= high) return -1;
      low = middle + 1;
    }
  }
}

// Fills the Table Definition Table (offset and count of each table in file order) and returns the
// registry length N: everything up to the last Table Terminator.
std::uint64_t DefineRegistryTables(ConsumeAllTables& tables);

// The check a generated image passes before it is written: CheckRegistryImage's, and below 0x500000
// bytes, since every registry file reader refuses one of that size or more. 0 or a kRegistry* code.
std::int32_t CheckGeneratedImage(std::span<const std::uint8_t> image);

// The registry's first N bytes as the file holds them: header, terminators, the tables in file order,
// the working words left out. The tables must have been defined.
std::vector<std::uint8_t> AssembleRegistryImage(const ConsumeAllTables& tables);

}  // namespace cvx
