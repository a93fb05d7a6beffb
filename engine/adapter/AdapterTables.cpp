/*
 * Keeps the latest report of every adapter in tables indexed by the last octet of its address.
 * StoreStatusDatagram copies a datagram into the sender's entry, passes its stream fields on to
 * the stream table and renews the liveness count, which AgeLiveness lowers again tick by tick.
 * Readers get copies through the snapshot methods. Status and stream records are guarded by one
 * lock per entry, while addresses, liveness and counters are atomics read without it; clearing a
 * whole table takes every lock at once.
 */
#include "engine/adapter/AdapterTables.h"

#include "engine/FormatText.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "engine/IrigTime.h"
#include "platform/ByteRecord.h"

namespace cvx {

AdapterLinkTables AdapterLink;

namespace {

// Wider than IsAdapterId: id 0 passes and reads an entry that no datagram fills. Id 255 fails.
bool InTable(int id) { return id >= 0 && id < kAdapterTableSize; }

// Which stream one datagram reports: from software level 10 the adapter names it, levels 4 to 9 report
// the stream they record, and older software reports none.
std::optional<RecordingStream> ReportedRecordingStream(const AdapterStatusRecord& status) {
  if (status.SoftwareLevel >= 10) {
    // A stream number of 3 or more is dropped here, before it could index past the stream table.
    if (status.ReportedStream >= static_cast<std::uint32_t>(kRecordingStreamCount)) return std::nullopt;
    return static_cast<RecordingStream>(status.ReportedStream);
  }
  if (status.SoftwareLevel < 4) return std::nullopt;
  const std::uint8_t flags = status.LinkStreamFlags;
  // If several bits are set, the first match in this order receives the datagram's figures.
  if (flags & (kLinkAscbRawRecording | kLinkAscbDecodedRecording)) return RecordingStream::Ascb;
  if (flags & kLinkA429Recording) return RecordingStream::A429;
  if (flags & kLinkA717Recording) return RecordingStream::A717;
  return std::nullopt;
}

// The record's name, its continuation and its extension joined; cut to what the stream's name field holds.
void SetStreamFileName(RecordingStreamInfo& info, const AdapterStatusRecord& status) {
  // Can exceed the 64-byte field: 32 + 36 + 1 + 4 makes 73 characters at most.
  std::string name(FixedText(status.FileName));
  name += FixedText(status.FileNameContinuation);
  const std::string_view extension = FixedText(status.FileExtension);
  if (!extension.empty()) {
    name += '.';
    name += extension;
  }
  SetFixedText(info.FileName, name);
}

}  // namespace

bool AdapterLinkTables::StoreStatusDatagram(std::uint32_t senderHostOrder, std::span<const std::uint8_t> bytes) {
  const int id = static_cast<int>(senderHostOrder & 0xFF);
  if (!IsAdapterId(id) || bytes.empty()) {
    ++IgnoredStatusDatagrams;
    return false;
  }
  // Bytes beyond the record's size are ignored.
  const std::size_t length = std::min(bytes.size(), sizeof(AdapterStatusRecord));
  {
    std::lock_guard lock(EntryLocks[id]);
    auto* entry = reinterpret_cast<std::uint8_t*>(&AdapterStatusTable[id]);
    std::memcpy(entry, bytes.data(), length);
    // Clears what an earlier, longer datagram left: after 1,000 bytes, the remaining 796 become
    // zero.
    std::memset(entry + length, 0, sizeof(AdapterStatusRecord) - length);
    UpdateRecordingStream(id);
  }
  if (length < sizeof(AdapterStatusRecord)) ++ShortStatusDatagrams;
  AdapterAddressTable[id] = senderHostOrder;
  // Set after the record and the address, so a reader that sees the adapter turn live finds both
  // in place.
  AdapterLivenessTable[id] = kLivenessOnStatus;
  ++StatusPacketCounter;
  return true;
}

// The caller must hold the entry's lock; taking it again here would deadlock, as std::mutex is not
// recursive.
void AdapterLinkTables::UpdateRecordingStream(int id) {
  const AdapterStatusRecord& status = AdapterStatusTable[id];
  const std::optional<RecordingStream> stream = ReportedRecordingStream(status);
  // Nothing reported leaves the streams' last figures in place.
  if (!stream) return;
  RecordingStreamInfo& info = RecordingStreamTables[StreamIndex(static_cast<int>(*stream), id)];
  info.FileSize = status.RecordingFileSize;
  info.BufferSize = status.StreamBufferSize;
  info.BufferOverflowCount = status.StreamBufferOverflows;
  info.BufferOccupancy = status.StreamBufferOccupancy;
  info.MaxBufferOccupancy = status.StreamMaxBufferOccupancy;
  SetStreamFileName(info, status);
}

void AdapterLinkTables::AgeLiveness() {
  for (int id = kFirstAdapterId; id <= kLastAdapterId; ++id) {
    // A fresh value stored by the receiver between the load and the exchange makes the exchange fail and
    // is lowered from itself, never replaced by the older value's decrement.
    std::uint32_t counter = AdapterLivenessTable[id].load();
    // A failed exchange reloads counter, so the loop retries with the current value, and stopping
    // at zero keeps it from wrapping. From 20, an adapter that falls silent is gone after 20
    // ticks.
    while (counter != 0 && !AdapterLivenessTable[id].compare_exchange_weak(counter, counter - 1)) {
    }
  }
}

void AdapterLinkTables::UpdateSelectedAdapterIrigTime() {
  const int id = SelectedAdapterId.load();
  // The selected id is an 8-bit value, so 255 is possible and has no entry.
  if (!InTable(id)) {
    SelectedAdapterIrigTime = 0;
    return;
  }
  // Keeps the four time words from one datagram; words from two would make a time that never was.
  std::lock_guard lock(EntryLocks[id]);
  const AdapterStatusRecord& status = AdapterStatusTable[id];
  SelectedAdapterIrigTime = PackIrigWords(status.IrigWord0, status.IrigWord1, status.IrigWord2, status.IrigWord3);
}

// The returned array owns the locks, so the caller must keep it in a named variable for as long as
// the tables have to stay still.
std::array<std::unique_lock<std::mutex>, kAdapterTableSize> AdapterLinkTables::LockEveryEntry() const {
  std::array<std::unique_lock<std::mutex>, kAdapterTableSize> locks;
  for (std::size_t id = 0; id < locks.size(); ++id) locks[id] = std::unique_lock(EntryLocks[id]);
  return locks;
}

void AdapterLinkTables::ClearAdapterTables() {
  // Liveness goes first, so adapters read as gone before their records are wiped.
  for (int id = 0; id < kAdapterTableSize; ++id) {
    AdapterLivenessTable[id] = 0;
    AdapterAddressTable[id] = 0;
  }
  const auto locks = LockEveryEntry();
  AdapterStatusTable.Zero();
}

void AdapterLinkTables::Reset() {
  // Takes and releases every entry lock itself, so it must run before the block below takes them
  // again.
  ClearAdapterTables();
  {
    const auto locks = LockEveryEntry();
    RecordingStreamTables.Zero();
  }
  StatusPacketCounter = 0;
  ShortStatusDatagrams = 0;
  IgnoredStatusDatagrams = 0;
  SelectedAdapterIrigTime = 0;
  SelectedAdapterAscbKind = 0;
  SelectedAdapterId = 1;
}

AdapterStatusRecord AdapterLinkTables::StatusSnapshot(int id) const {
  if (!InTable(id)) return AdapterStatusRecord{};
  std::lock_guard lock(EntryLocks[id]);
  // The copy is made before the guard releases the lock.
  return AdapterStatusTable[id];
}

RecordingStreamInfo AdapterLinkTables::StreamSnapshot(RecordingStream stream, int id) const {
  const int table = static_cast<int>(stream);
  // The stream is checked as well, since a cast can give the enum a value outside its names.
  if (!InTable(id) || table < 0 || table >= kRecordingStreamCount) return RecordingStreamInfo{};
  std::lock_guard lock(EntryLocks[id]);
  return RecordingStreamTables[StreamIndex(table, id)];
}

std::uint32_t AdapterLinkTables::Address(int id) const { return InTable(id) ? AdapterAddressTable[id].load() : 0; }

std::uint32_t AdapterLinkTables::Liveness(int id) const { return InTable(id) ? AdapterLivenessTable[id].load() : 0; }

// Each id is read on its own, so the list is not a picture of one instant.
std::vector<int> AdapterLinkTables::LiveIds() const {
  std::vector<int> ids;
  for (int id = kFirstAdapterId; id <= kLastAdapterId; ++id) {
    if (IsLive(id)) ids.push_back(id);
  }
  return ids;
}

// Padded to three digits: 7 gives "KestrelID: 007".
std::string KestrelIdText(int id) { return FormatText("KestrelID: %3.3d", id); }

int BoardTemperatureCelsius(std::uint32_t word) {
  // Inverting and adding one gives the magnitude in quarter degrees, and the shift cuts it to
  // whole ones: 0x7B00 holds 0x3D8, which becomes 40 quarters and -10. On the other path 0x0C80 is
  // 3,200 / 128 = 25. Both cut towards zero.
  if (word & 0x4000) return -static_cast<int>((((~(word >> 5)) & 0x3FF) + 1) >> 2);
  return static_cast<int>(word / 128);
}

}  // namespace cvx
