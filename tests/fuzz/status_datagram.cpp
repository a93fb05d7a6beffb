// Fuzz target: one adapter status datagram into the adapter tables, as the status receiver takes it, then
// every reading of that adapter's entry the windows and the formatter make. Input: u32 sender address
// (host byte order), then the datagram.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "engine/IrigTime.h"
#include "engine/adapter/AdapterTables.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using namespace cvx;
using fuzz::Require;

// The entry holds the datagram's bytes and zeros beyond them, however long the datagram was.
void CheckStoredRecord(int id, std::span<const std::uint8_t> datagram) {
  const AdapterStatusRecord status = AdapterLink.StatusSnapshot(id);
  const auto* stored = reinterpret_cast<const std::uint8_t*>(&status);
  const std::size_t kept = std::min(datagram.size(), sizeof status);
  Require(std::memcmp(stored, datagram.data(), kept) == 0, "the entry holds the datagram's bytes");
  for (std::size_t i = kept; i < sizeof status; ++i) Require(stored[i] == 0, "the entry is zero past the datagram");
  IrigTimeFields irig{};
  DecodeIrigBcdTime(status.IrigWord0, status.IrigWord1, status.IrigWord2, status.IrigWord3, irig);
  BoardTemperatureCelsius(status.BoardTemperature);
}

void ReadStreams(int id) {
  for (int stream = 0; stream < kRecordingStreamCount; ++stream) {
    const RecordingStreamInfo info = AdapterLink.StreamSnapshot(static_cast<RecordingStream>(stream), id);
    Require(std::memchr(info.FileName, '\0', sizeof info.FileName) != nullptr, "a stream's file name ends in its field");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputCursor input({data, size});
  const std::uint32_t sender = input.TakeWord();
  const std::span<const std::uint8_t> datagram = input.Rest();
  const int id = static_cast<int>(sender & 0xFF);
  const bool taken = AdapterLink.StoreStatusDatagram(sender, datagram);
  Require(taken == (IsAdapterId(id) && !datagram.empty()), "a datagram is taken exactly when its sender is an adapter");
  if (!taken) return 0;
  CheckStoredRecord(id, datagram);
  ReadStreams(id);
  AdapterLink.SelectedAdapterId = static_cast<std::uint8_t>(id);
  AdapterLink.UpdateSelectedAdapterIrigTime();
  AdapterLink.AgeLiveness();
  return 0;
}
