// The transmit PDD engine of one bus: its own registry, two buffers of every block, one setter per data
// type, and the frame builder that closes every block it sends with its sequence and check words.
//
// It reads the registry format and keeps the block rules of the receive decoder, sharing no state with it.
// Concurrency: none of its own. Only the owning transmit thread calls it once the registry is loaded.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/EscapeRegistry.h"
#include "engine/PddDecoder.h"
#include "engine/PddParameters.h"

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

  // The setters write the group's buffer that the frame builder is not sending; an index outside the
  // type's table is ignored. Masked types merge their field into the word at the record's offset.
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
  void AddBlockStatus(std::uint32_t group, std::uint32_t bits);
  // 0 for a group past the table.
  std::int32_t GetBlockStatus(std::uint32_t group) const;

  // Writes the messages of slot frame number mod 80 into the frame, whose number is set on entry: flips
  // the buffer sets due at the slot, then copies every piece from its group's buffer, closing each group
  // whose last piece goes out with its sequence (the frame number) and check words.
  void BuildTransmitFrame(PddTransmitFrame& frame);

  // Steps of the load and of the frame builder.
  void SetupBlockStates();
  void MarkProducedBlocks();
  void FlipBufferToggles(std::uint32_t slot);

  bool Loaded() const { return directory_.frames.count != 0; }
  // The table view and the buffer-set toggles, for the tests.
  const PddTableDirectory& Directory() const { return directory_; }
  std::uint32_t Toggle(std::uint32_t row) const { return toggles_[row]; }

 private:
  std::uint8_t* InactiveField(std::uint32_t group, std::uint32_t byteOffset);
  template <typename Record>
  void MergeField(const Record& record, std::uint32_t raw);
  void CopyField(const SizedParameterRecord& record, std::uint64_t fieldBytes, std::span<const std::uint8_t> bytes);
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

}  // namespace cvx
