// ESCAPE registry files (".le_reg"): the record layouts, the registry image, its loader and the one
// validation every image passes before any table of it is used, whether it came from a file or a recording.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

namespace cvx {

inline constexpr std::uint32_t kRegistryEndianMarker = 0xFFFE0100u;
inline constexpr std::uint32_t kRegistryTableTerminator = 0x21412654u;
inline constexpr std::size_t kRegistryImageBytes = 0x500000;
inline constexpr std::uint32_t kRegistryHeaderBytes = 172;
inline constexpr std::uint32_t kRegistryTableDefinitions = 18;
inline constexpr std::uint32_t kRegistryFrameSlots = 80;
// Frame2Message offsets address the decoder's frame record of this size.
inline constexpr std::uint32_t kPddFrameRecordBytes = 0xC000;
// The decoder keeps one buffer-set toggle per Rate row.
inline constexpr std::uint32_t kPddBufferSets = 6;
// Bounds on the block buffers a registry may ask for: a block's Binary parameter must fit the formatter's
// 65,536-byte value buffer, and all blocks together (twice, for the two buffers) must fit in memory.
inline constexpr std::uint32_t kMaxPddGroupBytes = 0x10000;
inline constexpr std::uint64_t kMaxPddTotalGroupBytes = 0x4000000;

// ReadRegistryFile results below 0.
inline constexpr std::int32_t kReadRegistryRefused = -1;  // cannot be opened, wrong marker, or N >= 0x500000
inline constexpr std::int32_t kReadRegistryShort = -2;    // fewer than N bytes in the file

// CheckRegistryImage and InitializePdd results below 0. The first three are the codes the registry load
// has messages for; the others say which table check refused the image.
inline constexpr std::int32_t kRegistryBadMarker = -1;
inline constexpr std::int32_t kRegistryTooBig = -2;          // byte length above 0x500000
inline constexpr std::int32_t kRegistryNoTerminator = -3;    // no terminator at byte length - 4
inline constexpr std::int32_t kRegistryBadTable = -4;        // a table outside the registry, or not 80 frame slots
inline constexpr std::int32_t kRegistryIndexOutside = -5;    // an index past the table it names
// a piece outside its group or the frame record, or a slot with more pieces than the record has bytes
inline constexpr std::int32_t kRegistryPieceOutside = -6;
inline constexpr std::int32_t kRegistryBadGroup = -7;        // size below 8, not a multiple of 4, or too large
inline constexpr std::int32_t kRegistryBadRate = -8;         // a Harmonic of 0, or more Rate rows than toggles
inline constexpr std::int32_t kRegistryBadParameter = -9;    // a parameter's field outside its group

#pragma pack(push, 1)
struct RegistryHeader {
  std::uint32_t EndianMarker;
  std::uint32_t ByteLength;  // up to and including the last terminator; the file adds a CRC word
  std::uint32_t FormatWord;  // 3
  std::uint32_t TableDefinitionOffset;
  std::uint32_t LastRegGenId;
  std::uint32_t LayoutWord;  // 0x01010000
  std::uint32_t Reserved24;
  std::uint32_t ASCBVersion;  // a.b.c.d, one byte each, a in the high byte
  std::uint32_t DataVersion;
  std::uint32_t ToolDataVersion;
  std::uint32_t Reserved40;
  char Identifier[32];
  char Project[32];
  char Name[32];
  char Maker[4];
  std::uint8_t Reserved144[12];
  char Generator[12];
  std::uint32_t Reserved168;
};

struct TableDefinitionRecord {
  std::uint32_t Offset;
  std::uint32_t Count;
};

// One per frame slot: the receive list, then the transmit list, of Frame2Message records.
struct FrameSlotRecord {
  std::uint32_t ReceiveCount;
  std::uint32_t ReceiveFirst;
  std::uint32_t TransmitCount;
  std::uint32_t TransmitFirst;
};

struct Frame2MessageRecord {
  std::uint32_t FrameOffset;  // of the message inside the frame record (or the transmit buffer)
  std::uint32_t MessageIndex;
};

struct MessageRecord {
  std::uint32_t SourceIndex;
  std::uint32_t ElementCount;
  std::uint32_t FirstElement;
};

struct Message2ElementRecord {
  std::uint32_t Position;  // of the element inside the message
  std::uint32_t PieceIndex;
  std::uint32_t Unused;
};

struct SourceRecord {
  std::uint32_t SourceKey;       // channel << 24 | function application id
  std::uint32_t ApplicationKey;  // function id << 16 | instance
  std::uint32_t Reserved;
};

struct RateRecord {
  std::uint32_t Index;
  std::uint32_t PeriodMicroseconds;
  std::uint32_t Harmonic;  // refresh period in frames
};

// A Parameter Element: one piece of a group carried by one message.
struct ParameterElementRecord {
  std::uint32_t GroupOffset;
  std::uint32_t Length;
  std::uint32_t GroupIndex;
};

struct GroupRecord {
  std::uint32_t GroupKey;
  std::uint32_t ApplicationKey;
  std::uint32_t Size;  // the last 8 bytes are the sequence word and the check word
  std::uint32_t CheckType;
  std::uint32_t RateRow;
  std::uint32_t StatusIndex;
};

// Binary, Bitfield and Text parameters. Size counts bytes, or 16-bit characters for Text.
struct SizedParameterRecord {
  std::uint32_t ParameterKey;  // channel << 24 | function parameter id
  std::uint32_t ApplicationKey;
  std::uint32_t ByteOffset;
  std::uint32_t Size;
  std::uint32_t StatusIndex;
  std::uint32_t GroupIndex;
};

struct EnumParameterRecord {
  std::uint32_t ParameterKey;
  std::uint32_t ApplicationKey;
  std::uint32_t ByteOffset;
  std::uint32_t Mask;
  std::uint32_t Shift;
  std::uint32_t StatusIndex;
  std::uint32_t GroupIndex;
};

struct FloatParameterRecord {
  std::uint32_t ParameterKey;
  std::uint32_t ApplicationKey;
  std::uint32_t ByteOffset;
  std::uint32_t Mask;
  std::uint32_t Shift;
  float Offset;
  float ScaleFactor;
  std::uint32_t StatusIndex;
  std::uint32_t GroupIndex;
};

// Integer and Unsigned parameters.
struct IntegerParameterRecord {
  std::uint32_t ParameterKey;
  std::uint32_t ApplicationKey;
  std::uint32_t ByteOffset;
  std::uint32_t Mask;
  std::uint32_t Shift;
  std::int32_t Offset;
  std::uint32_t StatusIndex;
  std::uint32_t GroupIndex;
};

// Record 0 is all zero and stands for "no status parameter".
struct StatusParameterRecord {
  std::uint32_t ParameterKey;
  std::uint32_t ApplicationKey;
  std::uint32_t ByteOffset;
  std::uint32_t Mask;  // 3 << Shift
  std::uint32_t Shift;
  std::uint32_t Kind;  // kStatusKind*
  std::uint32_t Reserved;
  std::uint32_t GroupIndex;
};
#pragma pack(pop)

static_assert(sizeof(RegistryHeader) == kRegistryHeaderBytes);
static_assert(offsetof(RegistryHeader, TableDefinitionOffset) == 12);
static_assert(offsetof(RegistryHeader, ASCBVersion) == 28);
static_assert(offsetof(RegistryHeader, Identifier) == 44);
static_assert(offsetof(RegistryHeader, Project) == 76);
static_assert(offsetof(RegistryHeader, Name) == 108);
static_assert(offsetof(RegistryHeader, Maker) == 140);
static_assert(offsetof(RegistryHeader, Generator) == 156);
static_assert(sizeof(TableDefinitionRecord) == 8);
static_assert(sizeof(FrameSlotRecord) == 16);
static_assert(sizeof(Frame2MessageRecord) == 8);
static_assert(sizeof(MessageRecord) == 12);
static_assert(sizeof(Message2ElementRecord) == 12);
static_assert(sizeof(SourceRecord) == 12);
static_assert(sizeof(RateRecord) == 12);
static_assert(offsetof(RateRecord, Harmonic) == 8);
static_assert(sizeof(ParameterElementRecord) == 12);
static_assert(sizeof(GroupRecord) == 24);
static_assert(offsetof(GroupRecord, Size) == 8);
static_assert(offsetof(GroupRecord, RateRow) == 16);
static_assert(sizeof(SizedParameterRecord) == 24);
static_assert(offsetof(SizedParameterRecord, GroupIndex) == 20);
static_assert(sizeof(EnumParameterRecord) == 28);
static_assert(sizeof(FloatParameterRecord) == 36);
static_assert(offsetof(FloatParameterRecord, Offset) == 20);
static_assert(offsetof(FloatParameterRecord, ScaleFactor) == 24);
static_assert(sizeof(IntegerParameterRecord) == 32);
static_assert(offsetof(IntegerParameterRecord, Offset) == 20);
static_assert(sizeof(StatusParameterRecord) == 32);
static_assert(offsetof(StatusParameterRecord, Kind) == 20);

inline constexpr std::uint32_t kCheckTypeNone = 0;
inline constexpr std::uint32_t kCheckTypeTwoSum = 1;
inline constexpr std::uint32_t kCheckTypeCrc = 2;

inline constexpr std::uint32_t kStatusKindOther = 0;
inline constexpr std::uint32_t kStatusKindFlag = 1;
inline constexpr std::uint32_t kStatusKindNumeric = 2;
inline constexpr std::uint32_t kStatusKindDiscrete = 3;

// A registry image: the first byte length bytes of a registry file, zero behind them.
struct EscapeRegistryImage {
  alignas(8) std::uint8_t bytes[kRegistryImageBytes];
};

// One table of an image: its records in place and their count. Records are copied out, so an image at
// any alignment is read without aliasing its bytes; callers index within the count.
template <typename Record>
struct RegistryTable {
  const std::uint8_t* records = nullptr;
  std::uint32_t count = 0;

  Record operator[](std::uint32_t index) const {
    assert(index < count);
    Record record;
    std::memcpy(&record, records + std::size_t{index} * sizeof(Record), sizeof(Record));
    return record;
  }
};

// The tables of Table Definition pairs 2 to 17, in file order.
struct PddTableDirectory {
  RegistryTable<FrameSlotRecord> frames;  // the schedule
  RegistryTable<Frame2MessageRecord> frameMessages;
  RegistryTable<MessageRecord> messages;
  RegistryTable<Message2ElementRecord> messageElements;
  RegistryTable<SourceRecord> sources;
  RegistryTable<RateRecord> rates;
  RegistryTable<ParameterElementRecord> pieces;
  RegistryTable<GroupRecord> groups;
  RegistryTable<SizedParameterRecord> binaries;
  RegistryTable<SizedParameterRecord> bitfields;
  RegistryTable<EnumParameterRecord> enums;
  RegistryTable<FloatParameterRecord> floats;
  RegistryTable<IntegerParameterRecord> ints;
  RegistryTable<StatusParameterRecord> statuses;
  RegistryTable<SizedParameterRecord> texts;
  RegistryTable<IntegerParameterRecord> uints;
};

// What one read of a registry file found: its bytes from the start, as many as fill the image (which is
// zero behind them), whether the file held more than that, and whether the read failed.
struct RegistryFileBytes {
  std::size_t count = 0;
  bool longerThanImage = false;
  bool failed = false;
};
// The one read of a registry file, for reception and transmission alike; each judges what it found.
RegistryFileBytes ReadRegistryBytes(EscapeRegistryImage& image, std::FILE* file);

// Reads a registry file for reception: the marker and a byte length N below 0x500000 are required, and
// the image keeps the first N bytes, zero behind them. Returns N / 4, kReadRegistryRefused or
// kReadRegistryShort. The image's tables are not checked here: CheckRegistryImage does that.
std::int32_t ReadRegistryFile(EscapeRegistryImage& image, const std::string& path);

// Validates a whole image, from a file or from a recording's header area: the marker, the byte length
// (at most 0x500000 and inside the bytes given), the terminator at N - 4, then every table inside the
// registry, every index inside its table, every piece inside its group and the frame record, group
// sizes, rates and parameter fields. Returns 0 or one of the kRegistry* codes.
std::int32_t CheckRegistryImage(std::span<const std::uint8_t> bytes);
inline std::int32_t CheckRegistryImage(const EscapeRegistryImage& image) {
  return CheckRegistryImage(std::span<const std::uint8_t>(image.bytes));
}

// The byte length N in an image's header (only meaningful once the image passed CheckRegistryImage).
std::uint32_t RegistryByteLength(std::span<const std::uint8_t> bytes);

// The directory of an image that passed CheckRegistryImage; its tables point into those bytes.
PddTableDirectory MakePddTableDirectory(std::span<const std::uint8_t> bytes);

// For a directory that passed CheckRegistryImage: whether every message of every slot's transmit list,
// its 8-byte header and its pieces, lies inside a transmit frame of that many bytes. The receive checks
// leave the transmit lists' offsets to the transmit side, which runs this beside them.
bool TransmitListsFit(const PddTableDirectory& tables, std::uint32_t frameBytes);

}  // namespace cvx
