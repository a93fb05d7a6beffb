// The transmit PDD engine of one bus: its own registry, two buffers of every block, one setter per data
// type, and the frame builder that closes every block it sends with its sequence and check words.
//
// It reads the registry format and keeps the block rules of the receive decoder, sharing no state with it.
// Concurrency: none of its own. Only the owning transmit thread calls it once the registry is loaded.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/ascbd/EscapeRegistry.h"
#include "engine/ascbd/PddDecoder.h"
#include "engine/ascbd/PddParameters.h"

namespace cvx {

inline constexpr std::uint32_t kPddTransmitFrameBytes = 12288;
// Groups past this index are never marked produced.
inline constexpr std::uint32_t kPddProducedMapBytes = 65536;

#pragma pack(push, 1)
// What the host sends the adapter for one trigger: the frame number, and every transmit message of the
// frame's schedule slot at its offset; every other byte 0.
struct PddTransmitFrame {
  std::uint32_t FrameNumber;
  std::uint8_t Data[kPddTransmitFrameBytes - 4];
};
#pragma pack(pop)
static_assert(sizeof(PddTransmitFrame) == kPddTransmitFrameBytes);
static_assert(offsetof(PddTransmitFrame, Data) == 4);

// How an input becomes the bits of its field.
enum class PddFieldKind : std::uint8_t {
  Float,       // (value - Offset) / ScaleFactor, merged into the field's word
  Integer,     // value - Offset, merged (Int and Uint)
  SignedByte,  // the low byte widened as a signed byte, merged (Enum, and Status of no known kind)
  Status,      // the low byte's raw 2-bit value by status kind, merged
  Bytes,       // copied (Binary, Text, Bitfield)
};

// A typed parameter resolved once against the loaded registry, so that writing a value reads no
// registry record: its group, where its field lies in the group's buffers and how a value becomes its bits.
struct PddFieldTarget {
  std::uint32_t group = 0;
  std::uint32_t byteOffset = 0;
  std::uint32_t mask = 0;           // merged kinds
  std::uint32_t length = 0;         // Bytes: the field's length in bytes
  std::uint32_t integerOffset = 0;  // Integer
  float offset = 0;                 // Float
  float scale = 0;
  std::uint8_t shift = 0;           // merged kinds, below 32
  // Status: the raw value of each input value & 3, two bits each from the lowest.
  std::uint8_t statusRaws = 0;
  PddFieldKind kind = PddFieldKind::Integer;
};

// LoadRegistry results below 0.
inline constexpr std::int32_t kTxRegistryNotOpened = -1;     // missing, unreadable or not a regular file
inline constexpr std::int32_t kTxRegistryFileTooLong = -2;   // more bytes than fill the image
inline constexpr std::int32_t kTxRegistryLengthTooBig = -3;  // byte length above 0x500000
inline constexpr std::int32_t kTxRegistryNoMarker = -4;      // an empty file too
inline constexpr std::int32_t kTxRegistryNoTerminator = -6;  // also a byte length below 4 or past the file
inline constexpr std::int32_t kTxRegistryInvalid = -7;       // any table check, or a message past the frame

class PddClass {
 public:
  PddClass();

  // Reads, validates whole and takes in the registry; 0 or a kTxRegistry* code. A registry that fails
  // leaves the engine without one: every setter does nothing and no frame is built.
  std::int32_t LoadRegistry(const std::string& path);
  // The file's whole words read into the image, kTxRegistryNotOpened or kTxRegistryFileTooLong.
  std::int32_t ReadRegistryFile(const std::string& path);

  // The first record of the type's table with these keys, its Group index through group; -1 (group
  // untouched) for a type code outside 1..8 or no match.
  std::int32_t FindParameter(std::int16_t functionId, std::int16_t instance, std::uint8_t channel,
                             std::int32_t parameterId, std::uint32_t typeCode, std::uint32_t& group) const;
  // 1 when some transmit message of the schedule carries the group; 0 otherwise and from 65,536 on.
  std::int32_t IsBlockProduced(std::uint32_t group) const;
  // The field of the record at index in the type's table; nothing for a type code outside 1..8, an index
  // outside the table, or Status record 0, which stands for "no status parameter".
  std::optional<PddFieldTarget> ResolveField(std::uint32_t typeCode, std::int32_t index) const;

  // Write into the group's buffer that the frame builder is not sending. A merged field takes an input
  // word: Float its bits, Int and Uint the word, Status and Enum its low byte.
  void WriteWord(const PddFieldTarget& target, std::uint32_t word);
  // A Bytes field takes as many of the bytes as it holds, and zeros behind them.
  void WriteBytes(const PddFieldTarget& target, std::span<const std::uint8_t> bytes);

  // The setters resolve the record and write its field; an index that resolves to nothing is ignored.
  // Masked types merge their field into the word at the record's offset.
  // Float: (value - Offset) / ScaleFactor in long double, truncated; NaN, infinite or beyond 64 bits
  // gives raw 0.
  void SetFloatValue(std::int32_t index, float value);
  void SetIntValue(std::int32_t index, std::int32_t value);
  void SetUintValue(std::int32_t index, std::uint32_t value);
  // The byte widened as a signed 8-bit value, after the status kind's mapping for Status.
  void SetStatusValue(std::int32_t index, std::uint8_t value);
  void SetEnumValue(std::int32_t index, std::uint8_t value);
  // The field (Size bytes; Text 2 x Size, for 16-bit characters) takes as many of the bytes as it holds,
  // and zeros behind them.
  void SetBinaryValue(std::int32_t index, std::span<const std::uint8_t> bytes);
  void SetTextValue(std::int32_t index, std::span<const std::uint8_t> bytes);
  void SetBitfieldValue(std::int32_t index, std::span<const std::uint8_t> bytes);

  // A group's transmit status: 8 keeps its sequence word, 4 inverts its check word.
  void ClearBlockStatuses();
  // Ignored for a group past the table.
  void AddBlockStatus(std::uint32_t group, std::uint32_t bits) {
    if (group < blockStates_.blocks.size()) blockStates_.blocks[group].status[0] |= bits;
  }
  // The status becomes bits; ignored for a group past the table.
  void SetBlockStatus(std::uint32_t group, std::uint32_t bits) {
    if (group < blockStates_.blocks.size()) blockStates_.blocks[group].status[0] = bits;
  }
  // 0 for a group past the table.
  std::int32_t GetBlockStatus(std::uint32_t group) const;
  // The Rate row whose toggle picks the group's buffers; the group must lie inside the table.
  std::uint32_t BufferSetOf(std::uint32_t group) const { return blockStates_.blocks[group].bufferSet; }

  // Writes the messages of slot frame number mod 80 into the frame, whose number is set on entry: flips
  // the buffer sets due at the slot, then copies every piece from its group's buffer, closing each group
  // whose last piece goes out with its sequence (the frame number) and check words.
  void BuildTransmitFrame(PddTransmitFrame& frame);

  // Steps of the load and of the frame builder.
  void SetupBlockStates();
  void MarkProducedBlocks();
  void FlipBufferToggles(std::uint32_t slot);

  bool Loaded() const { return directory_.frames.count != 0; }
  // The table view, for the tests, and the buffer-set toggles.
  const PddTableDirectory& Directory() const { return directory_; }
  std::uint32_t Toggle(std::uint32_t row) const { return toggles_[row]; }

 private:
  std::uint8_t* InactiveField(const PddFieldTarget& target) {
    PddBlockState& block = blockStates_.blocks[target.group];
    return block.buffer[1 - toggles_[block.bufferSet]] + target.byteOffset;
  }
  void CloseBlock(PddBlockState& block, std::uint8_t* active, const ParameterElementRecord& piece,
                  std::uint32_t frameNumber);
  void Unload();

  std::unique_ptr<EscapeRegistryImage> image_;
  PddTableDirectory directory_;
  PddBlockStates blockStates_;
  PddParameterIndex parameters_;
  std::array<std::uint32_t, kPddBufferSets> toggles_{};
  std::vector<std::uint8_t> produced_;
};

// The raw field a Float setter merges: the long double quotient truncated to 64 bits, its low 32; 0 for
// NaN, infinities, a ScaleFactor of 0 and quotients beyond 64 bits.
std::uint32_t TransmitFloatRaw(float value, float offset, float scaleFactor);

// The raw value an input word gives a merged field.
inline std::uint32_t FieldRaw(const PddFieldTarget& target, std::uint32_t word) {
  const auto signedByte = [](std::uint32_t byte) {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(byte)));
  };
  switch (target.kind) {
    case PddFieldKind::Float: return TransmitFloatRaw(std::bit_cast<float>(word), target.offset, target.scale);
    case PddFieldKind::Integer: return word - target.integerOffset;
    case PddFieldKind::SignedByte: return signedByte(word & 0xFFu);
    case PddFieldKind::Status: return target.statusRaws >> (2 * (word & 3u)) & 3u;
    case PddFieldKind::Bytes: break;
  }
  return 0;
}

// Both write functions run for every input the transmit thread writes, so they are inline.
inline void PddClass::WriteWord(const PddFieldTarget& target, std::uint32_t word) {
  std::uint8_t* field = InactiveField(target);
  std::uint32_t merged;
  std::memcpy(&merged, field, sizeof merged);
  merged = (merged & ~target.mask) | ((FieldRaw(target, word) << target.shift) & target.mask);
  std::memcpy(field, &merged, sizeof merged);
}

inline void PddClass::WriteBytes(const PddFieldTarget& target, std::span<const std::uint8_t> bytes) {
  std::uint8_t* field = InactiveField(target);
  const std::size_t copied = std::min<std::size_t>(target.length, bytes.size());
  if (copied > 0) std::memcpy(field, bytes.data(), copied);
  std::memset(field + copied, 0, target.length - copied);
}

}  // namespace cvx
