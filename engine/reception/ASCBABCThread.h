// The live ASCB-A/B/C reader: takes the adapter's frames of bus 0 (left side) and bus 1 (right side) from
// their two UDP ports into the frame rings and message index of each bus and, while a recording runs,
// hands each frame to the recording's writer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

#include "engine/abc/AbcFormat.h"
#include "engine/reception/ASCBDReader.h"
#include "engine/recording/Recording.h"
#include "platform/WorkerThread.h"

namespace cvx {

inline constexpr std::uint16_t kAbcBus0Port = 51028;
inline constexpr std::uint16_t kAbcBus1Port = 51029;
// The most of a datagram taken; a frame is its first 2,048 bytes, and a larger datagram is dropped whole.
inline constexpr std::size_t kAbcDatagramCapacity = 3000;

// What the reader counts. One writer, the reader (RecordedFrames: the recording's writer); read by tests,
// the run log at the end and the display.
struct AbcLiveState {
  std::atomic<std::uint32_t> FramesTaken[kAbcBuses]{};
  // Datagrams from another host than the selected adapter, or taken while no adapter address is set.
  std::atomic<std::uint32_t> OtherSenderDatagrams{0};
  // Shorter than a frame: dropped.
  std::atomic<std::uint32_t> ShortDatagrams{0};
  // Frame records that reached a recording's file.
  std::atomic<std::uint32_t>& RecordedFrames = RecordingCounts.Abc;

  void Reset();
};

extern AbcLiveState AbcLive;

class ASCBABCThread final : public WorkerThread {
 public:
  // Port 0 takes any free port (BoundPort tells which). Stops the recorder's recording (a reader starts
  // with none); Start runs the loop.
  explicit ASCBABCThread(std::uint16_t bus0Port = kAbcBus0Port, std::uint16_t bus1Port = kAbcBus1Port,
                         AscbdRecorder& recorder = AscbdRecording);
  ~ASCBABCThread() override;

  // The port the bus's socket is bound to; 0 until then and when its bind failed.
  std::uint16_t BoundPort(int bus) const { return boundPorts_[bus == 0 ? 0 : 1].load(); }

  // One datagram of the bus from the sender (host byte order), as the loop takes it; only the reader's
  // own thread calls it while the loop runs.
  void TakeDatagram(int bus, std::span<const std::uint8_t> datagram, std::uint32_t senderHostOrder);

 protected:
  void Execute() override;

 private:
  void RecordFrame(int bus, AbcFrame frame);

  std::uint16_t ports_[kAbcBuses];
  AscbdRecorder& recorder_;
  std::atomic<std::uint16_t> boundPorts_[kAbcBuses]{};
  std::unique_ptr<std::uint8_t[]> datagram_;
};

}  // namespace cvx
