#include "engine/ascbd/PddDecoder.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

namespace cvx {

PddReceiveState PddReceive;

namespace {

std::uint32_t WordAt(const std::uint8_t* bytes) {
  std::uint32_t word;
  std::memcpy(&word, bytes, sizeof(word));
  return word;
}

void MarkEveryBlock(std::uint32_t status) {
  for (PddBlockState& block : PddReceive.blockStates.blocks) block.status = {status, status};
}

// After a block's last piece: the sequence history moves on and the status takes the sequence check; the
// block check is settled at once, or, for a block that one piece filled whole, when its status is read.
// The block's sequence and check words are the 8 bytes at words.
void CloseBlock(PddBlockState& block, std::uint32_t side, const std::uint8_t* words, bool checkWhenRead) {
  const std::uint32_t sequence = WordAt(words);
  std::uint32_t status = 0;
  if (sequence <= block.lastSequence || sequence <= block.previousSequence) status |= kPddStale;
  if (block.checkType != kCheckTypeNone) {
    if (checkWhenRead) {
      status |= kPddCheckPending;
    } else if (WordAt(words + 4) != block.checkRegister) {
      status |= kPddCorrupt;
    }
  }
  block.status[side] = status;
  block.checkUnderway = false;
  RestartBlockCheck(block, sequence);
}

void CopyPiece(const ParameterElementRecord& piece, const std::uint8_t* source) {
  PddBlockState& block = PddReceive.blockStates.blocks[piece.GroupIndex];
  const std::uint32_t side = PddReceive.toggles[block.bufferSet];
  // Most blocks come whole in one piece: then the check over the piece is the check over the buffer,
  // which holds those bytes until the block's next close, and so waits until somebody reads the status.
  if (piece.GroupOffset == 0 && piece.Length == block.size && !block.checkUnderway) {
    std::memcpy(block.buffer[side], source, piece.Length);
    CloseBlock(block, side, source + piece.Length - 8, true);
    return;
  }
  // The buffer is about to change under a check still owed on it.
  SettledBlockStatus(block, side);
  std::memcpy(block.buffer[side] + piece.GroupOffset, source, piece.Length);
  const bool lastPiece = piece.GroupOffset + piece.Length == block.size;
  AdvanceBlockCheck(block, source, CheckedLength(piece, block.size), lastPiece);
  block.checkUnderway = true;
  if (!lastPiece) return;
  // Read where they came from when the piece holds them: a load of what was just copied waits for the copy.
  const std::uint8_t* words = piece.Length >= 8 ? source + piece.Length - 8 : block.buffer[side] + block.size - 8;
  CloseBlock(block, side, words, false);
}

// A piece that the NIC data does not hold whole, put together as the frame's record would hold it.
[[gnu::noinline]] void CopyPieceAssembled(const ParameterElementRecord& piece, const PddFrameView& frame,
                                          std::uint32_t offset) {
  std::array<std::uint8_t, kPddFrameRecordBytes> bytes{};
  const std::uint64_t end = std::uint64_t{offset} + piece.Length;
  const std::uint64_t nicEnd = std::uint64_t{frame.nicOffset} + frame.nic.size();
  const std::uint64_t from = std::max<std::uint64_t>(offset, frame.nicOffset);
  const std::uint64_t to = std::min(end, nicEnd);
  if (from < to) std::memcpy(bytes.data() + (from - offset), frame.nic.data() + (from - frame.nicOffset), to - from);
  std::uint8_t number[sizeof frame.frameNumber];
  std::memcpy(number, &frame.frameNumber, sizeof number);
  for (std::uint64_t at = offset; at < std::min<std::uint64_t>(end, sizeof number); ++at) bytes[at - offset] = number[at];
  CopyPiece(piece, bytes.data());
}

void DecodeSlot(const PddFrameView& frame, std::uint32_t slot) {
  const std::uint64_t nicEnd = std::uint64_t{frame.nicOffset} + frame.nic.size();
  for (const PddSlotPiece& step : PddReceive.slotPlan.Slot(slot)) {
    const std::uint32_t offset = step.frameOffset;
    if (offset >= frame.nicOffset && std::uint64_t{offset} + step.piece.Length <= nicEnd) {
      CopyPiece(step.piece, frame.nic.data() + (offset - frame.nicOffset));
    } else {
      CopyPieceAssembled(step.piece, frame, offset);
    }
  }
}

void AddTwoSum(PddBlockState& block, const std::uint8_t* bytes, std::uint32_t length) {
  std::uint32_t sum = block.checkRegister;
  std::uint32_t second = block.secondSum;
  for (std::uint32_t i = 0; i < length; ++i) {
    sum += bytes[i];
    second += sum;
  }
  block.checkRegister = sum;
  block.secondSum = second;
}

}  // namespace

// Going down from the slowest rate, the first whose period ends at this number swaps, with every faster
// rate below it.
void FlipBufferSets(const RegistryTable<RateRecord>& rates, std::array<std::uint32_t, kPddBufferSets>& toggles,
                    std::uint32_t number) {
  for (std::uint32_t row = rates.count; row-- > 0;) {
    if (number % rates[row].Harmonic == 0) {
      for (std::uint32_t lower = 0; lower <= row; ++lower) toggles[lower] ^= 1u;
      return;
    }
  }
}

// The check covers every byte of the block before its check word, so only the part of a piece below the
// block's last 4 bytes is checked (for the closing piece: all of it but the check word).
std::uint32_t CheckedLength(const ParameterElementRecord& piece, std::uint32_t blockSize) {
  const std::uint32_t checkWord = blockSize - 4;
  if (piece.GroupOffset >= checkWord) return 0;
  return std::min(piece.GroupOffset + piece.Length, checkWord) - piece.GroupOffset;
}

void AdvanceBlockCheck(PddBlockState& block, const std::uint8_t* bytes, std::uint32_t length, bool lastPiece) {
  switch (block.checkType) {
    case kCheckTypeTwoSum:
      AddTwoSum(block, bytes, length);
      if (lastPiece) block.checkRegister += block.secondSum << 8;
      break;
    case kCheckTypeCrc:
      block.checkRegister = BlockCheckStep(block.checkRegister, bytes, length);
      break;
    default:
      block.checkRegister = kBlockCheckStart;
      block.secondSum = 0;
      break;
  }
}

void RestartBlockCheck(PddBlockState& block, std::uint32_t sequence) {
  block.checkRegister = kBlockCheckStart;
  block.secondSum = 0;
  block.previousSequence = block.lastSequence;
  block.lastSequence = sequence;
}

PddBlockStates SetupPddBlockStates(const PddTableDirectory& tables) {
  PddBlockStates states;
  // The buffers of one set lie together in the groups' order, so that the blocks a frame fills mostly
  // follow each other in memory, and each starts a cache line of its own.
  const auto lines = [](std::size_t bytes) { return (bytes + 63) & ~std::size_t{63}; };
  std::size_t total = 0;
  for (std::uint32_t g = 0; g < tables.groups.count; ++g) total += lines(tables.groups[g].Size);
  // A frame fills a block in each of dozens of pages: in huge pages they take a few TLB entries, not one
  // each. Their memory is given now, so that the reader never stops for it.
  ZeroPages& storage = states.storage = ZeroPages(2 * total, PageSize::Huge);
  if (!PopulatePages(storage.Data(), storage.Bytes())) std::memset(storage.Data(), 0, storage.Bytes());
  states.blocks.resize(tables.groups.count);
  auto* next = static_cast<std::uint8_t*>(storage.Data());
  for (std::uint32_t g = 0; g < tables.groups.count; ++g) {
    const GroupRecord group = tables.groups[g];
    PddBlockState& block = states.blocks[g];
    block.buffer = {next, next + total};
    next += lines(group.Size);
    block.harmonic = tables.rates[group.RateRow].Harmonic;
    block.bufferSet = group.RateRow;
    block.checkType = group.CheckType;
    block.size = group.Size;
  }
  return states;
}

PddSlotPlan PlanPddSlots(const PddTableDirectory& tables) {
  PddSlotPlan plan;
  plan.slotStarts.reserve(std::size_t{tables.frames.count} + 1);
  for (std::uint32_t slot = 0; slot < tables.frames.count; ++slot) {
    plan.slotStarts.push_back(static_cast<std::uint32_t>(plan.pieces.size()));
    const FrameSlotRecord schedule = tables.frames[slot];
    for (std::uint32_t i = 0; i < schedule.ReceiveCount; ++i) {
      const Frame2MessageRecord carried = tables.frameMessages[schedule.ReceiveFirst + i];
      const MessageRecord message = tables.messages[carried.MessageIndex];
      for (std::uint32_t e = 0; e < message.ElementCount; ++e) {
        const Message2ElementRecord element = tables.messageElements[message.FirstElement + e];
        plan.pieces.push_back({carried.FrameOffset + element.Position, tables.pieces[element.PieceIndex]});
      }
    }
  }
  plan.slotStarts.push_back(static_cast<std::uint32_t>(plan.pieces.size()));
  return plan;
}

std::int32_t InitializePdd() { return InitializePdd(std::span<const std::uint8_t>(PddReceive.staging->bytes)); }

std::int32_t InitializePdd(std::span<const std::uint8_t> image) {
  if (const std::int32_t result = CheckRegistryImage(image); result != 0) return result;
  const std::uint32_t length = RegistryByteLength(image);
  const PddTableDirectory staged = MakePddTableDirectory(image.first(length));
  PddBlockStates blockStates = SetupPddBlockStates(staged);
  PddSlotPlan slotPlan = PlanPddSlots(staged);
  PddParameterIndex parameters = PddParameterIndex::Build(staged);

  // Everything that can fail is done; the new registry replaces the old one in one step.
  PddReceiveState& state = PddReceive;
  std::memmove(state.image->bytes, image.data(), length);
  if (length < state.byteLength) std::memset(state.image->bytes + length, 0, state.byteLength - length);
  state.byteLength = length;
  state.directory = MakePddTableDirectory(std::span<const std::uint8_t>(state.image->bytes, length));
  state.blockStates = std::move(blockStates);
  state.slotPlan = std::move(slotPlan);
  state.parameters = std::move(parameters);
  return 0;
}

PddFrameView ViewOfRecord(const PddFrameRecord& frame) {
  return {frame.FrameNumber, offsetof(PddFrameRecord, Data), frame.Data};
}

std::int32_t DecodePddFrame(const PddFrameRecord& frame) { return DecodePddFrame(ViewOfRecord(frame)); }

std::int32_t DecodePddFrame(const PddFrameView& frame) {
  PddReceiveState& state = PddReceive;
  const std::uint32_t number = frame.frameNumber;
  const std::uint32_t last = state.lastFrameNumber;
  const auto advance = static_cast<std::int32_t>(number - last);
  const std::uint32_t slots = state.directory.frames.count;
  if (slots == 0) return advance;

  const bool follows = number > last && number > state.previousFrameNumber && number == last + 1;
  state.previousFrameNumber = last;
  state.lastFrameNumber = number;
  if (!follows) {
    MarkEveryBlock(kPddStaleAndCorrupt);
    return advance;
  }
  FlipBufferSets(state.directory.rates, state.toggles, number);
  // A frame carries the messages of the schedule slot two before its own.
  DecodeSlot(frame, (number % slots + slots - 2) % slots);
  return advance;
}

std::uint32_t SettledBlockStatus(PddBlockState& block, std::uint32_t side) {
  std::uint32_t& status = block.status[side];
  if ((status & kPddCheckPending) == 0) return status;
  PddBlockState check;
  check.checkType = block.checkType;
  const std::uint8_t* buffer = block.buffer[side];
  AdvanceBlockCheck(check, buffer, block.size - 4, true);
  status &= ~kPddCheckPending;
  if (WordAt(buffer + block.size - 4) != check.checkRegister) status |= kPddCorrupt;
  return status;
}

}  // namespace cvx
