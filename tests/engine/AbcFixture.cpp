/*
 * Builds A/B/C frames and recordings byte by byte for the tests. A frame starts with 16 bytes of
 * IRIG words, then carries each message between its own two flags, and gets its slot number last.
 * A recording puts a 16-byte header before each frame, so a record takes 16 + 2048 = 2064 bytes.
 */
#include "tests/engine/AbcFixture.h"

#include <cstring>

#include "tests/support/TempBaseFolder.h"

namespace cvx::testing {

namespace {
constexpr std::uint8_t kFlag = 0x7E;
constexpr std::size_t kStreamStart = 16;
constexpr std::size_t kSlotByte = 23;
constexpr std::size_t kRecordHeaderBytes = 16;
}  // namespace

TestAbcFrame AbcFrameOf(const std::vector<TestAbcMessage>& messages, int slot, const std::array<std::uint32_t, 4>& irig) {
  TestAbcFrame frame{};
  std::memcpy(frame.data(), irig.data(), sizeof irig);
  std::size_t at = kStreamStart;
  for (const TestAbcMessage& m : messages) {
    const auto length = static_cast<std::size_t>(m.length);
    // A message takes length + 2 bytes with its flags. The first that does not fit ends the list,
    // even if a later one would fit.
    if (at + 2 + length > frame.size()) break;
    frame[at] = kFlag;
    frame[at + 1] = static_cast<std::uint8_t>(m.id);
    for (std::size_t i = 1; i < length; ++i) frame[at + 1 + i] = 0x55;
    // Both bytes must lie within the message and after its label: length 3 allows offset 1 only.
    if (m.wordOffset > 0 && static_cast<std::size_t>(m.wordOffset) + 1 < length) {
      frame[at + 1 + static_cast<std::size_t>(m.wordOffset)] = static_cast<std::uint8_t>(m.word);
      frame[at + 2 + static_cast<std::size_t>(m.wordOffset)] = static_cast<std::uint8_t>(m.word >> 8);
    }
    frame[at + 1 + length] = m.closed ? kFlag : 0x33;
    at += length + 2;
  }
  // Byte 23 lies inside the stream, so the slot replaces a message byte; set before the loop, it
  // would be overwritten.
  frame[kSlotByte] = static_cast<std::uint8_t>(slot);
  return frame;
}

std::vector<std::uint8_t> AbcRecordingBytes(const std::vector<TestAbcRecord>& records) {
  std::vector<std::uint8_t> bytes;
  std::uint32_t counter = 0;
  for (const TestAbcRecord& record : records) {
    const std::uint32_t header[4] = {static_cast<std::uint32_t>(record.bus & 1), 1'700'000'000, counter++,
                                     static_cast<std::uint32_t>(kAbcFrameBytes)};
    const auto* headerBytes = reinterpret_cast<const std::uint8_t*>(header);
    bytes.insert(bytes.end(), headerBytes, headerBytes + kRecordHeaderBytes);
    bytes.insert(bytes.end(), record.frame.begin(), record.frame.end());
  }
  return bytes;
}

void WriteAbcRecording(const std::string& path, const std::vector<TestAbcRecord>& records) {
  const std::vector<std::uint8_t> bytes = AbcRecordingBytes(records);
  WriteFileBytes(path, bytes.data(), bytes.size());
}

}  // namespace cvx::testing
