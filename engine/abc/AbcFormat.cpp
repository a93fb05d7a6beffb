/*
 * Builds recording headers and finds the messages in a frame. TakeAbcFrame joins the parts: it
 * takes the loaded definition's lengths, walks the frame's stream with them and stores frame and
 * index together in AbcFrames.
 */
#include "engine/abc/AbcFormat.h"

#include <algorithm>
#include <cstring>

#include "engine/IrigTime.h"
#include "engine/abc/AbcDefinition.h"

namespace cvx {

AbcRecordHeader MakeAbcRecordHeader(int bus, std::uint32_t discreteInputs, std::uint32_t counter,
                                    std::uint32_t writeTime) {
  AbcRecordHeader header{};
  // Inputs 0xA on bus 1 give 0xA0000001.
  header.SourceWord = (discreteInputs & 0xF) << 28 | (bus == 0 ? 0u : 1u);
  header.WriteTime = writeTime;
  header.RecordCounter = counter;
  header.FrameLength = static_cast<std::uint32_t>(kAbcFrameBytes);
  return header;
}

int AbcRecordBus(const AbcRecordHeader& header) { return static_cast<int>(header.SourceWord & 1); }

std::uint64_t AbcFrameIrig(AbcFrame frame) {
  std::uint32_t words[4];
  std::memcpy(words, frame.data(), sizeof words);
  return PackIrigWords(words[0], words[1], words[2], words[3]);
}

AbcMessagePositions IndexAbcFrameMessages(AbcFrame frame, const AbcLengthTable& lengths) {
  AbcMessagePositions positions{};
  const std::uint8_t* stream = frame.data() + kAbcStreamStart;
  // Every byte the walk looks at lies inside the stream, whatever lengths the definition gives.
  std::size_t at = 0;
  while (at + 1 < kAbcStreamBytes && stream[at] == kAbcFlag) {
    const std::uint8_t label = stream[at + 1];
    std::int32_t length = lengths[label];
    // While no definition is loaded all lengths are 0, so the walk ends at the first label below
    // 130.
    if (length == 0) {
      if (label < kAbcFirstDefaultLengthId) break;
      length = kAbcDefaultLength;
    }
    if (length < 0 || length > kAbcMostMessageLength) break;
    // With a flag at 0 and length 3, the label is at 1, the closing flag at 4 and the next message
    // at 5.
    const std::size_t closing = at + 1 + static_cast<std::size_t>(length);
    if (closing >= kAbcStreamBytes) break;
    // Never 0, which means not in the frame. Stored before the closing flag is tested, so a
    // message that lacks it is still indexed; a repeated label keeps its last position.
    positions[label] = static_cast<std::uint16_t>(at + 1);
    if (stream[closing] != kAbcFlag) break;
    at = closing + 1;
  }
  return positions;
}

int TakeAbcFrame(int bus, AbcFrame frame) {
  return AbcFrames.StoreFrame(bus, frame, IndexAbcFrameMessages(frame, AbcDefinitions.MessageLengths()));
}

std::uint64_t AbcRecordingLimitBytes(std::uint32_t minutes, std::uint32_t recordsPerMinute) {
  const std::uint64_t records = std::uint64_t{std::max(minutes, 1u)} * recordsPerMinute;
  // One minute at 4800 records gives 4799 x 2064 = 9,905,136 bytes. The test keeps 0 records from
  // wrapping around.
  return records > 0 ? (records - 1) * kAbcRecordBytes : 0;
}

}  // namespace cvx
