// Recording files and datagrams made by the tests themselves, from the file format alone and without the program's
// writer, in each record layout: with or without the file header and registry image, plain or with the
// adapter's 32-byte prefix and 2-byte trailer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ascbd/PddDecoder.h"

namespace cvx::testing {

enum class TestRecordKind { Short, Eascb, Max };

struct TestRecordingShape {
  TestRecordKind kind = TestRecordKind::Eascb;
  bool prefixed = false;
  // The 4,096-byte header and the registry image (5 MiB when image5Mb) before the records.
  bool header = true;
  bool image5Mb = false;
  // 0x6000-byte records that carry "eASCB   " (the readers tell them by the next record's tag).
  bool tagShortRecords = false;
  // Header word 2 of eASCB-MAX records; its high 16 bits say where the NIC data came from.
  std::uint32_t word2 = 0;
  // Drop this many bytes from the end of the file (a recording cut short).
  std::size_t cutBytes = 0;
};

// The bytes of one record of the frame (frame number and IRIG words 4..7 = number, number + 1, ...).
std::vector<std::uint8_t> TestRecord(const PddFrameRecord& frame, const TestRecordingShape& shape);
// The datagram an adapter sends for the frame in the layout of the shape (kind Short: untagged, the 0x6000
// bytes from 0x3000 of the frame record after the header).
std::vector<std::uint8_t> TestDatagram(const PddFrameRecord& frame, const TestRecordingShape& shape);
// A whole recording file of the frames; registry is stored as the image when the shape has a header.
std::vector<std::uint8_t> TestRecordingFile(const std::vector<std::uint8_t>& registry,
                                            const std::vector<PddFrameRecord>& frames, const TestRecordingShape& shape);
void WriteTestRecording(const std::string& path, const std::vector<std::uint8_t>& registry,
                        const std::vector<PddFrameRecord>& frames, const TestRecordingShape& shape);

// Bytes of one record of the kind without prefix and trailer.
std::size_t TestRecordBytes(TestRecordKind kind);

}  // namespace cvx::testing
