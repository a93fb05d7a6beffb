#include "tests/engine/RecordingFixture.h"

#include <cstring>

#include "tests/support/TempBaseFolder.h"

namespace cvx::testing {

namespace {

void PutWord(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t word) {
  std::memcpy(bytes.data() + offset, &word, 4);
}

const std::uint8_t* FrameBytes(const PddFrameRecord& frame) { return reinterpret_cast<const std::uint8_t*>(&frame); }

std::uint32_t MaxOffset(std::uint32_t word2) {
  const std::uint32_t offset = word2 >> 16;
  return offset >= 1 && offset <= 0x4000 ? offset : 0x1800;
}

}  // namespace

std::size_t TestRecordBytes(TestRecordKind kind) {
  switch (kind) {
    case TestRecordKind::Short: return 0x6000;
    case TestRecordKind::Eascb: return 0x6200;
    case TestRecordKind::Max: return 0x8200;
  }
  return 0;
}

std::vector<std::uint8_t> TestRecord(const PddFrameRecord& frame, const TestRecordingShape& shape) {
  const std::size_t prefix = shape.prefixed ? 32 : 0;
  std::vector<std::uint8_t> record(prefix + TestRecordBytes(shape.kind) + (shape.prefixed ? 2 : 0), 0);
  if (shape.prefixed) std::memset(record.data(), 0xEE, prefix);
  if (shape.prefixed) std::memset(record.data() + record.size() - 2, 0xDD, 2);
  PutWord(record, prefix, frame.FrameNumber);
  for (std::uint32_t w = 0; w < 4; ++w) PutWord(record, prefix + 16 + 4 * w, frame.FrameNumber + w);
  const bool eascbTag =
      shape.kind == TestRecordKind::Eascb || (shape.kind == TestRecordKind::Short && shape.tagShortRecords);
  const char* tag = shape.kind == TestRecordKind::Max ? "eASCBMAX" : eascbTag ? "eASCB   " : "";
  std::memcpy(record.data() + prefix + 32, tag, std::strlen(tag));
  std::uint8_t* nic = record.data() + prefix + 512;
  const std::uint8_t* source = FrameBytes(frame);
  switch (shape.kind) {
    case TestRecordKind::Short:
      std::memcpy(nic, source + 0x3000, 0x2F00);
      std::memcpy(nic + 0x2F00, source + 0x6000, 0x2F00);
      break;
    case TestRecordKind::Eascb: std::memcpy(nic, source + 0x3000, 0x6000); break;
    case TestRecordKind::Max:
      PutWord(record, prefix + 8, shape.word2);
      std::memcpy(nic, source + MaxOffset(shape.word2), 0x8000);
      break;
  }
  return record;
}

std::vector<std::uint8_t> TestDatagram(const PddFrameRecord& frame, const TestRecordingShape& shape) {
  std::vector<std::uint8_t> datagram = TestRecord(frame, shape);
  if (shape.prefixed) datagram.resize(datagram.size() - 2);
  if (shape.kind == TestRecordKind::Short) {
    datagram.resize(512 + 0x6000);
    std::memcpy(datagram.data() + 512, FrameBytes(frame) + 0x3000, 0x6000);
  }
  return datagram;
}

std::vector<std::uint8_t> TestRecordingFile(const std::vector<std::uint8_t>& registry,
                                            const std::vector<PddFrameRecord>& frames,
                                            const TestRecordingShape& shape) {
  std::vector<std::uint8_t> file;
  if (shape.header) {
    file.assign(4096 + (shape.image5Mb ? 0x500000 : 0x400000), 0);
    if (shape.image5Mb) std::memcpy(file.data() + 8, "ESCPE5MB", 9);
    std::memcpy(file.data() + 4096, registry.data(), std::min(registry.size(), file.size() - 4096));
  }
  for (const PddFrameRecord& frame : frames) {
    const std::vector<std::uint8_t> record = TestRecord(frame, shape);
    file.insert(file.end(), record.begin(), record.end());
  }
  file.resize(file.size() - std::min(shape.cutBytes, file.size()));
  return file;
}

void WriteTestRecording(const std::string& path, const std::vector<std::uint8_t>& registry,
                        const std::vector<PddFrameRecord>& frames, const TestRecordingShape& shape) {
  const std::vector<std::uint8_t> file = TestRecordingFile(registry, frames, shape);
  WriteFileBytes(path, file.data(), file.size());
}

}  // namespace cvx::testing
