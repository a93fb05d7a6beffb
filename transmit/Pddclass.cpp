#include "transmit/Pddclass.h"

#include <algorithm>
#include <cstring>

#include "platform/RegularFile.h"

namespace cvx {

namespace {

std::uint32_t LoadWord(const std::uint8_t* bytes) {
  std::uint32_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

void StoreWord(std::uint8_t* bytes, std::uint32_t word) { std::memcpy(bytes, &word, sizeof word); }

std::int32_t TransmitCodeOf(std::int32_t check) {
  switch (check) {
    case 0: return 0;
    case kRegistryBadMarker: return kTxRegistryNoMarker;
    case kRegistryTooBig: return kTxRegistryLengthTooBig;
    case kRegistryNoTerminator: return kTxRegistryNoTerminator;
    default: return kTxRegistryInvalid;
  }
}

// Bytes 0 to 3 of a transmit frame are its number, which no message of a transmit list may cover; its
// pieces lie at or behind its offset.
bool TransmitListsClearOfFrameNumber(const PddTableDirectory& t) {
  for (std::uint32_t slot = 0; slot < t.frames.count; ++slot) {
    const FrameSlotRecord frame = t.frames[slot];
    for (std::uint32_t i = 0; i < frame.TransmitCount; ++i) {
      if (t.frameMessages[frame.TransmitFirst + i].FrameOffset < offsetof(PddTransmitFrame, Data)) return false;
    }
  }
  return true;
}

template <typename Record>
bool InTable(const RegistryTable<Record>& table, std::int32_t index) {
  return index >= 0 && static_cast<std::uint32_t>(index) < table.count;
}

template <typename Record>
PddFieldTarget MergedTarget(const Record& record, PddFieldKind kind) {
  PddFieldTarget target;
  target.group = record.GroupIndex;
  target.byteOffset = record.ByteOffset;
  target.mask = record.Mask;
  target.shift = static_cast<std::uint8_t>(record.Shift & 31);
  target.kind = kind;
  return target;
}

PddFieldTarget BytesTarget(const SizedParameterRecord& record, std::uint32_t length) {
  PddFieldTarget target;
  target.group = record.GroupIndex;
  target.byteOffset = record.ByteOffset;
  target.length = length;
  target.kind = PddFieldKind::Bytes;
  return target;
}

// The raw 2-bit status of each input value & 3 by status kind (flag, numeric, discrete), the inverse of what
// the receive getters map; a status of no known kind takes the input byte as it is.
PddFieldTarget StatusTarget(const StatusParameterRecord& record) {
  const auto packed = [](std::uint32_t r0, std::uint32_t r1, std::uint32_t r2, std::uint32_t r3) {
    return static_cast<std::uint8_t>(r0 | r1 << 2 | r2 << 4 | r3 << 6);
  };
  switch (record.Kind) {
    case kStatusKindFlag:
    case kStatusKindNumeric:
    case kStatusKindDiscrete: {
      PddFieldTarget target = MergedTarget(record, PddFieldKind::Status);
      target.statusRaws = record.Kind == kStatusKindFlag      ? packed(3, 0, 3, 0)
                          : record.Kind == kStatusKindNumeric ? packed(3, 1, 2, 0)
                                                              : packed(0, 1, 2, 3);
      return target;
    }
    default: return MergedTarget(record, PddFieldKind::SignedByte);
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
  int error = 0;
  const FileHandle file(OpenRegularFileStream(path, error));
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
  if (!TransmitListsFit(directory, kPddTransmitFrameBytes) || !TransmitListsClearOfFrameNumber(directory)) {
    return kTxRegistryInvalid;
  }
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
  const std::optional<PddFieldTarget> target = ResolveField(typeCode, index);
  if (!target) return -1;
  group = target->group;
  return index;
}

std::int32_t PddClass::IsBlockProduced(std::uint32_t group) const {
  return group < kPddProducedMapBytes ? produced_[group] : 0;
}

// The validator has put every record's group inside the table and its field inside its group, but for
// Status record 0, which it does not read.
std::optional<PddFieldTarget> PddClass::ResolveField(std::uint32_t typeCode, std::int32_t index) const {
  const PddTableDirectory& t = directory_;
  const auto at = static_cast<std::uint32_t>(index);
  switch (typeCode) {
    case kPddTypeFloat: {
      if (!InTable(t.floats, index)) return std::nullopt;
      const FloatParameterRecord record = t.floats[at];
      PddFieldTarget target = MergedTarget(record, PddFieldKind::Float);
      target.offset = record.Offset;
      target.scale = record.ScaleFactor;
      return target;
    }
    case kPddTypeInt:
    case kPddTypeUint: {
      const RegistryTable<IntegerParameterRecord>& table = typeCode == kPddTypeInt ? t.ints : t.uints;
      if (!InTable(table, index)) return std::nullopt;
      const IntegerParameterRecord record = table[at];
      PddFieldTarget target = MergedTarget(record, PddFieldKind::Integer);
      target.integerOffset = static_cast<std::uint32_t>(record.Offset);
      return target;
    }
    case kPddTypeStatus:
      if (index == 0 || !InTable(t.statuses, index)) return std::nullopt;
      return StatusTarget(t.statuses[at]);
    case kPddTypeEnum:
      if (!InTable(t.enums, index)) return std::nullopt;
      return MergedTarget(t.enums[at], PddFieldKind::SignedByte);
    case kPddTypeBinary:
    case kPddTypeBitfield: {
      const RegistryTable<SizedParameterRecord>& table = typeCode == kPddTypeBinary ? t.binaries : t.bitfields;
      if (!InTable(table, index)) return std::nullopt;
      const SizedParameterRecord record = table[at];
      return BytesTarget(record, record.Size);
    }
    case kPddTypeText: {
      if (!InTable(t.texts, index)) return std::nullopt;
      // 16-bit characters.
      const SizedParameterRecord record = t.texts[at];
      return BytesTarget(record, 2 * record.Size);
    }
    default: return std::nullopt;
  }
}

void PddClass::SetFloatValue(std::int32_t index, float value) {
  if (const auto target = ResolveField(kPddTypeFloat, index)) WriteWord(*target, std::bit_cast<std::uint32_t>(value));
}

void PddClass::SetIntValue(std::int32_t index, std::int32_t value) {
  if (const auto target = ResolveField(kPddTypeInt, index)) WriteWord(*target, static_cast<std::uint32_t>(value));
}

void PddClass::SetUintValue(std::int32_t index, std::uint32_t value) {
  if (const auto target = ResolveField(kPddTypeUint, index)) WriteWord(*target, value);
}

void PddClass::SetStatusValue(std::int32_t index, std::uint8_t value) {
  if (const auto target = ResolveField(kPddTypeStatus, index)) WriteWord(*target, value);
}

void PddClass::SetEnumValue(std::int32_t index, std::uint8_t value) {
  if (const auto target = ResolveField(kPddTypeEnum, index)) WriteWord(*target, value);
}

void PddClass::SetBinaryValue(std::int32_t index, std::span<const std::uint8_t> bytes) {
  if (const auto target = ResolveField(kPddTypeBinary, index)) WriteBytes(*target, bytes);
}

void PddClass::SetTextValue(std::int32_t index, std::span<const std::uint8_t> bytes) {
  if (const auto target = ResolveField(kPddTypeText, index)) WriteBytes(*target, bytes);
}

void PddClass::SetBitfieldValue(std::int32_t index, std::span<const std::uint8_t> bytes) {
  if (const auto target = ResolveField(kPddTypeBitfield, index)) WriteBytes(*target, bytes);
}

void PddClass::ClearBlockStatuses() {
  for (PddBlockState& block : blockStates_.blocks) block.status = {0, 0};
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
