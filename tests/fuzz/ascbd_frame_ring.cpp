// Fuzz target: the live ASCB-D reader's frame ring taking a run of datagrams from a loopback socket, a few
// waiting at a time, into a recording's room when it has some. Each datagram must come out as the
// whole-datagram path takes it: in a slot or the room exactly when the datagram before it foresaw its
// layout and placement, with the frame record, header and recording record that FrameFromDatagram,
// ReadFrameHeader and RecordFromDatagram make of it, the room's records handed over in their order; any
// other whole and unchanged.
// Input: datagram descriptions one after another (see TakeStep).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/Socketclass.h"
#include "engine/ascbd/AscbdFormat.h"
#include "engine/ascbd/AscbdFrameRing.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using namespace cvx;
using fuzz::Require;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kMostDatagrams = 48;
// The largest UDP datagram over IPv4.
constexpr std::size_t kLargestDatagram = 65507;
constexpr std::size_t kLongestRawDatagram = 2048;

// The datagrams the input describes: the tagged layouts, an untagged frame, bytes straight from the input,
// and two mixes of tags.
struct Shape {
  AscbdLayout layout;  // the layout the tags make
  std::size_t prefix;
  std::string_view tagAt32;
  std::string_view tagAt64;
};
constexpr Shape kShapes[] = {
    {AscbdLayout::Eascb, 0, kEascbTag, {}},
    {AscbdLayout::PrefixedEascb, kAscbdPrefixBytes, {}, kEascbTag},
    {AscbdLayout::EascbMax, 0, kEascbMaxTag, {}},
    {AscbdLayout::PrefixedEascbMax, kAscbdPrefixBytes, {}, kEascbMaxTag},
    {AscbdLayout::Untagged, 0, {}, {}},
    {AscbdLayout::Untagged, 0, {}, {}},  // raw: the bytes come from the input
    {AscbdLayout::PrefixedEascb, kAscbdPrefixBytes, kEascbMaxTag, kEascbTag},
    {AscbdLayout::PrefixedEascbMax, kAscbdPrefixBytes, kEascbTag.substr(0, 4), kEascbMaxTag},
};
constexpr std::uint8_t kRawShape = 5;

struct Step {
  Bytes datagram;
  std::size_t room = 0;
};

constexpr std::size_t kRooms[] = {0, 1, 3, kAscbdBatch};

void Put(Bytes& bytes, std::size_t offset, std::span<const std::uint8_t> what) {
  if (what.empty() || offset >= bytes.size()) return;
  std::memcpy(bytes.data() + offset, what.data(), std::min(what.size(), bytes.size() - offset));
}

void PutWord(Bytes& bytes, std::size_t offset, std::uint32_t word) {
  Put(bytes, offset, {reinterpret_cast<const std::uint8_t*>(&word), sizeof word});
}

void PutTag(Bytes& bytes, std::size_t offset, std::string_view tag) {
  Put(bytes, offset, {reinterpret_cast<const std::uint8_t*>(tag.data()), tag.size()});
}

std::size_t LengthOf(std::uint8_t cut, std::uint16_t extra, const Shape& shape) {
  const std::size_t whole = DescribeLayout(shape.layout).minimumBytes;
  switch (cut) {
    case 1: return whole - 1;
    case 2: return std::min(whole + extra, kLargestDatagram);
    case 3: return std::min<std::size_t>(extra, kLargestDatagram);
    case 4: return shape.prefix + kAscbdHeaderBytes;
    default: return whole;
  }
}

// One datagram: a control byte (bits 0-2 the shape, bits 3-4 the recording's room when the ring takes it
// in a batch: none, 1, 3 or every one, bits 5-7 its length: 0 and 5-7 whole, 1 a byte short, 2 longer by
// the extra, 3 the extra, 4 the header alone), the extra (u16), the frame number (u32), the eASCB-MAX
// offset (u16, header word 2's high half), a fill seed (u8), then a splash over it: its length (u8),
// offset (u16) and bytes. A raw datagram is instead the extra's count (below 2,048) of bytes from the
// input.
Step TakeStep(fuzz::InputCursor& input) {
  const std::uint8_t control = input.TakeByte();
  const std::uint8_t shapeIndex = control & 7;
  const Shape& shape = kShapes[shapeIndex];
  Step step;
  step.room = kRooms[(control >> 3) & 3];
  const std::uint16_t extra = static_cast<std::uint16_t>(input.TakeByte() | input.TakeByte() << 8);
  if (shapeIndex == kRawShape) {
    const std::span<const std::uint8_t> raw = input.TakeBytes(extra % kLongestRawDatagram);
    step.datagram.assign(raw.begin(), raw.end());
    return step;
  }
  const std::uint32_t frameNumber = input.TakeWord();
  const std::uint16_t maxOffset = static_cast<std::uint16_t>(input.TakeByte() | input.TakeByte() << 8);
  const std::uint8_t seed = input.TakeByte();
  step.datagram.resize(LengthOf(static_cast<std::uint8_t>(control >> 5), extra, shape));
  // A fill of a prime period, so that bytes moved by any of the layouts' offsets show.
  std::uint8_t run[251];
  for (std::size_t i = 0; i < sizeof run; ++i) run[i] = static_cast<std::uint8_t>(seed + i);
  for (std::size_t at = 0; at < step.datagram.size(); at += sizeof run) {
    Put(step.datagram, at, run);
  }
  // No tag by chance of the fill.
  for (const std::size_t at : {kAscbdTagOffset, kAscbdPrefixBytes + kAscbdTagOffset}) {
    PutTag(step.datagram, at, "--------");
  }
  PutWord(step.datagram, shape.prefix + offsetof(AscbdFrameHeader, FrameNumber), frameNumber);
  PutWord(step.datagram, shape.prefix + offsetof(AscbdFrameHeader, PddOffsetWord),
          static_cast<std::uint32_t>(maxOffset) << 16 | seed);
  if (!shape.tagAt32.empty()) PutTag(step.datagram, kAscbdTagOffset, shape.tagAt32);
  if (!shape.tagAt64.empty()) PutTag(step.datagram, kAscbdPrefixBytes + kAscbdTagOffset, shape.tagAt64);
  const std::uint8_t splashBytes = input.TakeByte();
  const std::uint16_t splashAt = static_cast<std::uint16_t>(input.TakeByte() | input.TakeByte() << 8);
  Put(step.datagram, splashAt, input.TakeBytes(splashBytes));
  return step;
}

// Where the ring is foreseen to place the frame after this datagram, as the reader's whole path reads it:
// a whole tagged frame, its NIC data clear of the frame number.
struct Foresight {
  AscbdLayout layout;
  std::uint32_t nicOffset;
  bool operator==(const Foresight&) const = default;
};

std::optional<Foresight> ForesightOf(std::span<const std::uint8_t> datagram) {
  const AscbdLayout layout = DetectFrameLayout(datagram);
  const AscbdLayoutInfo info = DescribeLayout(layout);
  if (layout == AscbdLayout::Untagged || datagram.size() < info.minimumBytes) return std::nullopt;
  const std::uint32_t nicOffset =
      info.kind == AscbdRecordKind::Max ? MaxPddOffset(ReadFrameHeader(datagram, info.prefix)) : kPddNicDataOffset;
  if (nicOffset < sizeof(PddFrameRecord::FrameNumber)) return std::nullopt;
  return Foresight{layout, nicOffset};
}

Bytes Joined(const RecordParts& record) {
  Bytes bytes(record.parts[0].begin(), record.parts[0].end());
  bytes.insert(bytes.end(), record.parts[1].begin(), record.parts[1].end());
  return bytes;
}

// A loopback socket pair that stays for the whole run; every group of datagrams sent is taken before the next.
struct Loopback {
  SocketClass receiver{SocketClass::kUdp};
  SocketClass sender{SocketClass::kUdp};
  std::uint16_t port = 0;

  Loopback() {
    Require(receiver.Bind(0) == 0, "the ring's socket binds");
    receiver.SetReceiveBuffer(1 << 20);
    receiver.SetNonBlocking();
    port = static_cast<std::uint16_t>(receiver.LocalPort());
  }
};

// A recording's room: as much of it as the datagram about to be taken asks for, its records handed over
// one after another.
class Room final : public AscbdRecordRoom {
 public:
  Lease Reserve(std::size_t recordBytes, std::span<std::uint8_t*> records) override {
    Require(recordBytes <= kAscbdDatagramCapacity, "a record reserved fits a datagram");
    recordBytes_ = recordBytes;
    handed_ = 0;
    const std::size_t count = std::min(offered, records.size());
    for (std::size_t k = 0; k < count; ++k) records[k] = memory_.get() + k * recordBytes;
    return {count, memory_};
  }
  void Handed(std::span<const std::uint8_t> record) {
    Require(record.data() == memory_.get() + handed_ * recordBytes_ && record.size() == recordBytes_,
            "the room's records are handed over in their order, each once");
    ++handed_;
  }

  std::size_t offered = 0;

 private:
  std::shared_ptr<std::uint8_t[]> memory_{new std::uint8_t[kAscbdBatch * kAscbdDatagramCapacity]};
  std::size_t recordBytes_ = 0;
  std::size_t handed_ = 0;
};

void CheckFrame(const AscbdReceived& received, std::span<const std::uint8_t> datagram, Room& room) {
  static const auto expected = std::make_unique<PddFrameRecord>();
  static const auto handed = std::make_unique<PddFrameRecord>();
  Require(received.layout == DetectFrameLayout(datagram), "a frame's layout is the datagram's");
  const AscbdLayoutInfo info = DescribeLayout(received.layout);
  FrameFromDatagram(datagram, received.layout, *expected);
  const PddFrameView& frame = received.frame;
  Require(frame.nicOffset + frame.nic.size() <= sizeof *handed, "a frame's NIC data lies inside its record");
  std::memset(handed.get(), 0, sizeof *handed);
  std::memcpy(reinterpret_cast<std::uint8_t*>(handed.get()) + frame.nicOffset, frame.nic.data(), frame.nic.size());
  handed->FrameNumber = frame.frameNumber;
  Require(std::memcmp(handed.get(), expected.get(), sizeof *expected) == 0,
          "a frame received in place is the frame record of the whole datagram");
  const AscbdFrameHeader header = received.slot->Header();
  const AscbdFrameHeader wanted = ReadFrameHeader(datagram, info.prefix);
  Require(std::memcmp(&header, &wanted, sizeof header) == 0, "a slot's header is the datagram's");
  const Bytes record = received.record.empty() ? Joined(received.slot->Record())
                                               : Bytes(received.record.begin(), received.record.end());
  Require(record == Joined(RecordFromDatagram(datagram, received.layout)),
          "a frame's recording record is the whole datagram's");
  if (!received.record.empty()) room.Handed(received.record);
}

}  // namespace

// Datagrams sent before the ring takes them, so that it takes several at one call: at most this many,
// and no more bytes than the smallest receive buffer a system grants holds.
constexpr std::size_t kMostDatagramsWaiting = 8;
constexpr std::size_t kMostBytesWaiting = 96 << 10;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Loopback loopback;
  const auto ring = std::make_unique<AscbdFrameRing>();
  Room room;
  fuzz::InputCursor input({data, size});
  std::vector<Step> steps;
  while (steps.size() < kMostDatagrams && !input.Rest().empty()) steps.push_back(TakeStep(input));
  std::optional<Foresight> foreseen;
  for (std::size_t first = 0; first < steps.size();) {
    std::size_t end = first;
    for (std::size_t bytes = 0; end < steps.size() && end - first < kMostDatagramsWaiting; ++end) {
      bytes += steps[end].datagram.size();
      if (end > first && bytes > kMostBytesWaiting) break;
    }
    for (std::size_t n = first; n < end; ++n) {
      const Bytes& datagram = steps[n].datagram;
      Require(loopback.sender.SendToAddress(0x7F000001, loopback.port, datagram.size(), datagram.data()) ==
                  static_cast<int>(datagram.size()),
              "the datagram is sent");
    }
    for (std::size_t n = first; n < end; ++n) {
      const std::span<const std::uint8_t> datagram(steps[n].datagram);
      room.offered = steps[n].room;
      const AscbdReceived received = ring->Receive(loopback.receiver, &room);
      Require(received.length == static_cast<int>(datagram.size()), "the datagram is received whole");
      const std::optional<Foresight> after = ForesightOf(datagram);
      Require((received.slot != nullptr) == (foreseen && foreseen == after),
              "a frame is received in place exactly when the one before foresaw it");
      if (received.slot) {
        CheckFrame(received, datagram, room);
      } else {
        Require(std::equal(received.datagram.begin(), received.datagram.end(), datagram.begin(), datagram.end()),
                "a datagram not received in place is handed over whole");
      }
      foreseen = after;
    }
    first = end;
  }
  return 0;
}
