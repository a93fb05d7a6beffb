// Where the live ASCB-D reader receives its datagrams: an eASCB or eASCB-MAX frame of the layout the last
// one had goes, header apart, straight into the decoder frame record of the slot, where the decoder reads
// it and the recording takes it from, so the frame is not put together on its way. Any other datagram is
// handed over whole, as it came.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "engine/ascbd/AscbdFormat.h"
#include "engine/ascbd/PddDecoder.h"

namespace cvx {

class SocketClass;

// The largest datagram taken; a larger one is dropped whole.
inline constexpr std::size_t kAscbdDatagramCapacity = 65536;

// Where a frame's parts lie in a slot: the prefix (when the layout has one) and the frame header in head,
// the NIC data in the frame record from nicOffset.
struct AscbdSlotPlacement {
  std::size_t prefix = 0;
  std::uint32_t nicOffset = 0;
  std::size_t nicBytes = 0;
  bool operator==(const AscbdSlotPlacement&) const = default;
};

struct AscbdFrameSlot {
  // As FrameFromDatagram fills it: the frame number in word 0, the NIC data placed, every other byte 0.
  alignas(64) PddFrameRecord frame;
  std::uint8_t head[kAscbdPrefixBytes + kAscbdHeaderBytes];
  AscbdSlotPlacement placement;

  AscbdFrameHeader Header() const;
  // The recording record: the header and the NIC data, without the prefix.
  RecordParts Record() const;
};

// One datagram as the ring took it.
struct AscbdReceived {
  // -1: nothing waited, or the receive failed.
  int length = -1;
  std::uint32_t sender = 0;  // host byte order
  // The slot, when it holds the frame: a whole frame of this layout from the selected adapter or any
  // other; null when the datagram lies whole in datagram instead. Valid until the next Receive.
  AscbdFrameSlot* slot = nullptr;
  AscbdLayout layout = AscbdLayout::Untagged;
  std::span<const std::uint8_t> datagram;
};

class AscbdFrameRing {
 public:
  AscbdFrameRing();

  // One datagram from the socket, as ReceiveFromAny would take it (at most kAscbdDatagramCapacity bytes).
  AscbdReceived Receive(SocketClass& socket);

 private:
  AscbdReceived ReceiveWhole(SocketClass& socket);
  // The placement of the layout seen last, when its frames can be received in place.
  void Foresee(std::span<const std::uint8_t> datagram);

  std::unique_ptr<AscbdFrameSlot> slot_;
  // Set while the next datagram is foreseen to be a frame of this layout and placement.
  bool foreseen_ = false;
  AscbdLayout layout_ = AscbdLayout::Untagged;
  AscbdSlotPlacement placement_;
  // A datagram taken whole, and the bytes of one beyond the parts foreseen.
  std::unique_ptr<std::uint8_t[]> datagram_;
};

}  // namespace cvx
