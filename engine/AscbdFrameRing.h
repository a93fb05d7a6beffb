// Where the live ASCB-D reader receives its datagrams: an eASCB or eASCB-MAX frame of the layout the last
// one had goes, header apart, straight into the decoder frame record of a slot of a small ring, where the
// decoder reads it and the recording writes it from, so the frame is never copied on its way. Any other
// datagram is handed over whole, as it came.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "engine/AscbdFormat.h"
#include "engine/PddDecoder.h"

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
  // The recording may still hold the slot's record (it was batched in place and not flushed since).
  bool lent = false;

  AscbdFrameHeader Header() const;
  // The recording record: the header and the NIC data, without the prefix.
  RecordParts Record() const;
};

// One datagram as the ring took it.
struct AscbdReceived {
  // -1: nothing waited, or the receive failed.
  int length = -1;
  std::uint32_t sender = 0;  // host byte order
  // The slot that holds the frame, a whole frame of this layout from the selected adapter or any other;
  // null when the datagram lies whole in datagram instead.
  AscbdFrameSlot* slot = nullptr;
  AscbdLayout layout = AscbdLayout::Untagged;
  std::span<const std::uint8_t> datagram;
};

class AscbdFrameRing {
 public:
  // Enough for a full batch of the recording (256 KiB of eASCB records) and the frame being taken.
  static constexpr std::size_t kSlots = 16;

  AscbdFrameRing();

  // One datagram from the socket, as ReceiveFromAny would take it (at most kAscbdDatagramCapacity bytes).
  AscbdReceived Receive(SocketClass& socket);
  // The slot the next frame in place goes to.
  AscbdFrameSlot& Upcoming() { return slots_[next_]; }
  // The recording holds none of the slots any more.
  void ReleaseAll();

 private:
  AscbdReceived ReceiveWhole(SocketClass& socket);
  // The placement of the layout seen last, when its frames can be received in place.
  void Foresee(std::span<const std::uint8_t> datagram);

  std::unique_ptr<AscbdFrameSlot[]> slots_;
  std::size_t next_ = 0;
  // Set while the next datagram is foreseen to be a frame of this layout and placement.
  bool foreseen_ = false;
  AscbdLayout layout_ = AscbdLayout::Untagged;
  AscbdSlotPlacement placement_;
  // A datagram taken whole, and the bytes of one beyond the parts foreseen.
  std::unique_ptr<std::uint8_t[]> datagram_;
};

}  // namespace cvx
