// The PDD receive decoder: turns the stream of ASCB-D frames into complete, checked application blocks,
// double-buffered so that the getters read the last complete block while the next one fills.
//
// Concurrency: DecodePddFrame, InitializePdd, the getters and everyone who reads PddReceive run under
// "MappedParametersMutex", taken by the callers (the readers around each frame, the formatter, the
// inspector, the registry load); nothing in the decoder takes or needs another lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/Crc32.h"
#include "engine/ZeroedTable.h"
#include "engine/ascbd/EscapeRegistry.h"
#include "engine/ascbd/PddParameters.h"

namespace cvx {

inline constexpr std::uint32_t kPddCorrupt = 4;  // the check word was wrong
inline constexpr std::uint32_t kPddStale = 8;    // the sequence word did not advance
inline constexpr std::uint32_t kPddStaleAndCorrupt = kPddStale | kPddCorrupt;
// Inside the decoder only: the block check of a buffer is still to be done. SettledBlockStatus does it;
// no status that leaves the decoder carries it.
inline constexpr std::uint32_t kPddCheckPending = 0x80000000u;

// Where the readers put the NIC data of an eASCB or untagged frame; an eASCB-MAX frame's lies at its own
// PDD offset instead.
inline constexpr std::uint32_t kPddNicDataOffset = 0x3000;

#pragma pack(push, 1)
// One frame as the readers hand it to the decoder; the registry's Frame2Message offsets address it.
struct PddFrameRecord {
  std::uint32_t FrameNumber;
  std::uint8_t Data[kPddFrameRecordBytes - 4];
};
#pragma pack(pop)
static_assert(sizeof(PddFrameRecord) == 49152);
static_assert(offsetof(PddFrameRecord, Data) == 4);

// The run-time state of one application block.
struct PddBlockState {
  std::array<std::uint8_t*, 2> buffer{};  // each as long as the group
  std::uint32_t harmonic = 0;
  // The group's Rate row. Its toggle picks both the buffer being filled and the one the getters read, so
  // the two never meet whatever the row's Index field says.
  std::uint32_t bufferSet = 0;
  std::uint32_t checkType = 0;
  std::uint32_t size = 0;
  std::uint32_t checkRegister = kBlockCheckStart;
  std::uint32_t secondSum = 0;
  std::uint32_t lastSequence = 0;
  std::uint32_t previousSequence = 0;
  bool checkUnderway = false;  // a piece of the block being filled has gone into its check
  std::array<std::uint32_t, 2> status{kPddStaleAndCorrupt, kPddStaleAndCorrupt};
};

struct PddBlockStates {
  ZeroPages storage;                  // both buffers of every block in one zeroed mapping
  std::vector<PddBlockState> blocks;  // one per Group record
};

// One piece a schedule slot receives, with where it lies in the frame record (the message's frame offset
// plus the element's position, as 32-bit arithmetic gives it).
struct PddSlotPiece {
  std::uint32_t frameOffset = 0;
  ParameterElementRecord piece{};
};

// The pieces of every slot in the order the schedule's messages and their elements give them, slot after
// slot: a frame's decoding walks one run of it instead of four tables of the registry.
struct PddSlotPlan {
  std::vector<PddSlotPiece> pieces;
  std::vector<std::uint32_t> slotStarts;  // one per Frame record, and the end after the last

  std::span<const PddSlotPiece> Slot(std::uint32_t slot) const {
    return std::span<const PddSlotPiece>(pieces).subspan(slotStarts[slot], slotStarts[slot + 1] - slotStarts[slot]);
  }
};

// The receive decoder's whole state; a test starts afresh with PddReceive = PddReceiveState{}.
struct PddReceiveState {
  // The receive registry image that ReadRegistryFile and the recording reader fill. InitializePdd takes
  // it in only once it has passed every check.
  ZeroedObject<EscapeRegistryImage> staging;
  // The registry the decoder walks, zero behind its byteLength; recordings store it from its start.
  ZeroedObject<EscapeRegistryImage> image;
  std::uint32_t byteLength = 0;
  PddTableDirectory directory;  // empty (no Frame records) until a registry is loaded
  PddBlockStates blockStates;
  PddSlotPlan slotPlan;
  PddParameterIndex parameters;
  // Buffer-set toggles (0 or 1) by Rate row, and the frame history; neither is reset by a new registry.
  std::array<std::uint32_t, kPddBufferSets> toggles{};
  std::uint32_t lastFrameNumber = 0;
  std::uint32_t previousFrameNumber = 0;
};

extern PddReceiveState PddReceive;

// Validates the staging image and, when it is sound, makes it the decoder's registry: the image, its
// directory, fresh block states and the parameter index are replaced together. A registry that fails
// is refused with its kRegistry* code and changes nothing: the previous registry stays in use.
std::int32_t InitializePdd();
// The same for an image given as bytes (a recording's header area): at most 0x500000 bytes.
std::int32_t InitializePdd(std::span<const std::uint8_t> image);

// One state per Group record of a validated registry: zeroed buffers, statuses 12 (not yet valid).
PddBlockStates SetupPddBlockStates(const PddTableDirectory& tables);
// The receive schedule of a validated registry, slot by slot.
PddSlotPlan PlanPddSlots(const PddTableDirectory& tables);

// A frame read where it lies, without a record of its own: the record's bytes from nicOffset on are nic,
// its word 0 is frameNumber, and every other byte of it reads as 0, as FrameFromDatagram leaves them.
struct PddFrameView {
  std::uint32_t frameNumber = 0;
  std::uint32_t nicOffset = 0;
  std::span<const std::uint8_t> nic;
};

// The whole of a frame record.
PddFrameView ViewOfRecord(const PddFrameRecord& frame);

// Decodes one frame: when its number follows the previous one, swaps the buffer sets due at it and copies
// every piece of the slot two before its own into the blocks, checking each completed block; otherwise
// marks every block stale and corrupt and copies nothing. Returns frame number - previous frame number.
std::int32_t DecodePddFrame(const PddFrameView& frame);
std::int32_t DecodePddFrame(const PddFrameRecord& frame);

// The status of one buffer of a block, with the block check done first if it is still owed; every reader
// of a status goes through here.
std::uint32_t SettledBlockStatus(PddBlockState& block, std::uint32_t side);

// The block rules the receive decoder and the transmit engine share, so that what one sends the other
// accepts.
// Advances a block's check over a run of bytes: two-sum (on the last piece the second sum x 256 is added
// afterwards), CRC-32 without a final complement, or for any other check type back to the start value.
void AdvanceBlockCheck(PddBlockState& block, const std::uint8_t* bytes, std::uint32_t length, bool lastPiece);
// After a block's last piece: the check starts again and the sequence history takes the block's sequence.
void RestartBlockCheck(PddBlockState& block, std::uint32_t sequence);
// How much of a piece the check covers: its bytes below the block's check word.
std::uint32_t CheckedLength(const ParameterElementRecord& piece, std::uint32_t blockSize);
// Going down from the last Rate row, the first whose Harmonic divides the number flips its toggle and the
// toggles of every row before it.
void FlipBufferSets(const RegistryTable<RateRecord>& rates, std::array<std::uint32_t, kPddBufferSets>& toggles,
                    std::uint32_t number);

}  // namespace cvx
