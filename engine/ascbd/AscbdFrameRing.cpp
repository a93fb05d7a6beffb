#include "engine/ascbd/AscbdFrameRing.h"

#include <sys/uio.h>

#include <algorithm>
#include <cstring>

#include "engine/Socketclass.h"

namespace cvx {

namespace {

std::uint8_t* FrameBytes(PddFrameRecord& frame) { return reinterpret_cast<std::uint8_t*>(&frame); }

std::size_t HeadBytes(const AscbdSlotPlacement& placement) { return placement.prefix + kAscbdHeaderBytes; }

}  // namespace

AscbdFrameHeader AscbdFrameSlot::Header() const { return ReadFrameHeader(head, placement.prefix); }

RecordParts AscbdFrameSlot::Record() const {
  const auto* frameBytes = reinterpret_cast<const std::uint8_t*>(&frame);
  return {{std::span<const std::uint8_t>(head + placement.prefix, kAscbdHeaderBytes),
           std::span<const std::uint8_t>(frameBytes + placement.nicOffset, placement.nicBytes)}};
}

AscbdFrameRing::AscbdFrameRing()
    : slots_(std::make_unique<AscbdFrameSlot[]>(kAscbdBatch)),
      rests_(std::make_unique<std::uint8_t[]>(kAscbdBatch * kAscbdDatagramCapacity)),
      datagram_(std::make_unique<std::uint8_t[]>(kAscbdDatagramCapacity)) {}

AscbdReceived AscbdFrameRing::Receive(SocketClass& socket) {
  for (;;) {
    while (batchNext_ < batchCount_) {
      const std::size_t k = batchNext_++;
      // One larger than the capacity is dropped whole.
      if (batch_[k].length >= 0) return FromBatch(k);
    }
    if (!foreseen_) return ReceiveWhole(socket);
    if (!TakeBatch(socket)) return {};
  }
}

bool AscbdFrameRing::TakeBatch(SocketClass& socket) {
  const std::size_t headBytes = HeadBytes(placement_);
  const std::size_t foreseenBytes = headBytes + placement_.nicBytes;
  for (std::size_t k = 0; k < kAscbdBatch; ++k) {
    AscbdFrameSlot& slot = slots_[k];
    // The bytes outside the placement stay 0 from one frame to the next; a new placement clears them.
    if (slot.placement != placement_) {
      std::memset(&slot.frame, 0, sizeof slot.frame);
      slot.placement = placement_;
    }
    parts_[k] = {{{slot.head, headBytes},
                  {FrameBytes(slot.frame) + placement_.nicOffset, placement_.nicBytes},
                  {Rest(k), kAscbdDatagramCapacity - foreseenBytes}}};
    batch_[k].parts = parts_[k];
  }
  const int taken = socket.ReceiveMany(batch_);
  batchNext_ = 0;
  batchCount_ = taken > 0 ? static_cast<std::size_t>(taken) : 0;
  batchLayout_ = layout_;
  batchPlacement_ = placement_;
  return batchCount_ > 0;
}

AscbdReceived AscbdFrameRing::FromBatch(std::size_t k) {
  AscbdFrameSlot& slot = slots_[k];
  AscbdReceived received;
  received.length = batch_[k].length;
  received.sender = batch_[k].senderHostOrder;
  const auto length = static_cast<std::size_t>(received.length);
  const std::size_t headBytes = HeadBytes(batchPlacement_);
  const std::size_t foreseenBytes = headBytes + batchPlacement_.nicBytes;

  const bool stillForeseen = layout_ == batchLayout_ && placement_ == batchPlacement_;
  if (stillForeseen && FitsForesight({slot.head, std::min(length, headBytes)}, length)) {
    slot.frame.FrameNumber = slot.Header().FrameNumber;
    received.slot = &slot;
    received.layout = layout_;
    return received;
  }
  std::memcpy(datagram_.get(), slot.head, std::min(length, headBytes));
  if (length > headBytes) {
    std::memcpy(datagram_.get() + headBytes, FrameBytes(slot.frame) + batchPlacement_.nicOffset,
                std::min(length - headBytes, batchPlacement_.nicBytes));
  }
  if (length > foreseenBytes) std::memcpy(datagram_.get() + foreseenBytes, Rest(k), length - foreseenBytes);
  return FromWhole(received, slot);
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
  return received;
}

bool AscbdFrameRing::FitsForesight(std::span<const std::uint8_t> head, std::size_t length) const {
  if (!foreseen_ || length < HeadBytes(placement_) + placement_.nicBytes) return false;
  if (DetectFrameLayout(head) != layout_) return false;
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
