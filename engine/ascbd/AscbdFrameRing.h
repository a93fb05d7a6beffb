// Where the live ASCB-D reader receives its datagrams: an eASCB or eASCB-MAX frame of the layout the last
// one had goes, header apart, straight into the decoder frame record of a slot, where the decoder reads
// it and the recording takes it from, so the frame is not put together on its way. While a recording
// has room for them, such frames go, prefix apart, straight into the recording instead, where the decoder
// reads them too: a frame is then copied by nobody between the socket and the file. Any other datagram
// is handed over whole, as it came. While frames are foreseen, the datagrams waiting are taken at one
// call into the system, up to kAscbdBatch of them, and handed over one by one.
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

// Room in a recording for frame records received in place.
class AscbdRecordRoom {
 public:
  // Room for up to records.size() records of recordBytes each, at records[k]: how many, and what keeps
  // their memory while the frames in them are read. Whoever is handed a frame in the room (Receive's
  // record) puts it in the recording or passes over it before the next is handed over.
  struct Lease {
    std::size_t count = 0;
    std::shared_ptr<const void> memory;
  };
  virtual Lease Reserve(std::size_t recordBytes, std::span<std::uint8_t*> records) = 0;

 protected:
  ~AscbdRecordRoom() = default;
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
  // With a slot: the frame for the decoder, in the slot's frame record or in the recording's room.
  PddFrameView frame;
  // With a slot, when the frame lies in the recording's room: its record there, to be put in the
  // recording or passed over; empty when the record is the slot's (AscbdFrameSlot::Record).
  std::span<const std::uint8_t> record;
  std::span<const std::uint8_t> datagram;
};

class AscbdFrameRing {
 public:
  AscbdFrameRing();

  // One datagram from the socket, as ReceiveFromAny would take it (at most kAscbdDatagramCapacity bytes),
  // in the order they came; frames foreseen go into room while it has some.
  AscbdReceived Receive(SocketClass& socket, AscbdRecordRoom* room = nullptr);

 private:
  AscbdReceived ReceiveWhole(SocketClass& socket);
  // Takes what waits into the room or else the slots, with the placement foreseen; false when nothing
  // came.
  bool TakeBatch(SocketClass& socket, AscbdRecordRoom* room);
  AscbdReceived FromBatch(std::size_t k);
  // From the datagram after k on, the batch lies in the slots: the room is left to the recording's
  // next frames.
  void LeaveRoom(std::size_t k);
  void SlotParts(std::size_t k);
  // The datagram k as it came, in datagram_.
  void Gather(std::size_t k);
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
  // Where the records of the batch lie in the room, for its first roomCount_ datagrams.
  std::array<std::uint8_t*, kAscbdBatch> records_{};
  std::size_t roomCount_ = 0;
  AscbdRecordRoom::Lease lease_;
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
