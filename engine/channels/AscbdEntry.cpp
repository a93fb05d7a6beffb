/*
 * Builds ASCB-D channel-map entries from row fields that the caller has gathered. The data type's
 * text drives the derived values: it decides whether the size counts bytes or bits, hence the word
 * count, and through its type code the source kind. MakeAscbdEntry puts these on top of a default
 * entry.
 */
#include "engine/channels/AscbdEntry.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/LastSettings.h"
#include "engine/TextUtil.h"
#include "engine/ascbd/PddParameters.h"
#include "engine/channels/ChannelDecode.h"
#include "platform/ByteRecord.h"
#include "platform/db/DbText.h"

namespace cvx {

bool AscbdSizeCountsBytes(std::string_view dataType) {
  return EqualWithoutCase(dataType, "Binary") || EqualWithoutCase(dataType, "Text") ||
         EqualWithoutCase(dataType, "Bitfield");
}

std::int32_t AscbdWordCount(std::string_view dataType, std::int64_t size) {
  const std::int64_t unit = AscbdSizeCountsBytes(dataType) ? 4 : 32;
  // Without this, a zero size would round to 0 words. Above it, 5 Text bytes give (5 + 3) / 4 = 2
  // words, and 33 Int bits give (33 + 31) / 32 = 2.
  if (size < unit) return 1;
  return static_cast<std::int32_t>(std::min<std::int64_t>((size + unit - 1) / unit, INT32_MAX));
}

std::int32_t AscbdSourceKind(std::string_view dataType) { return AscbdSourceKindOfType(DataTypeCodeOf(dataType)); }

std::int32_t AscbdSourceKindOfType(std::int32_t typeCode) {
  const bool integer =
      typeCode == static_cast<std::int32_t>(kPddTypeInt) || typeCode == static_cast<std::int32_t>(kPddTypeUint);
  // An unknown type text arrives as code 7 and so gets 2, which the formatter shows as hexadecimal
  // for Enum and status values.
  return integer ? LastSettings.IntegerDisplayFormat : 2;
}

std::string AnsiText(std::string_view utf8) {
  // Plain ASCII, what database names nearly always are, is the same in both.
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return std::string(utf8);
  }
  const std::u16string wide = Utf8ToUtf16(utf8);
  // Every UTF-16 unit gives at most one byte (a surrogate pair one '?').
  std::string text(wide.size() + 1, '\0');
  CopyWideToAnsi(text.data(), wide, text.size());
  // The buffer began as zeros, so the first NUL marks the end of the converted text; a NUL inside
  // the input would cut it there too.
  text.resize(std::strlen(text.c_str()));
  return text;
}

ChannelMapEntry MakeAscbdEntry(const AscbdEntryFields& fields) {
  ChannelMapEntry entry = DefaultChannelMapEntry();
  // The look-up reads these in order as function id, instance, channel and parameter id.
  for (int k = 0; k < 4; ++k) entry.Key[k] = fields.key[k];
  entry.SourceSize = fields.size;
  SetFixedText(entry.DataType, fields.dataType);
  SetFixedText(entry.Units, fields.units);
  SetFixedText(entry.Name, fields.name);
  SetFixedText(entry.Description, fields.description);
  SetFixedText(entry.Group, fields.group);
  SetFixedText(entry.FullName, std::string_view(fields.fullName).substr(0, 146));
  // The test is for presence, not value: a given 0 replaces the default.
  if (fields.rate) entry.Rate = *fields.rate;
  if (fields.minimum) entry.Minimum = *fields.minimum;
  if (fields.maximum) entry.Maximum = *fields.maximum;
  if (fields.resolution) entry.Resolution = *fields.resolution;
  if (fields.scale) entry.Scale = *fields.scale;
  if (fields.offset) entry.Offset = *fields.offset;
  entry.SizeInWords = AscbdWordCount(fields.dataType, fields.size);
  entry.SourceKind = AscbdSourceKind(fields.dataType);
  return entry;
}

}  // namespace cvx
