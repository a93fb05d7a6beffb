// Fuzz target: one ASCB-D frame datagram as the live reader takes it: its layout told by its tags, its
// header read, its frame record made and decoded through a small registry, and its recording record cut
// from it. Input: the datagram.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "engine/ascbd/AscbdFormat.h"
#include "tests/fuzz/FrameSupport.h"

namespace {

using namespace cvx;
using fuzz::Require;

bool Inside(std::span<const std::uint8_t> part, std::span<const std::uint8_t> whole) {
  return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

void CheckRecordParts(std::span<const std::uint8_t> datagram, AscbdLayout layout, const AscbdLayoutInfo& info) {
  const RecordParts record = RecordFromDatagram(datagram, layout);
  Require(record.Bytes() == RecordBytes(info.kind), "a datagram's record is as long as its kind");
  Require(Inside(record.parts[0], datagram) && Inside(record.parts[1], datagram), "a record is cut from its datagram");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::LoadFuzzRegistry();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto frame = std::make_unique<PddFrameRecord>();
  const std::span<const std::uint8_t> datagram(data, size);
  const AscbdLayout layout = DetectFrameLayout(datagram);
  const AscbdLayoutInfo info = DescribeLayout(layout);
  if (datagram.size() < info.minimumBytes) return 0;
  const AscbdFrameHeader header = ReadFrameHeader(datagram, info.prefix);
  FrameIrig(header);
  MaxPddOffset(header);
  FrameFromDatagram(datagram, layout, *frame);
  Require(frame->FrameNumber == header.FrameNumber, "the frame record carries the header's frame number");
  fuzz::StartFrameRun(frame->FrameNumber);
  DecodePddFrame(*frame);
  CheckRecordParts(datagram, layout, info);
  return 0;
}
