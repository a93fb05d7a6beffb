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
    : slot_(std::make_unique<AscbdFrameSlot>()), datagram_(std::make_unique<std::uint8_t[]>(kAscbdDatagramCapacity)) {}

AscbdReceived AscbdFrameRing::Receive(SocketClass& socket) {
  if (!foreseen_) return ReceiveWhole(socket);
  AscbdFrameSlot& slot = *slot_;
  // The bytes outside the placement stay 0 from one frame to the next; a new placement clears them.
  if (slot.placement != placement_) {
    std::memset(&slot.frame, 0, sizeof slot.frame);
    slot.placement = placement_;
  }
  const std::size_t headBytes = HeadBytes(placement_);
  const std::size_t foreseenBytes = headBytes + placement_.nicBytes;
  iovec parts[] = {{slot.head, headBytes},
                   {FrameBytes(slot.frame) + placement_.nicOffset, placement_.nicBytes},
                   {datagram_.get() + foreseenBytes, kAscbdDatagramCapacity - foreseenBytes}};
  AscbdReceived received;
  std::uint16_t port = 0;
  received.length = socket.ReceiveScattered(parts, received.sender, port);
  if (received.length < 0) return received;
  const auto length = static_cast<std::size_t>(received.length);

  const AscbdLayout layout = DetectFrameLayout({slot.head, std::min(length, headBytes)});
  if (layout == layout_ && length >= foreseenBytes &&
      (layout_ == AscbdLayout::Eascb || layout_ == AscbdLayout::PrefixedEascb ||
       MaxPddOffset(slot.Header()) == placement_.nicOffset)) {
    slot.frame.FrameNumber = slot.Header().FrameNumber;
    received.slot = &slot;
    received.layout = layout;
    return received;
  }
  // Not the frame foreseen: it is put together whole, and the next is foreseen after it.
  std::memcpy(datagram_.get(), slot.head, std::min(length, headBytes));
  if (length > headBytes) {
    std::memcpy(datagram_.get() + headBytes, parts[1].iov_base, std::min(length - headBytes, placement_.nicBytes));
  }
  received.datagram = {datagram_.get(), length};
  Foresee(received.datagram);
  return received;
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
