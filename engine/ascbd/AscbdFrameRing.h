// Where the live ASCB-D reader receives its datagrams: an eASCB or eASCB-MAX frame of the layout the last
// one had goes, header apart, straight into the decoder frame record of a slot, where the decoder reads
// it and the recording takes it from, so the frame is not put together on its way. Any other datagram is
// handed over whole, as it came. While frames are foreseen, the datagrams waiting are taken into the
// slots at one call into the system, up to kAscbdBatch of them, and handed over one by one.
#pragma once

#include <sys/uio.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "engine/Socketclass.h"
#include "engine/ascbd/AscbdFormat.h"
#include "engine/ascbd/PddDecoder.h"

namespace cvx {

// The largest datagram taken; a larger one is dropped whole.
inline constexpr std::size_t kAscbdDatagramCapacity = 65536;
// Datagrams taken at one call while frames are foreseen.
inline constexpr std::size_t kAscbdBatch = 16;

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
  // other; null when the datagram lies whole in datagram instead. Either is valid until the next Receive.
  AscbdFrameSlot* slot = nullptr;
  AscbdLayout layout = AscbdLayout::Untagged;
  std::span<const std::uint8_t> datagram;
};

class AscbdFrameRing {
 public:
  AscbdFrameRing();

  // One datagram from the socket, as ReceiveFromAny would take it (at most kAscbdDatagramCapacity bytes),
  // in the order they came.
  AscbdReceived Receive(SocketClass& socket);

 private:
  AscbdReceived ReceiveWhole(SocketClass& socket);
  // Takes what waits into the slots with the placement foreseen; false when nothing did.
  bool TakeBatch(SocketClass& socket);
  AscbdReceived FromBatch(std::size_t k);
  // A datagram put together whole: in slot when it is a frame foreseen after all (the datagram before it
  // in the batch changed what is foreseen), otherwise handed over whole and foreseen from.
  AscbdReceived FromWhole(AscbdReceived received, AscbdFrameSlot& slot);
  // Whether a datagram of this length whose first bytes are head is a frame of the layout and placement
  // foreseen.
  bool FitsForesight(std::span<const std::uint8_t> head, std::size_t length) const;
  std::uint8_t* Rest(std::size_t k) { return rests_.get() + k * kAscbdDatagramCapacity; }
  // The placement of the layout seen last, when its frames can be received in place.
  void Foresee(std::span<const std::uint8_t> datagram);

  std::unique_ptr<AscbdFrameSlot[]> slots_;
  // Of each slot, the bytes of its datagram beyond the parts foreseen.
  std::unique_ptr<std::uint8_t[]> rests_;
  std::array<std::array<iovec, 3>, kAscbdBatch> parts_{};
  std::array<DatagramSlot, kAscbdBatch> batch_{};
  std::size_t batchCount_ = 0;
  std::size_t batchNext_ = 0;
  // What was foreseen when the batch was taken.
  AscbdLayout batchLayout_ = AscbdLayout::Untagged;
  AscbdSlotPlacement batchPlacement_;
  // Set while the next datagram is foreseen to be a frame of this layout and placement.
  bool foreseen_ = false;
  AscbdLayout layout_ = AscbdLayout::Untagged;
  AscbdSlotPlacement placement_;
  // A datagram taken or put together whole.
  std::unique_ptr<std::uint8_t[]> datagram_;
};

}  // namespace cvx
