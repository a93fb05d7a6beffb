#include "transmit/Pddclass.h"

#include <algorithm>
#include <cstring>

#include "transmit/RegularFile.h"

namespace cvx {

namespace {

std::uint32_t LoadWord(const std::uint8_t* bytes) {
  std::uint32_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

void StoreWord(std::uint8_t* bytes, std::uint32_t word) { std::memcpy(bytes, &word, sizeof word); }

std::uint32_t SignExtendByte(std::uint8_t value) {
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(value)));
}

// Raw 2-bit status by status kind (flag, numeric, discrete): the inverse of what the receive getters map.
std::uint8_t StatusRaw(std::uint32_t kind, std::uint8_t value) {
  constexpr std::uint8_t kFlag[2] = {3, 0};
  constexpr std::uint8_t kNumeric[4] = {3, 1, 2, 0};
  switch (kind) {
    case kStatusKindFlag: return kFlag[value & 1];
    case kStatusKindNumeric: return kNumeric[value & 3];
    case kStatusKindDiscrete: return value & 3;
    default: return value;
  }
}

std::int32_t TransmitCodeOf(std::int32_t check) {
  switch (check) {
    case 0: return 0;
    case kRegistryBadMarker: return kTxRegistryNoMarker;
    case kRegistryTooBig: return kTxRegistryLengthTooBig;
    case kRegistryNoTerminator: return kTxRegistryNoTerminator;
    default: return kTxRegistryInvalid;
  }
}

template <typename Record>
bool InTable(const RegistryTable<Record>& table, std::int32_t index) {
  return index >= 0 && static_cast<std::uint32_t>(index) < table.count;
}

std::uint32_t GroupOfRecord(const PddTableDirectory& t, std::uint32_t typeCode, std::uint32_t index) {
  switch (typeCode) {
    case kPddTypeFloat: return t.floats[index].GroupIndex;
    case kPddTypeBinary: return t.binaries[index].GroupIndex;
    case kPddTypeInt: return t.ints[index].GroupIndex;
    case kPddTypeText: return t.texts[index].GroupIndex;
    case kPddTypeUint: return t.uints[index].GroupIndex;
    case kPddTypeStatus: return t.statuses[index].GroupIndex;
    case kPddTypeEnum: return t.enums[index].GroupIndex;
    default: return t.bitfields[index].GroupIndex;
  }
}

}  // namespace

std::uint32_t TransmitFloatRaw(float value, float offset, float scaleFactor) {
  if (scaleFactor == 0) return 0;
  const long double quotient =
      (static_cast<long double>(value) - static_cast<long double>(offset)) / static_cast<long double>(scaleFactor);
  // NaN, infinities and quotients whose truncation does not fit 64 bits give the processor's invalid
  // conversion value, whose low half is 0; every other quotient converts truncated toward zero.
  if (!(quotient > -0x1p63L - 1 && quotient < 0x1p63L)) return 0;
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(quotient)));
}

PddClass::PddClass() : image_(std::make_unique<EscapeRegistryImage>()), produced_(kPddProducedMapBytes, 0) {}

void PddClass::Unload() {
  directory_ = PddTableDirectory{};
  blockStates_ = PddBlockStates{};
  parameters_ = PddParameterIndex{};
  toggles_ = {};
  std::fill(produced_.begin(), produced_.end(), 0);
}

std::int32_t PddClass::ReadRegistryFile(const std::string& path) {
  const FileHandle file = OpenRegularFileForReading(path);
  if (!file) return kTxRegistryNotOpened;
  const RegistryFileBytes read = ReadRegistryBytes(*image_, file.get());
  if (read.failed) return kTxRegistryNotOpened;
  if (read.longerThanImage) return kTxRegistryFileTooLong;
  return static_cast<std::int32_t>(read.count / 4);
}

std::int32_t PddClass::LoadRegistry(const std::string& path) {
  Unload();
  const std::int32_t words = ReadRegistryFile(path);
  if (words < 0) return words;
  const std::span<const std::uint8_t> bytes(image_->bytes, 4 * static_cast<std::size_t>(words));
  if (const std::int32_t code = TransmitCodeOf(CheckRegistryImage(bytes)); code != 0) return code;
  const PddTableDirectory directory = MakePddTableDirectory(bytes.first(RegistryByteLength(bytes)));
  if (!TransmitListsFit(directory, kPddTransmitFrameBytes)) return kTxRegistryInvalid;
  directory_ = directory;
  SetupBlockStates();
  MarkProducedBlocks();
  parameters_ = PddParameterIndex::Build(directory_);
  return 0;
}

void PddClass::SetupBlockStates() {
  blockStates_ = SetupPddBlockStates(directory_);
  for (std::uint32_t g = 0; g < blockStates_.blocks.size(); ++g) {
    PddBlockState& block = blockStates_.blocks[g];
    block.status = {0, 0};
    // A field that no setter writes shows on the bus where it lies: word index high, group index low.
    for (std::uint8_t* buffer : block.buffer) {
      for (std::uint32_t w = 0; w < block.size / 4; ++w) StoreWord(buffer + 4 * w, w << 16 | g);
    }
  }
}

// The registry passed the validator, so every index of the transmit lists lies inside its table.
void PddClass::MarkProducedBlocks() {
  const PddTableDirectory& t = directory_;
  for (std::uint32_t slot = 0; slot < t.frames.count; ++slot) {
    const FrameSlotRecord frame = t.frames[slot];
    for (std::uint32_t i = 0; i < frame.TransmitCount; ++i) {
      const MessageRecord message = t.messages[t.frameMessages[frame.TransmitFirst + i].MessageIndex];
      for (std::uint32_t e = 0; e < message.ElementCount; ++e) {
        const std::uint32_t group = t.pieces[t.messageElements[message.FirstElement + e].PieceIndex].GroupIndex;
        if (group < kPddProducedMapBytes) produced_[group] = 1;
      }
    }
  }
}

std::int32_t PddClass::FindParameter(std::int16_t functionId, std::int16_t instance, std::uint8_t channel,
                                     std::int32_t parameterId, std::uint32_t typeCode, std::uint32_t& group) const {
  const std::uint32_t parameterKey = std::uint32_t{channel} << 24 | (static_cast<std::uint32_t>(parameterId) & 0xFFFFFFu);
  const std::uint32_t applicationKey =
      (static_cast<std::uint32_t>(functionId) & 0xFFFFu) << 16 | (static_cast<std::uint32_t>(instance) & 0xFFFFu);
  const std::int32_t index = parameters_.Find(typeCode, parameterKey, applicationKey);
  if (index >= 0) group = GroupOfRecord(directory_, typeCode, static_cast<std::uint32_t>(index));
  return index;
}

std::int32_t PddClass::IsBlockProduced(std::uint32_t group) const {
  return group < kPddProducedMapBytes ? produced_[group] : 0;
}

std::uint8_t* PddClass::InactiveField(std::uint32_t group, std::uint32_t byteOffset) {
  PddBlockState& block = blockStates_.blocks[group];
  return block.buffer[1 - toggles_[block.bufferSet]] + byteOffset;
}

template <typename Record>
void PddClass::MergeField(const Record& record, std::uint32_t raw) {
  std::uint8_t* field = InactiveField(record.GroupIndex, record.ByteOffset);
  const std::uint32_t word = LoadWord(field);
  StoreWord(field, (word & ~record.Mask) | ((raw << (record.Shift & 31)) & record.Mask));
}

void PddClass::CopyField(const SizedParameterRecord& record, std::uint64_t fieldBytes,
                         std::span<const std::uint8_t> bytes) {
  std::uint8_t* field = InactiveField(record.GroupIndex, record.ByteOffset);
  const std::size_t copied = std::min<std::uint64_t>(fieldBytes, bytes.size());
  if (copied > 0) std::memcpy(field, bytes.data(), copied);
  std::memset(field + copied, 0, fieldBytes - copied);
}

void PddClass::SetFloatValue(std::int32_t index, float value) {
  if (!InTable(directory_.floats, index)) return;
  const FloatParameterRecord record = directory_.floats[static_cast<std::uint32_t>(index)];
  MergeField(record, TransmitFloatRaw(value, record.Offset, record.ScaleFactor));
}

void PddClass::SetIntValue(std::int32_t index, std::int32_t value) {
  if (!InTable(directory_.ints, index)) return;
  const IntegerParameterRecord record = directory_.ints[static_cast<std::uint32_t>(index)];
  MergeField(record, static_cast<std::uint32_t>(value) - static_cast<std::uint32_t>(record.Offset));
}

void PddClass::SetUintValue(std::int32_t index, std::uint32_t value) {
  if (!InTable(directory_.uints, index)) return;
  const IntegerParameterRecord record = directory_.uints[static_cast<std::uint32_t>(index)];
  MergeField(record, value - static_cast<std::uint32_t>(record.Offset));
}

void PddClass::SetStatusValue(std::int32_t index, std::uint8_t value) {
  if (!InTable(directory_.statuses, index)) return;
  const StatusParameterRecord record = directory_.statuses[static_cast<std::uint32_t>(index)];
  MergeField(record, SignExtendByte(StatusRaw(record.Kind, value)));
}

void PddClass::SetEnumValue(std::int32_t index, std::uint8_t value) {
  if (!InTable(directory_.enums, index)) return;
  MergeField(directory_.enums[static_cast<std::uint32_t>(index)], SignExtendByte(value));
}

void PddClass::SetBinaryValue(std::int32_t index, std::span<const std::uint8_t> bytes) {
  if (!InTable(directory_.binaries, index)) return;
  const SizedParameterRecord record = directory_.binaries[static_cast<std::uint32_t>(index)];
  CopyField(record, record.Size, bytes);
}

void PddClass::SetTextValue(std::int32_t index, std::span<const std::uint8_t> bytes) {
  if (!InTable(directory_.texts, index)) return;
  const SizedParameterRecord record = directory_.texts[static_cast<std::uint32_t>(index)];
  CopyField(record, 2 * std::uint64_t{record.Size}, bytes);
}

void PddClass::SetBitfieldValue(std::int32_t index, std::span<const std::uint8_t> bytes) {
  if (!InTable(directory_.bitfields, index)) return;
  const SizedParameterRecord record = directory_.bitfields[static_cast<std::uint32_t>(index)];
  CopyField(record, record.Size, bytes);
}

void PddClass::ClearBlockStatuses() {
  for (PddBlockState& block : blockStates_.blocks) block.status = {0, 0};
}

void PddClass::AddBlockStatus(std::uint32_t group, std::uint32_t bits) {
  if (group < blockStates_.blocks.size()) blockStates_.blocks[group].status[0] |= bits;
}

std::int32_t PddClass::GetBlockStatus(std::uint32_t group) const {
  return group < blockStates_.blocks.size() ? static_cast<std::int32_t>(blockStates_.blocks[group].status[0]) : 0;
}

void PddClass::FlipBufferToggles(std::uint32_t slot) { FlipBufferSets(directory_.rates, toggles_, slot); }

void PddClass::CloseBlock(PddBlockState& block, std::uint8_t* active, const ParameterElementRecord& piece,
                          std::uint32_t frameNumber) {
  std::uint8_t* sequence = active + block.size - 8;
  if ((block.status[0] & kPddStale) == 0) StoreWord(sequence, frameNumber);
  AdvanceBlockCheck(block, active + piece.GroupOffset, CheckedLength(piece, block.size), true);
  if (block.status[0] & kPddCorrupt) block.checkRegister = ~block.checkRegister;
  StoreWord(active + block.size - 4, block.checkRegister);
  RestartBlockCheck(block, LoadWord(sequence));
}

void PddClass::BuildTransmitFrame(PddTransmitFrame& frame) {
  if (!Loaded()) return;
  const PddTableDirectory& t = directory_;
  const std::uint32_t frameNumber = frame.FrameNumber;
  const std::uint32_t slot = frameNumber % t.frames.count;
  FlipBufferToggles(slot);
  auto* out = reinterpret_cast<std::uint8_t*>(&frame);
  const FrameSlotRecord schedule = t.frames[slot];
  for (std::uint32_t i = 0; i < schedule.TransmitCount; ++i) {
    const Frame2MessageRecord sent = t.frameMessages[schedule.TransmitFirst + i];
    const MessageRecord message = t.messages[sent.MessageIndex];
    const SourceRecord source = t.sources[message.SourceIndex];
    std::uint8_t* at = out + sent.FrameOffset;
    StoreWord(at, source.SourceKey);
    StoreWord(at + 4, source.ApplicationKey);
    for (std::uint32_t e = 0; e < message.ElementCount; ++e) {
      const Message2ElementRecord element = t.messageElements[message.FirstElement + e];
      const ParameterElementRecord piece = t.pieces[element.PieceIndex];
      PddBlockState& block = blockStates_.blocks[piece.GroupIndex];
      std::uint8_t* active = block.buffer[toggles_[block.bufferSet]];
      if (piece.GroupOffset + piece.Length == block.size) {
        CloseBlock(block, active, piece, frameNumber);
      } else {
        AdvanceBlockCheck(block, active + piece.GroupOffset, CheckedLength(piece, block.size), false);
      }
      std::memcpy(at + element.Position, active + piece.GroupOffset, piece.Length);
    }
  }
}

}  // namespace cvx
