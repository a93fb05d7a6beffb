// A/B/C frames and recordings made by the tests themselves, from the wire and file formats alone: frames
// of messages with the ring slot in byte 23, and recordings of 2,064-byte records.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/abc/AbcFrameRing.h"

namespace cvx::testing {

using TestAbcFrame = std::array<std::uint8_t, kAbcFrameBytes>;

struct TestAbcMessage {
  int id;
  int length;  // the label byte and what follows it up to the closing flag
  bool closed = true;
  // Written little-endian at this offset from the label byte, when the message is long enough.
  std::uint16_t word = 0;
  int wordOffset = 0;
};

// A frame of the messages one after the other (those that fit), the rest 0; slot in byte 23 and IRIG
// words 0..3 as given.
TestAbcFrame AbcFrameOf(const std::vector<TestAbcMessage>& messages, int slot,
                        const std::array<std::uint32_t, 4>& irig = {});

struct TestAbcRecord {
  int bus;
  TestAbcFrame frame;
};
// The bytes of a recording of the records (record counter from 0, discretes 0).
std::vector<std::uint8_t> AbcRecordingBytes(const std::vector<TestAbcRecord>& records);
void WriteAbcRecording(const std::string& path, const std::vector<TestAbcRecord>& records);

}  // namespace cvx::testing
