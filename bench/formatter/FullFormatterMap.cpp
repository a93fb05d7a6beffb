/*
 * Builds a synthetic channel map with known readings in the process-wide engine state, and a
 * second, simpler formatter to hold against the engine's. The first call that asks whether the map
 * loaded constructs it; everything else here relies on that having happened. Each pass then
 * decodes the readings through the map's decode items and writes texts, raw words and error
 * counts. Raw words go into the shared channel map, while texts and counts stay in the plain
 * formatter. Counts build up over passes and appear in the texts, so both sides must be cleared
 * together and run equally often before their rows are compared.
 */
#include "bench/formatter/FullFormatterMap.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/TextUtil.h"
#include "engine/ascbd/PddParameters.h"
#include "engine/channels/ChannelGrid.h"
#include "platform/ByteRecord.h"
#include "tests/engine/FormatterRegistry.h"

namespace cvx::bench {

namespace {

using namespace cvx::testing;

constexpr std::uint32_t kGroupBytes = 4096;
constexpr std::uint32_t kWordsPerGroup = kGroupBytes / 4 - 2;  // the last two words are sequence and check

// The mix of one run of eight channels: data type, integer display format.
struct ChannelKind {
  std::uint32_t type;
  const char* dataType;
  std::int32_t sourceKind;
};
constexpr ChannelKind kMix[] = {
    {kPddTypeFloat, "Float", 2}, {kPddTypeFloat, "Float", 2}, {kPddTypeInt, "Int", 1},   {kPddTypeInt, "Int", 2},
    {kPddTypeUint, "Uint", 1},   {kPddTypeInt, "Int", 0},     {kPddTypeEnum, "Enum", 1}, {kPddTypeBinary, "Binary", 2},
};

// Channels fill a group word by word before the next begins: with 1022 usable words, channel 16385
// lands in group 16 at byte offset 132.
std::uint32_t GroupOf(std::int32_t channel) { return static_cast<std::uint32_t>(channel) / kWordsPerGroup; }
std::uint32_t OffsetOf(std::int32_t channel) { return 4 * (static_cast<std::uint32_t>(channel) % kWordsPerGroup); }

// The registry, the map and the grid; both buffers of every group hold different values, and every
// fifth group is stale in one of them, so that flipping the buffers changes every value and some
// statuses.
struct FullMap {
  FullMap() {
    LastSettings = DefaultLastSettings();
    FormatterRegistry registry;
    // Taken from the last channel's group, so a partly filled group counts too: 16,386 channels
    // need 17 groups.
    const std::uint32_t groups = GroupOf(kFormatterChannels - 1) + 1;
    for (std::uint32_t g = 0; g < groups; ++g) registry.AddGroup(kGroupBytes);
    for (std::int32_t c = 0; c < kFormatterChannels; ++c) {
      const ChannelKind& kind = kMix[c % std::size(kMix)];
      RegistryParameter p;
      p.type = kind.type;
      p.id = static_cast<std::uint32_t>(c);
      p.group = GroupOf(c);
      p.byteOffset = OffsetOf(c);
      p.mask = kind.type == kPddTypeEnum ? 0xFF : 0xFFFFFFFF;
      p.size = 4;
      p.scale = 0.001f;
      p.offset = -500.0f;
      registry.Add(p);
    }
    loaded = LoadRegistry(registry.Build()) == 0;
    std::mt19937 random(11);
    for (std::uint32_t g = 0; g < groups; ++g) {
      // Random words cover the whole of both buffers, and the fixed seed gives the same readings
      // on every run.
      for (std::span<std::uint8_t> buffer : {ReadBufferOf(g), OtherBufferOf(g)}) {
        for (std::size_t i = 0; i + 4 <= buffer.size(); i += 4) {
          const std::uint32_t word = random();
          std::memcpy(buffer.data() + i, &word, 4);
        }
      }
      SetReadStatus(g, 0);
      // 8 lies within the mask 12 that Pass tests, so groups 0, 5, 10 and 15 are the ones marked
      // in their other buffer.
      SetOtherStatus(g, g % 5 == 0 ? 8 : 0);
    }
    ClearChannelMap();
    for (std::int32_t c = 0; c < kFormatterChannels; ++c) {
      const ChannelKind& kind = kMix[c % std::size(kMix)];
      ChannelMapEntry entry = DefaultChannelMapEntry();
      SetFixedText(entry.Name, "1, P" + std::to_string(c));
      SetFixedText(entry.DataType, kind.dataType);
      entry.SourceKind = kind.sourceKind;
      entry.Key[0] = static_cast<std::int32_t>(kRegistryFunctionId);
      entry.Key[1] = static_cast<std::int32_t>(kRegistryInstance);
      entry.Key[2] = static_cast<std::int32_t>(kRegistryChannel);
      // The same number as the parameter's id above, which ties map entry c to registry parameter
      // c.
      entry.Key[3] = c;
      entry.SizeInWords = 1;
      entry.ChannelNumber = static_cast<std::uint32_t>(c);
      ChannelMap.Append(entry, static_cast<std::int32_t>(kind.type));
    }
    // Runs after the last append because it is given the final entry count; Pass depends on the
    // decode items.
    ResolveChannelDecodeItems(ChannelMap.Count());
    BuildChannelGrid();
    RunControl.AcquisitionReady = true;
  }
  bool loaded = false;
};

FullMap& Map() {
  static FullMap map;
  return map;
}

}  // namespace

bool FullFormatterMapLoaded() { return Map().loaded; }

// Entries without a display row are skipped whole, so they neither count errors nor store a raw
// word. Rows are indexed by display row, counters by map entry.
void PlainFormatter::Pass() {
  for (std::int32_t i = 0; i < ChannelMap.Count(); ++i) {
    const DisplayRows shown = ShownDisplayRows(i);
    if (shown.count == 0) continue;
    const ChannelMapEntry& entry = ChannelMap.Entry(i);
    DisplayTextRow& row = rows[static_cast<std::size_t>(shown.first)];
    row.ChannelNumber = static_cast<std::int32_t>(entry.ChannelNumber);
    const std::int32_t index = ChannelMap.DecodeItem(i).DecodeIndex;
    std::int32_t status = 0;
    std::uint32_t raw = 0;
    switch (static_cast<std::uint32_t>(ChannelMap.DecodeItem(i).DecodeType)) {
      case kPddTypeFloat: {
        const auto r = GetPddFloatValue(index);
        std::snprintf(row.Value, sizeof row.Value, "%-7.6f", r.value);
        status = r.status;
        raw = std::bit_cast<std::uint32_t>(r.value);
        break;
      }
      case kPddTypeInt: {
        const auto r = GetPddIntValue(index);
        // The bits travel as unsigned; the false flag makes the decimal form signed again.
        Integer(row, static_cast<std::uint32_t>(r.value), entry.SourceKind, false);
        status = r.status;
        raw = static_cast<std::uint32_t>(r.value);
        break;
      }
      case kPddTypeUint: {
        const auto r = GetPddUintValue(index);
        Integer(row, r.value, entry.SourceKind, true);
        status = r.status;
        raw = r.value;
        break;
      }
      case kPddTypeEnum: {
        const auto r = GetPddEnumValue(index);
        std::snprintf(row.Value, sizeof row.Value, "%d", r.value);
        status = r.status;
        raw = r.value;
        break;
      }
      default: {
        // Zeroed first, so bytes the read leaves unwritten print as 00.
        std::uint8_t bytes[4] = {};
        status = GetPddBinaryValue(index, bytes);
        std::snprintf(row.Value, sizeof row.Value, "%2.2x %2.2x %2.2x %2.2x ", bytes[0], bytes[1], bytes[2], bytes[3]);
        std::memcpy(&raw, bytes, 4);
        break;
      }
    }
    ChannelMap.SetRawWord(i, static_cast<std::int32_t>(raw));
    // Counted before the text is made, so the row shows this pass's error: a first status of 8
    // gives "00" and "Bad   [1]".
    if (status & 12) ++counters[static_cast<std::size_t>(i)];
    std::snprintf(row.Status, sizeof row.Status, "%d%d", (status >> 1) & 1, status & 1);
    std::snprintf(row.GroupStatus, sizeof row.GroupStatus, "%s   [%u]", (status & 12) ? "Bad" : "Good",
                  counters[static_cast<std::size_t>(i)]);
  }
}

// Kind 0 gives binary digits, 1 decimal, anything else padded hex. The value 0xFFFFFFFF reads -1
// or 4294967295 under kind 1, depending on the flag, and 255 reads "0x 000000FF" under kind 2.
void PlainFormatter::Integer(DisplayTextRow& row, std::uint32_t value, std::int32_t kind, bool isUnsigned) {
  if (kind == 0) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", value);
    std::snprintf(row.Value, sizeof row.Value, "%s", HexToBinaryText(hex).c_str());
  } else if (kind == 1) {
    if (isUnsigned) {
      std::snprintf(row.Value, sizeof row.Value, "%u", value);
    } else {
      std::snprintf(row.Value, sizeof row.Value, "%d", static_cast<std::int32_t>(value));
    }
  } else {
    std::snprintf(row.Value, sizeof row.Value, "0x %08X", value);
  }
}

PlainFormatter& Plain() {
  static PlainFormatter plain;
  return plain;
}

void ClearCounters() {
  for (std::int32_t i = 0; i < kFormatterChannels; ++i) ChannelMap.StatusErrorCounter(i) = 0;
  std::fill(Plain().counters.begin(), Plain().counters.end(), 0u);
}

// Channel numbers are compared but not printed, so a reported pair with identical texts differs in
// its number.
bool SameRowTexts(std::int32_t r) {
  const DisplayTextRow& a = DisplayTable.Row(r);
  const DisplayTextRow& b = Plain().rows[static_cast<std::size_t>(r)];
  if (a.ChannelNumber == b.ChannelNumber && std::strcmp(a.Value, b.Value) == 0 &&
      std::strcmp(a.Status, b.Status) == 0 && std::strcmp(a.GroupStatus, b.GroupStatus) == 0) {
    return true;
  }
  std::fprintf(stderr, "row %d: [%s|%s|%s] against [%s|%s|%s]\n", r, a.Value, a.Status, a.GroupStatus, b.Value,
               b.Status, b.GroupStatus);
  return false;
}

}  // namespace cvx::bench
