/*
 * Loads a registry file into a zero-padded image, validates it, and gives typed views of its
 * tables over the same bytes. ReadRegistryFile only loads and trims. CheckRegistryImage then works
 * in stages: header, placement of the tables, and last the references between them. Each stage
 * relies on the one before, so the record loops index without testing again what has passed.
 * Nothing is kept between calls, and the checks report the first failure as a negative code and
 * success as 0.
 */
#include "engine/ascbd/EscapeRegistry.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "engine/ZeroedTable.h"
#include "platform/ByteRecord.h"
#include "platform/RegularFile.h"

namespace cvx {

namespace {

// Record sizes of the Table Definition pairs, in file order.
constexpr std::size_t kRecordBytes[kRegistryTableDefinitions] = {
    sizeof(TableDefinitionRecord), 4,  // Buffer Sizes: one word per record
    sizeof(FrameSlotRecord), sizeof(Frame2MessageRecord), sizeof(MessageRecord), sizeof(Message2ElementRecord),
    sizeof(SourceRecord), sizeof(RateRecord), sizeof(ParameterElementRecord), sizeof(GroupRecord),
    sizeof(SizedParameterRecord), sizeof(SizedParameterRecord), sizeof(EnumParameterRecord),
    sizeof(FloatParameterRecord), sizeof(IntegerParameterRecord), sizeof(StatusParameterRecord),
    sizeof(SizedParameterRecord), sizeof(IntegerParameterRecord)};
// The decoder's tables are pairs 2 to 17.
constexpr std::uint32_t kFirstDirectoryPair = 2;

std::uint32_t TableDefinitionOffset(const RecordReader& image) {
  return image.Get<std::uint32_t>(offsetof(RegistryHeader, TableDefinitionOffset));
}

// Pair p lies 8 * p bytes behind the table's start: with the table at byte 172, pair 2 is read
// from byte 188.
TableDefinitionRecord TableDefinition(const RecordReader& image, std::uint32_t pair) {
  return image.Get<TableDefinitionRecord>(std::size_t{TableDefinitionOffset(image)} +
                                          pair * sizeof(TableDefinitionRecord));
}

std::int32_t CheckHeader(const RecordReader& image) {
  if (image.Get<std::uint32_t>(offsetof(RegistryHeader, EndianMarker)) != kRegistryEndianMarker) {
    return kRegistryBadMarker;
  }
  std::uint32_t length = 0;
  // An image too short to hold the length word gets the same code as one without its terminator.
  if (!image.Read(offsetof(RegistryHeader, ByteLength), length)) return kRegistryNoTerminator;
  // A length of exactly 0x500000 passes here, although ReadRegistryFile refuses it.
  if (length > kRegistryImageBytes) return kRegistryTooBig;
  // The lower bound keeps length - 4 from wrapping: a length of 2 would otherwise look for the
  // terminator at 0xFFFFFFFE.
  if (length < 4 || length > image.Size()) return kRegistryNoTerminator;
  if (image.Get<std::uint32_t>(length - 4) != kRegistryTableTerminator) return kRegistryNoTerminator;
  return 0;
}

// Every table of the directory, and the Table Definition Table itself, lies inside the registry's N bytes.
std::int32_t CheckTablePlacement(const RecordReader& registry) {
  const std::uint64_t definitions = TableDefinitionOffset(registry);
  // The definition table's own 18 * 8 = 144 bytes must be inside before the loop reads entries
  // from it.
  if (!registry.Has(definitions, kRegistryTableDefinitions * sizeof(TableDefinitionRecord))) return kRegistryBadTable;
  for (std::uint32_t pair = kFirstDirectoryPair; pair < kRegistryTableDefinitions; ++pair) {
    const TableDefinitionRecord table = TableDefinition(registry, pair);
    // The product needs 64 bits: 0x20000000 records of 8 bytes make 0x100000000, which 32 bits
    // would hold as 0 and let pass.
    if (!registry.Has(table.Offset, std::uint64_t{table.Count} * kRecordBytes[pair])) return kRegistryBadTable;
  }
  return 0;
}

bool InTable(std::uint32_t index, std::uint32_t count) { return index < count; }
bool RangeInTable(std::uint32_t first, std::uint32_t n, std::uint32_t count) {
  // An empty range passes whatever its first index is. The sum is taken in 64 bits, since first
  // 0xFFFFFFFF with n 2 would wrap to 1 and seem inside.
  return n == 0 || std::uint64_t{first} + n <= count;
}
// Status index 0 means "no status parameter".
bool StatusInTable(std::uint32_t index, const PddTableDirectory& tables) {
  // Index 0 passes even when the status table is empty.
  return index == 0 || InTable(index, tables.statuses.count);
}

std::int32_t CheckRates(const PddTableDirectory& tables) {
  // CheckGroups holds each RateRow below this count, so a group's row also stays below
  // kPddBufferSets.
  if (tables.rates.count > kPddBufferSets) return kRegistryBadRate;
  for (std::uint32_t row = 0; row < tables.rates.count; ++row) {
    if (tables.rates[row].Harmonic == 0) return kRegistryBadRate;
  }
  return 0;
}

std::int32_t CheckGroups(const PddTableDirectory& tables) {
  // An image of 0x500000 bytes has room for over 200,000 group records of 24 bytes; at 0x10000
  // bytes each, their sizes would overflow a 32-bit total.
  std::uint64_t total = 0;
  for (std::uint32_t g = 0; g < tables.groups.count; ++g) {
    const GroupRecord group = tables.groups[g];
    if (!InTable(group.RateRow, tables.rates.count) || !StatusInTable(group.StatusIndex, tables)) {
      return kRegistryIndexOutside;
    }
    // The minimum of 8 leaves room for the sequence word and the check word at the group's end.
    if (group.Size < 8 || group.Size % 4 != 0 || group.Size > kMaxPddGroupBytes) return kRegistryBadGroup;
    total += group.Size;
  }
  // The limit itself is allowed: 1,024 groups of 0x10000 bytes reach 0x4000000 and pass, and one
  // more group of any valid size is refused.
  return total > kMaxPddTotalGroupBytes ? kRegistryBadGroup : 0;
}

std::int32_t CheckPieces(const PddTableDirectory& tables) {
  for (std::uint32_t p = 0; p < tables.pieces.count; ++p) {
    const ParameterElementRecord piece = tables.pieces[p];
    if (!InTable(piece.GroupIndex, tables.groups.count)) return kRegistryIndexOutside;
    // GroupIndex is tested first because it selects the group here. A piece may end exactly at the
    // group's end: in a group of 16 bytes, 4 bytes at offset 12 fit and 5 do not.
    if (std::uint64_t{piece.GroupOffset} + piece.Length > tables.groups[piece.GroupIndex].Size) {
      return kRegistryPieceOutside;
    }
  }
  return 0;
}

// Once this passes, the chain from Frame2Message to message, element and piece can be followed
// without further index tests, as ListEnd and ReceivedPieces do.
std::int32_t CheckMessages(const PddTableDirectory& tables) {
  for (std::uint32_t i = 0; i < tables.frameMessages.count; ++i) {
    if (!InTable(tables.frameMessages[i].MessageIndex, tables.messages.count)) return kRegistryIndexOutside;
  }
  for (std::uint32_t m = 0; m < tables.messages.count; ++m) {
    const MessageRecord message = tables.messages[m];
    if (!InTable(message.SourceIndex, tables.sources.count) ||
        !RangeInTable(message.FirstElement, message.ElementCount, tables.messageElements.count)) {
      return kRegistryIndexOutside;
    }
  }
  for (std::uint32_t e = 0; e < tables.messageElements.count; ++e) {
    if (!InTable(tables.messageElements[e].PieceIndex, tables.pieces.count)) return kRegistryIndexOutside;
  }
  return 0;
}

// The end of the farthest byte that a slot's list of messages places in its frame: every piece, and with
// headers every message's 8-byte header too.
std::uint64_t ListEnd(const PddTableDirectory& tables, std::uint32_t first, std::uint32_t count, bool headers) {
  // An empty list ends at 0. For a message at frame offset 100 with a 4-byte piece at position 8,
  // the end is 112. The caller must have checked that first and count lie inside the table.
  std::uint64_t end = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const Frame2MessageRecord carried = tables.frameMessages[first + i];
    // This counts a header even when its message has no elements, so such a message still has to
    // fit.
    if (headers) end = std::max<std::uint64_t>(end, std::uint64_t{carried.FrameOffset} + 8);
    const MessageRecord message = tables.messages[carried.MessageIndex];
    for (std::uint32_t e = 0; e < message.ElementCount; ++e) {
      const Message2ElementRecord element = tables.messageElements[message.FirstElement + e];
      end = std::max<std::uint64_t>(
          end, std::uint64_t{carried.FrameOffset} + element.Position + tables.pieces[element.PieceIndex].Length);
    }
  }
  return end;
}

// How many pieces a slot's list of messages carries. No sound slot carries more than its frame record has
// bytes, and the decoder lays out every slot's pieces ahead, so a list beyond that is refused before it
// can ask for memory without bound.
std::uint64_t ReceivedPieces(const PddTableDirectory& tables, std::uint32_t first, std::uint32_t count) {
  // The farthest byte cannot bound this number, because many records may place the same message at
  // the same offset.
  std::uint64_t pieces = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    pieces += tables.messages[tables.frameMessages[first + i].MessageIndex].ElementCount;
  }
  return pieces;
}

// Both lists of every slot lie inside the Frame2Message table; every piece the receive list copies lies
// inside the frame record, and there are no more of them than the record has bytes. (Transmit offsets
// address the transmit frame, which the transmit side checks.)
std::int32_t CheckSchedule(const PddTableDirectory& tables) {
  for (std::uint32_t slot = 0; slot < tables.frames.count; ++slot) {
    const FrameSlotRecord frame = tables.frames[slot];
    if (!RangeInTable(frame.ReceiveFirst, frame.ReceiveCount, tables.frameMessages.count) ||
        !RangeInTable(frame.TransmitFirst, frame.TransmitCount, tables.frameMessages.count)) {
      return kRegistryIndexOutside;
    }
    // The count comes first, so ListEnd visits at most kPddFrameRecordBytes elements of a slot.
    // Headers are left out, as only pieces are copied from a received frame.
    if (ReceivedPieces(tables, frame.ReceiveFirst, frame.ReceiveCount) > kPddFrameRecordBytes ||
        ListEnd(tables, frame.ReceiveFirst, frame.ReceiveCount, false) > kPddFrameRecordBytes) {
      return kRegistryPieceOutside;
    }
  }
  return 0;
}

// fieldBytes gives how many bytes of its group a record's value spans from its byte offset.
template <typename Record, typename FieldBytes>
std::int32_t CheckParameterTable(const RegistryTable<Record>& table, const PddTableDirectory& tables,
                                 std::uint32_t first, FieldBytes fieldBytes) {
  for (std::uint32_t i = first; i < table.count; ++i) {
    const Record record = table[i];
    if (!InTable(record.GroupIndex, tables.groups.count)) return kRegistryIndexOutside;
    // Status records have no StatusIndex of their own, so for their table this test is dropped at
    // compile time.
    if constexpr (requires(const Record& r) { r.StatusIndex; }) {
      if (!StatusInTable(record.StatusIndex, tables)) return kRegistryIndexOutside;
    }
    // A text of 6 characters at byte offset 8 spans 12 bytes and needs a group of at least 20.
    if (std::uint64_t{record.ByteOffset} + fieldBytes(record) > tables.groups[record.GroupIndex].Size) {
      return kRegistryBadParameter;
    }
  }
  return 0;
}

std::int32_t CheckParameters(const PddTableDirectory& tables) {
  // Masked values are taken from a whole 4-byte word, so the word must fit even if the mask
  // selects a few bits.
  const auto word = [](const auto&) { return std::uint64_t{4}; };
  const auto bytes = [](const SizedParameterRecord& r) { return std::uint64_t{r.Size}; };
  const auto characters = [](const SizedParameterRecord& r) { return 2 * std::uint64_t{r.Size}; };
  // All eight tables are checked before a result is looked at; the code returned is that of the
  // first failing table in this order.
  const std::int32_t results[] = {
      CheckParameterTable(tables.binaries, tables, 0, bytes),
      CheckParameterTable(tables.bitfields, tables, 0, bytes),
      CheckParameterTable(tables.enums, tables, 0, word),
      CheckParameterTable(tables.floats, tables, 0, word),
      CheckParameterTable(tables.ints, tables, 0, word),
      // Record 0 stands for "no status parameter" and is never read.
      CheckParameterTable(tables.statuses, tables, 1, word),
      CheckParameterTable(tables.texts, tables, 0, characters),
      CheckParameterTable(tables.uints, tables, 0, word),
  };
  for (const std::int32_t result : results) {
    if (result != 0) return result;
  }
  return 0;
}

std::int32_t CheckTables(const PddTableDirectory& tables) {
  if (tables.frames.count != kRegistryFrameSlots) return kRegistryBadTable;
  // The order matters: CheckSchedule follows indices that CheckMessages has vetted, and would read
  // outside the tables if it ran earlier.
  for (auto check : {CheckRates, CheckGroups, CheckPieces, CheckMessages, CheckSchedule, CheckParameters}) {
    if (const std::int32_t result = check(tables); result != 0) return result;
  }
  return 0;
}

template <typename Record>
RegistryTable<Record> TableAt(std::span<const std::uint8_t> bytes, std::uint32_t pair) {
  // Offsets count from the start of the image. The view copies no records, so the bytes must
  // outlive it, and Record must be the type whose size kRecordBytes gives for this pair.
  const TableDefinitionRecord table = TableDefinition(RecordReader(bytes), pair);
  return {bytes.data() + table.Offset, table.Count};
}

}  // namespace

RegistryFileBytes ReadRegistryBytes(EscapeRegistryImage& image, std::FILE* file) {
  RegistryFileBytes read;
  read.count = std::fread(image.bytes, 1, kRegistryImageBytes, file);
  // Taken before the extra fgetc below, so it speaks for the fread alone.
  read.failed = std::ferror(file) != 0;
  // Only a full image calls for a look at one more byte, which is consumed from the stream. A file
  // of exactly kRegistryImageBytes bytes is not longer.
  read.longerThanImage = read.count == kRegistryImageBytes && std::fgetc(file) != EOF;
  // Nothing of an earlier, larger registry stays behind this one, and the image takes memory only for
  // the registry it holds.
  ZeroBytes(image.bytes + read.count, kRegistryImageBytes - read.count);
  return read;
}

std::int32_t ReadRegistryFile(EscapeRegistryImage& image, const std::string& path) {
  int error = 0;
  const FileHandle file(OpenRegularFileStream(path, error));
  if (!file) return kReadRegistryRefused;
  const RegistryFileBytes read = ReadRegistryBytes(image, file.get());
  // The reader covers only the bytes that came from the file, so the zero padding cannot stand in
  // for a missing length word.
  const RecordReader bytes(image.bytes, read.count);
  std::uint32_t length = 0;
  if (read.failed || bytes.Get<std::uint32_t>(offsetof(RegistryHeader, EndianMarker)) != kRegistryEndianMarker ||
      !bytes.Read(offsetof(RegistryHeader, ByteLength), length) || length >= kRegistryImageBytes) {
    return kReadRegistryRefused;
  }
  // Past this test read.count - length cannot wrap below zero, which the clearing that follows
  // depends on.
  if (read.count < length) return kReadRegistryShort;
  // The image holds the registry alone: its file's CRC word and anything behind it are not kept.
  std::memset(image.bytes + length, 0, read.count - length);
  // The division rounds down, so a length below 4 gives 0; CheckRegistryImage refuses such an
  // image later.
  return static_cast<std::int32_t>(length / 4);
}

std::uint32_t RegistryByteLength(std::span<const std::uint8_t> bytes) {
  return RecordReader(bytes).Get<std::uint32_t>(offsetof(RegistryHeader, ByteLength));
}

std::int32_t CheckRegistryImage(std::span<const std::uint8_t> bytes) {
  if (const std::int32_t result = CheckHeader(RecordReader(bytes)); result != 0) return result;
  // CheckHeader has shown that the length lies inside the bytes, which first() requires. From here
  // a table reaching past N counts as outside, even if the buffer goes on.
  const std::span<const std::uint8_t> registry = bytes.first(RegistryByteLength(bytes));
  if (const std::int32_t result = CheckTablePlacement(RecordReader(registry)); result != 0) return result;
  return CheckTables(MakePddTableDirectory(registry));
}

bool TransmitListsFit(const PddTableDirectory& tables, std::uint32_t frameBytes) {
  for (std::uint32_t slot = 0; slot < tables.frames.count; ++slot) {
    const FrameSlotRecord frame = tables.frames[slot];
    // A list ending exactly at frameBytes fits, and an empty list fits a frame of any size.
    if (ListEnd(tables, frame.TransmitFirst, frame.TransmitCount, true) > frameBytes) return false;
  }
  return true;
}

PddTableDirectory MakePddTableDirectory(std::span<const std::uint8_t> bytes) {
  PddTableDirectory d;
  // The pair numbers must agree with the order of kRecordBytes, or a table's placement would have
  // been checked with another record's size.
  d.frames = TableAt<FrameSlotRecord>(bytes, 2);
  d.frameMessages = TableAt<Frame2MessageRecord>(bytes, 3);
  d.messages = TableAt<MessageRecord>(bytes, 4);
  d.messageElements = TableAt<Message2ElementRecord>(bytes, 5);
  d.sources = TableAt<SourceRecord>(bytes, 6);
  d.rates = TableAt<RateRecord>(bytes, 7);
  d.pieces = TableAt<ParameterElementRecord>(bytes, 8);
  d.groups = TableAt<GroupRecord>(bytes, 9);
  d.binaries = TableAt<SizedParameterRecord>(bytes, 10);
  d.bitfields = TableAt<SizedParameterRecord>(bytes, 11);
  d.enums = TableAt<EnumParameterRecord>(bytes, 12);
  d.floats = TableAt<FloatParameterRecord>(bytes, 13);
  d.ints = TableAt<IntegerParameterRecord>(bytes, 14);
  d.statuses = TableAt<StatusParameterRecord>(bytes, 15);
  d.texts = TableAt<SizedParameterRecord>(bytes, 16);
  d.uints = TableAt<IntegerParameterRecord>(bytes, 17);
  return d;
}

}  // namespace cvx
