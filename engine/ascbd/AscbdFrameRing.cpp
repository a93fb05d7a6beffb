/*
 * Receives ASCB-D datagrams in batches, scattering each one straight to where its parts are
 * needed, on the expectation that it is laid out like an earlier one. Receive hands out one
 * datagram a call: from the current batch, else from a new one or, with nothing foreseen, from a
 * single whole receive. A datagram that breaks the expectation is put together again, then placed
 * by copying or handed out raw to set the next expectation. What is handed out points into the
 * ring's buffers or the room, so it must be used before the next Receive.
 */
#include "engine/ascbd/AscbdFrameRing.h"

#include <sys/uio.h>

#include <algorithm>
#include <cstring>

#include "engine/Socketclass.h"

namespace cvx {

namespace {

std::uint8_t* FrameBytes(PddFrameRecord& frame) { return reinterpret_cast<std::uint8_t*>(&frame); }

std::size_t HeadBytes(const AscbdSlotPlacement& placement) { return placement.prefix + kAscbdHeaderBytes; }
// The frame's recording record: its header and NIC data, as they come after the prefix.
std::size_t RecordBytesOf(const AscbdSlotPlacement& placement) { return kAscbdHeaderBytes + placement.nicBytes; }
// What a datagram may hold beyond the parts foreseen.
std::size_t RestBytes(const AscbdSlotPlacement& placement) {
  // The three parts of a receive thus add up to kAscbdDatagramCapacity, which must cover the head
  // and the NIC data or this subtraction wraps.
  return kAscbdDatagramCapacity - HeadBytes(placement) - placement.nicBytes;
}

}  // namespace

AscbdFrameHeader AscbdFrameSlot::Header() const { return ReadFrameHeader(head, placement.prefix); }

RecordParts AscbdFrameSlot::Record() const {
  const auto* frameBytes = reinterpret_cast<const std::uint8_t*>(&frame);
  // The NIC data is read from the decoder's frame without a copy, which works because Foresee
  // turns down offsets where the frame number would overwrite it.
  return {{std::span<const std::uint8_t>(head + placement.prefix, kAscbdHeaderBytes),
           std::span<const std::uint8_t>(frameBytes + placement.nicOffset, placement.nicBytes)}};
}

AscbdFrameRing::AscbdFrameRing()
    : slots_(std::make_unique<AscbdFrameSlot[]>(kAscbdBatch)),
      rests_(std::make_unique<std::uint8_t[]>(kAscbdBatch * kAscbdDatagramCapacity)),
      datagram_(std::make_unique<std::uint8_t[]>(kAscbdDatagramCapacity)) {}

AscbdReceived AscbdFrameRing::Receive(SocketClass& socket, AscbdRecordRoom* room) {
  // A batch whose datagrams were all dropped leads to another receive, not to an empty return.
  for (;;) {
    while (batchNext_ < batchCount_) {
      const std::size_t k = batchNext_++;
      if (batch_[k].length >= 0) return FromBatch(k);
      // One larger than the capacity is dropped whole, and the room goes back with it.
      if (k < roomCount_) LeaveRoom(k);
    }
    // What was handed over last has been read: the room's memory is not held while nothing comes.
    lease_ = {};
    roomCount_ = 0;
    if (!foreseen_) return ReceiveWhole(socket);
    if (!TakeBatch(socket, room)) return {};
  }
}

bool AscbdFrameRing::TakeBatch(SocketClass& socket, AscbdRecordRoom* room) {
  const std::size_t recordBytes = RecordBytesOf(placement_);
  const std::size_t restBytes = RestBytes(placement_);
  if (room) lease_ = room->Reserve(recordBytes, records_);
  roomCount_ = std::min(lease_.count, kAscbdBatch);
  // Room for fewer records than a batch shortens the batch; with no room at all, a full batch goes
  // to the slots.
  const std::size_t count = roomCount_ > 0 ? roomCount_ : kAscbdBatch;
  for (std::size_t k = 0; k < count; ++k) {
    AscbdFrameSlot& slot = slots_[k];
    // The bytes outside the placement stay 0 from one frame to the next; a new placement clears them.
    if (slot.placement != placement_) {
      std::memset(&slot.frame, 0, sizeof slot.frame);
      slot.placement = placement_;
    }
    if (k < roomCount_) {
      // In the room the header and NIC data form one run, so the slot's head takes only the
      // prefix.
      parts_[k] = {{{slot.head, placement_.prefix}, {records_[k], recordBytes}, {Rest(k), restBytes}}};
    } else {
      SlotParts(k);
    }
    batch_[k].parts = parts_[k];
  }
  const int taken = socket.ReceiveMany(std::span(batch_).first(count));
  batchNext_ = 0;
  batchCount_ = taken > 0 ? static_cast<std::size_t>(taken) : 0;
  // Foresee may change layout_ and placement_ while this batch is still being handed out, so the
  // batch keeps the ones its parts were cut by.
  batchLayout_ = layout_;
  batchPlacement_ = placement_;
  return batchCount_ > 0;
}

void AscbdFrameRing::SlotParts(std::size_t k) {
  AscbdFrameSlot& slot = slots_[k];
  parts_[k] = {{{slot.head, HeadBytes(slot.placement)},
                {FrameBytes(slot.frame) + slot.placement.nicOffset, slot.placement.nicBytes},
                {Rest(k), RestBytes(slot.placement)}}};
}

AscbdReceived AscbdFrameRing::FromBatch(std::size_t k) {
  AscbdFrameSlot& slot = slots_[k];
  AscbdReceived received;
  received.length = batch_[k].length;
  received.sender = batch_[k].senderHostOrder;
  const auto length = static_cast<std::size_t>(received.length);
  const std::size_t prefix = batchPlacement_.prefix;
  const std::size_t headBytes = HeadBytes(batchPlacement_);
  const bool inRoom = k < roomCount_;
  // The frame header came into the room with the record; the slot's head takes it for the checks.
  if (inRoom && length > prefix) std::memcpy(slot.head + prefix, records_[k], std::min(length, headBytes) - prefix);

  // After a change of foresight the rest of the batch still lies scattered by the old placement,
  // so it must go through Gather even if it fits the new one.
  const bool stillForeseen = layout_ == batchLayout_ && placement_ == batchPlacement_;
  if (stillForeseen && FitsForesight({slot.head, std::min(length, headBytes)}, length)) {
    const std::uint32_t number = slot.Header().FrameNumber;
    received.slot = &slot;
    received.layout = layout_;
    if (inRoom) {
      received.record = {records_[k], RecordBytesOf(placement_)};
      received.frame = {number, placement_.nicOffset, received.record.subspan(kAscbdHeaderBytes)};
    } else {
      slot.frame.FrameNumber = number;
      received.frame = ViewOfRecord(slot.frame);
    }
    return received;
  }
  Gather(k);
  if (inRoom) LeaveRoom(k);
  return FromWhole(received, slot);
}

void AscbdFrameRing::Gather(std::size_t k) {
  std::size_t left = static_cast<std::size_t>(batch_[k].length);
  std::uint8_t* to = datagram_.get();
  // The parts fill in order: without a prefix, a 600-byte datagram received into a slot gives 512
  // bytes from the head, 88 from the NIC data and none from the rest.
  for (const iovec& part : parts_[k]) {
    const std::size_t bytes = std::min(left, part.iov_len);
    if (bytes > 0) std::memcpy(to, part.iov_base, bytes);
    to += bytes;
    left -= bytes;
  }
}

// Moves the datagrams after k out of the room into their slots and points their parts there, so
// that FromBatch and Gather find them once roomCount_ is 0. Their prefix and rest never were in
// the room and stay put. Datagram k itself is not moved.
void AscbdFrameRing::LeaveRoom(std::size_t k) {
  const AscbdSlotPlacement& placement = batchPlacement_;
  const std::size_t recordBytes = RecordBytesOf(placement);
  for (std::size_t j = k + 1; j < roomCount_; ++j) {
    AscbdFrameSlot& slot = slots_[j];
    // A dropped datagram has a negative length and counts as 0 here, so nothing of it is copied.
    const std::size_t received = batch_[j].length > 0 ? static_cast<std::size_t>(batch_[j].length) : 0;
    const std::size_t inRecord = std::min(received > placement.prefix ? received - placement.prefix : 0, recordBytes);
    std::memcpy(slot.head + placement.prefix, records_[j], std::min(inRecord, kAscbdHeaderBytes));
    if (inRecord > kAscbdHeaderBytes) {
      std::memcpy(FrameBytes(slot.frame) + placement.nicOffset, records_[j] + kAscbdHeaderBytes,
                  inRecord - kAscbdHeaderBytes);
    }
    SlotParts(j);
  }
  roomCount_ = 0;
}

AscbdReceived AscbdFrameRing::FromWhole(AscbdReceived received, AscbdFrameSlot& slot) {
  const std::span<const std::uint8_t> datagram(datagram_.get(), static_cast<std::size_t>(received.length));
  if (!FitsForesight(datagram, datagram.size())) {
    received.datagram = datagram;
    Foresee(datagram);
    return received;
  }
  FrameFromDatagram(datagram, layout_, slot.frame);
  std::memcpy(slot.head, datagram.data(), HeadBytes(placement_));
  slot.placement = placement_;
  received.slot = &slot;
  received.layout = layout_;
  received.frame = ViewOfRecord(slot.frame);
  return received;
}

bool AscbdFrameRing::FitsForesight(std::span<const std::uint8_t> head, std::size_t length) const {
  if (!foreseen_ || length < HeadBytes(placement_) + placement_.nicBytes) return false;
  if (DetectFrameLayout(head) != layout_) return false;
  // An eASCB-MAX frame must also name the offset the placement uses, since its header can change
  // it from frame to frame; for eASCB the offset is fixed.
  return layout_ == AscbdLayout::Eascb || layout_ == AscbdLayout::PrefixedEascb ||
         MaxPddOffset(ReadFrameHeader(head, placement_.prefix)) == placement_.nicOffset;
}

AscbdReceived AscbdFrameRing::ReceiveWhole(SocketClass& socket) {
  AscbdReceived received;
  std::uint16_t port = 0;
  received.length = socket.ReceiveFromAny(datagram_.get(), kAscbdDatagramCapacity, received.sender, port);
  if (received.length < 0) return received;
  received.datagram = {datagram_.get(), static_cast<std::size_t>(received.length)};
  Foresee(received.datagram);
  return received;
}

void AscbdFrameRing::Foresee(std::span<const std::uint8_t> datagram) {
  const AscbdLayout layout = DetectFrameLayout(datagram);
  const AscbdLayoutInfo info = DescribeLayout(layout);
  // Cleared first, so that each early return leaves it off; layout_ and placement_ then keep old
  // values, which FitsForesight ignores. Untagged frames are never foreseen, so a run of them
  // comes in by one whole receive each.
  foreseen_ = false;
  if (layout == AscbdLayout::Untagged || datagram.size() < info.minimumBytes) return;
  const AscbdRecordKind kind = info.kind;
  const std::uint32_t nicOffset =
      kind == AscbdRecordKind::Max ? MaxPddOffset(ReadFrameHeader(datagram, info.prefix)) : kPddNicDataOffset;
  // NIC data over word 0 would be overwritten by the frame number, which the record must not carry.
  if (nicOffset < sizeof(PddFrameRecord::FrameNumber)) return;
  foreseen_ = true;
  layout_ = layout;
  placement_ = {info.prefix, nicOffset, RecordBytes(kind) - kAscbdHeaderBytes};
}

}  // namespace cvx
