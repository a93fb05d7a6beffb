// The adapter tables: each adapter's latest status record, address, liveness and recording streams, as
// the status receiver keeps them and the rest of the system reads them, indexed by adapter id.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "engine/ZeroedTable.h"

namespace cvx {

#pragma pack(push, 1)
// The payload of an adapter's status datagram, stored as it came. Bytes not named here are not read.
struct AdapterStatusRecord {
  std::uint32_t SoftwareLevel;
  std::uint8_t LinkStreamFlags;
  std::uint8_t RecordingFlags;
  std::uint8_t BusMediaFlags;
  std::uint8_t ModeFlags;
  std::uint32_t FrameCount;
  std::uint32_t IrigWord0;
  std::uint32_t IrigWord1;
  std::uint32_t IrigWord2;
  std::uint32_t IrigWord3;
  std::uint32_t Cpu0Load;
  std::uint32_t BoardTemperature;
  std::uint32_t Bus0Packets;
  std::uint32_t Bus0CrcErrors;
  std::uint32_t Bus0RuntErrors;
  std::uint8_t Unread48[4];
  std::uint32_t Bus1Packets;
  std::uint32_t Bus1CrcErrors;
  std::uint32_t Bus1RuntErrors;
  std::uint8_t Unread64[4];
  std::uint32_t DiscreteInputs;
  std::uint8_t Unread72[4];
  std::uint16_t AnalogInputCounts[4];
  std::uint8_t ActiveTimingNics[4];
  std::uint8_t Unread88[4];
  std::uint32_t Bus0NicIdMask;
  std::uint32_t Bus1NicIdMask;
  std::uint8_t Unread100[44];
  char NicRegistryInfo3[32];
  char NicRegistryInfo1[32];
  char NicRegistryInfo2[32];
  std::uint8_t Unread240[48];
  char EscapeRegistryInfo3[32];
  char EscapeRegistryInfo1[32];
  char EscapeRegistryInfo2[32];
  std::uint8_t Unread384[36];
  std::uint32_t FpgaConfigurationVersion;
  char Cpu0SoftwareVersion1[16];
  char Cpu0SoftwareVersion2[16];
  char Cpu1SoftwareVersion1[16];
  char Cpu1SoftwareVersion2[16];
  std::uint8_t Unread488[148];
  std::uint32_t RecordingFileSize;
  std::uint32_t MediaRemainingMb;
  std::uint32_t MediaSizeMb;
  char FileName[32];
  char FileExtension[4];
  std::uint32_t MediaFormatLevel;
  std::uint8_t CapabilityBits;
  std::uint8_t Unread689[3];
  char FileNameContinuation[36];
  std::uint32_t StreamBufferSize;
  std::uint32_t StreamBufferOverflows;
  std::uint32_t StreamBufferOccupancy;
  std::uint32_t StreamMaxBufferOccupancy;
  std::uint8_t Unread744[4];
  std::uint32_t ReportedStream;
  std::uint32_t DecodeFrameExceedCount;
  std::uint32_t EncodeFrameExceedCount;
  std::uint32_t DecodeEngineLoad;
  std::uint32_t EncodeEngineLoad;
  std::uint8_t TransmitFlags;
  std::uint8_t Unread769[1027];
};
#pragma pack(pop)

static_assert(sizeof(AdapterStatusRecord) == 1796);
static_assert(offsetof(AdapterStatusRecord, SoftwareLevel) == 0);
static_assert(offsetof(AdapterStatusRecord, LinkStreamFlags) == 4);
static_assert(offsetof(AdapterStatusRecord, RecordingFlags) == 5);
static_assert(offsetof(AdapterStatusRecord, BusMediaFlags) == 6);
static_assert(offsetof(AdapterStatusRecord, ModeFlags) == 7);
static_assert(offsetof(AdapterStatusRecord, FrameCount) == 8);
static_assert(offsetof(AdapterStatusRecord, IrigWord0) == 12);
static_assert(offsetof(AdapterStatusRecord, IrigWord1) == 16);
static_assert(offsetof(AdapterStatusRecord, IrigWord2) == 20);
static_assert(offsetof(AdapterStatusRecord, IrigWord3) == 24);
static_assert(offsetof(AdapterStatusRecord, Cpu0Load) == 28);
static_assert(offsetof(AdapterStatusRecord, BoardTemperature) == 32);
static_assert(offsetof(AdapterStatusRecord, Bus0Packets) == 36);
static_assert(offsetof(AdapterStatusRecord, Bus0CrcErrors) == 40);
static_assert(offsetof(AdapterStatusRecord, Bus0RuntErrors) == 44);
static_assert(offsetof(AdapterStatusRecord, Bus1Packets) == 52);
static_assert(offsetof(AdapterStatusRecord, Bus1CrcErrors) == 56);
static_assert(offsetof(AdapterStatusRecord, Bus1RuntErrors) == 60);
static_assert(offsetof(AdapterStatusRecord, DiscreteInputs) == 68);
static_assert(offsetof(AdapterStatusRecord, AnalogInputCounts) == 76);
static_assert(offsetof(AdapterStatusRecord, ActiveTimingNics) == 84);
static_assert(offsetof(AdapterStatusRecord, Bus0NicIdMask) == 92);
static_assert(offsetof(AdapterStatusRecord, Bus1NicIdMask) == 96);
static_assert(offsetof(AdapterStatusRecord, NicRegistryInfo3) == 144);
static_assert(offsetof(AdapterStatusRecord, NicRegistryInfo1) == 176);
static_assert(offsetof(AdapterStatusRecord, NicRegistryInfo2) == 208);
static_assert(offsetof(AdapterStatusRecord, EscapeRegistryInfo3) == 288);
static_assert(offsetof(AdapterStatusRecord, EscapeRegistryInfo1) == 320);
static_assert(offsetof(AdapterStatusRecord, EscapeRegistryInfo2) == 352);
static_assert(offsetof(AdapterStatusRecord, FpgaConfigurationVersion) == 420);
static_assert(offsetof(AdapterStatusRecord, Cpu0SoftwareVersion1) == 424);
static_assert(offsetof(AdapterStatusRecord, Cpu0SoftwareVersion2) == 440);
static_assert(offsetof(AdapterStatusRecord, Cpu1SoftwareVersion1) == 456);
static_assert(offsetof(AdapterStatusRecord, Cpu1SoftwareVersion2) == 472);
static_assert(offsetof(AdapterStatusRecord, RecordingFileSize) == 636);
static_assert(offsetof(AdapterStatusRecord, MediaRemainingMb) == 640);
static_assert(offsetof(AdapterStatusRecord, MediaSizeMb) == 644);
static_assert(offsetof(AdapterStatusRecord, FileName) == 648);
static_assert(offsetof(AdapterStatusRecord, FileExtension) == 680);
static_assert(offsetof(AdapterStatusRecord, MediaFormatLevel) == 684);
static_assert(offsetof(AdapterStatusRecord, CapabilityBits) == 688);
static_assert(offsetof(AdapterStatusRecord, FileNameContinuation) == 692);
static_assert(offsetof(AdapterStatusRecord, StreamBufferSize) == 728);
static_assert(offsetof(AdapterStatusRecord, StreamBufferOverflows) == 732);
static_assert(offsetof(AdapterStatusRecord, StreamBufferOccupancy) == 736);
static_assert(offsetof(AdapterStatusRecord, StreamMaxBufferOccupancy) == 740);
static_assert(offsetof(AdapterStatusRecord, ReportedStream) == 748);
static_assert(offsetof(AdapterStatusRecord, DecodeFrameExceedCount) == 752);
static_assert(offsetof(AdapterStatusRecord, EncodeFrameExceedCount) == 756);
static_assert(offsetof(AdapterStatusRecord, DecodeEngineLoad) == 760);
static_assert(offsetof(AdapterStatusRecord, EncodeEngineLoad) == 764);
static_assert(offsetof(AdapterStatusRecord, TransmitFlags) == 768);

// LinkStreamFlags: the streams the adapter records.
inline constexpr std::uint8_t kLinkA717Recording = 0x08;
inline constexpr std::uint8_t kLinkAscbRawRecording = 0x10;
inline constexpr std::uint8_t kLinkAscbDecodedRecording = 0x20;
inline constexpr std::uint8_t kLinkA429Recording = 0x40;

// Ids are the last octet of the adapter's address; 0 and 255 are never adapters.
inline constexpr int kAdapterTableSize = 255;
inline constexpr int kFirstAdapterId = 1;
inline constexpr int kLastAdapterId = 254;
inline constexpr bool IsAdapterId(int id) { return id >= kFirstAdapterId && id <= kLastAdapterId; }

// Set on every status datagram; one tick of the liveness timer takes one off.
inline constexpr std::uint32_t kLivenessOnStatus = 20;

enum class RecordingStream : std::uint8_t { Ascb = 0, A429 = 1, A717 = 2 };
inline constexpr int kRecordingStreamCount = 3;

struct RecordingStreamInfo {
  char FileName[64];
  std::uint32_t FileSize;
  std::uint32_t BufferSize;
  std::uint32_t BufferOverflowCount;
  std::uint32_t BufferOccupancy;
  std::uint32_t MaxBufferOccupancy;
};

// "KestrelID: %3.3d", an adapter's line in the adapter lists.
std::string KestrelIdText(int id);

class AdapterLinkTables {
 public:
  // Takes one status datagram from the sender (host byte order). A datagram shorter than the record
  // fills the sender's entry with its bytes and zeros beyond; one from an address ending in .0 or .255
  // is ignored. Returns whether the tables took it.
  bool StoreStatusDatagram(std::uint32_t senderHostOrder, std::span<const std::uint8_t> bytes);
  // One tick of the liveness timer: every live adapter's counter loses one.
  void AgeLiveness();
  // Recomputes SelectedAdapterIrigTime from the entry of SelectedAdapterId.
  void UpdateSelectedAdapterIrigTime();

  // The receiver's start: status, address and liveness back to zero (stream tables and counters stay).
  void ClearAdapterTables();
  // Everything as at program start.
  void Reset();

  // Consistent copies of one entry; an id outside the tables gives a zero record.
  AdapterStatusRecord StatusSnapshot(int id) const;
  RecordingStreamInfo StreamSnapshot(RecordingStream stream, int id) const;
  // The adapter's address in host byte order (a.b.c.d reads a << 24 | b << 16 | c << 8 | d), 0 when unknown.
  std::uint32_t Address(int id) const;
  std::uint32_t Liveness(int id) const;
  bool IsLive(int id) const { return Liveness(id) != 0; }
  // The ids of the connected adapters, lowest first: what every adapter list shows.
  std::vector<int> LiveIds() const;

  // Datagrams taken since program start.
  std::atomic<std::uint32_t> StatusPacketCounter{0};
  // Datagrams shorter than the record (taken, zero-filled) and datagrams ignored for their sender.
  std::atomic<std::uint32_t> ShortStatusDatagrams{0};
  std::atomic<std::uint32_t> IgnoredStatusDatagrams{0};
  std::atomic<std::uint64_t> SelectedAdapterIrigTime{0};
  // 0 no adapter or not connected, 1 ASCB-D, eASCB or eASCB-MAX, 2 ASCB-A/B/C; set by the status refresh.
  std::atomic<std::int32_t> SelectedAdapterAscbKind{0};
  // Chosen by the receive set-up and the adapter window.
  std::atomic<std::uint8_t> SelectedAdapterId{1};

 private:
  void UpdateRecordingStream(int id);
  static std::size_t StreamIndex(int stream, int id) {
    return static_cast<std::size_t>(stream * kAdapterTableSize + id);
  }
  // Every entry's lock held at once, taken in id order as no one else takes two.
  std::array<std::unique_lock<std::mutex>, kAdapterTableSize> LockEveryEntry() const;

  // Each entry's status record and stream records are written and copied under that entry's lock, so
  // a reader never sees half of one datagram and half of the next.
  mutable std::array<std::mutex, kAdapterTableSize> EntryLocks;
  // Zero pages: an entry takes memory once its adapter reports, and a clear gives the pages back rather
  // than writing every entry's zeros.
  ZeroedArray<AdapterStatusRecord> AdapterStatusTable{kAdapterTableSize};
  // By stream, then by id.
  ZeroedArray<RecordingStreamInfo> RecordingStreamTables{kRecordingStreamCount * kAdapterTableSize};
  std::atomic<std::uint32_t> AdapterAddressTable[kAdapterTableSize] = {};
  // Set by the receiver and lowered by the liveness timer; both change it by compare-and-swap or store.
  std::atomic<std::uint32_t> AdapterLivenessTable[kAdapterTableSize] = {};
};

extern AdapterLinkTables AdapterLink;

// The board temperature word in whole degrees Celsius: bits 14..5 are a 10-bit two's complement count of
// quarter degrees when bit 0x4000 is set, otherwise the word counts 1/128 degree.
int BoardTemperatureCelsius(std::uint32_t word);

}  // namespace cvx
