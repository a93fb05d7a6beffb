#include "engine/channels/ChannelFormatter.h"

#include "engine/AnalogValue.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "engine/A429LabelTable.h"
#include "engine/Arinc429Word.h"
#include "engine/Arinc717Values.h"
#include "engine/LastSettings.h"
#include "engine/NumberText.h"
#include "engine/RunControl.h"
#include "engine/RunLog.h"
#include "engine/ZeroedTable.h"
#include "engine/abc/AbcFrameRing.h"
#include "engine/adapter/AdapterTables.h"
#include "engine/ascbd/PddParameters.h"
#include "engine/channels/ChannelMapPeers.h"
#include "engine/channels/Channelmap.h"
#include "engine/channels/CsvCapture.h"
#include "engine/channels/DisplayTable.h"
#include "engine/channels/SharedMemory.h"
#include "platform/ByteRecord.h"

namespace cvx {

namespace {

constexpr std::int32_t kStatusErrorBits = 12;
constexpr std::size_t kValueBufferBytes = 65536;
// Room for the longest text made here: a "%f" of a huge double and the units after it.
constexpr std::size_t kScratchBytes = kFixedTextMax + 64;
constexpr std::int32_t kAnalogWithUnits = 200;
constexpr std::int32_t kAbcTwosComplement = 3;

// What the last pass wrote into the first row of a single-word ASCB-D entry: when the next reading is the
// same, so are the texts, and the row is left alone. All-zero bytes remember nothing.
struct RowWritten {
  bool remembered = false;
  std::int32_t entry = 0;
  std::uint32_t value = 0;
  std::int32_t status = 0;
  std::uint32_t counter = 0;
  bool operator==(const RowWritten&) const = default;
};

// What every remembered row depends on besides its reading.
struct PassKey {
  std::uint64_t mapRevision = ~0ull;
  std::int32_t mapCount = -1;
  std::uint64_t tableGeneration = ~0ull;
  std::int32_t statusFormat = -1;
  bool operator==(const PassKey&) const = default;
};

// An ASCB-A/B/C value read while nobody read its row: the row shows it when it is read again in a frame
// that lacks the message, as it would have had every pass written it.
struct AbcUnshown {
  bool held = false;
  double value = 0;
};

// The tables take memory only for the rows and bytes the passes use.
struct FormatterState {
  ZeroedArray<std::uint8_t> valueBuffer{kValueBufferBytes};
  ZeroedArray<RowWritten> written{kDisplayTableRows};
  ZeroedArray<AbcUnshown> abcUnshown{kDisplayTableRows};
  PassKey key;
};

FormatterState Formatter;

struct Pass {
  ReadDisplayRows readers;
  bool csv = false;
  bool ready = false;
  bool lettersFormat = false;  // StatusDisplayFormat 1: "FV" .. "SC"
  bool abcMode = false;
  std::uint32_t abcSlot = 0;
};

std::string_view View(const char* begin, const char* end) {
  return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

template <std::size_t N>
void SetText(char (&field)[N], std::string_view text) {
  const std::size_t n = std::min(text.size(), N - 1);
  if (n > 0) std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

char* Append(char* out, std::string_view text) {
  if (!text.empty()) std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

void ClearTexts(DisplayTextRow& row) {
  row.Value[0] = '\0';
  row.Status[0] = '\0';
  row.GroupStatus[0] = '\0';
}

void ForgetRow(std::int32_t row) { Formatter.written[static_cast<std::size_t>(row)] = RowWritten{}; }

// The texts of an entry's continuation rows when only its first row carries a value.
void ClearContinuationRows(DisplayRows rows) {
  for (std::int32_t k = 1; k < rows.count; ++k) ClearTexts(DisplayTable.Row(rows.first + k));
}

void WriteChannelNumbers(const ChannelMapEntry& entry, DisplayRows rows) {
  for (std::int32_t k = 0; k < rows.count; ++k) {
    DisplayTable.Row(rows.first + k).ChannelNumber =
        static_cast<std::int32_t>(entry.ChannelNumber + static_cast<std::uint32_t>(k));
  }
}

std::string_view GroupWord(std::int32_t status, bool lettersFormat) {
  static constexpr std::string_view kLetters[4] = {"FV", "FC", "SV", "SC"};
  if (lettersFormat) return kLetters[((status & 8) ? 2 : 0) + ((status & 4) ? 1 : 0)];
  return (status & kStatusErrorBits) ? "Bad" : "Good";
}

bool LettersFormat() { return LastSettings.StatusDisplayFormat == 1; }

void LogFirstStatusError() {
  const LogTimeText time = LogTimeNow();
  const std::uint64_t irig = Frames.LatestFrameIrig;
  const auto high = static_cast<std::uint32_t>(irig >> 32);
  const auto low = static_cast<std::uint32_t>(irig);
  RunLogWrite("\n%-25s First Status Error Detected:", time.text);
  RunLogWrite("\n%-25s    IRIG Time:      %03X:%02X:%02X:%02X.%06lX", time.text, high >> 16, (high >> 8) & 0xFF,
              high & 0xFF, low >> 24, static_cast<unsigned long>(low & 0xFFFFFF));
  RunLogWrite("\n%-25s    ASCB Frame Num: 0x%08lX", time.text,
              static_cast<unsigned long>(Frames.CurrentFrameNumber.load()));
}

// Every entry asks on every pass; few count.
[[gnu::noinline]] void CountAStatusError(std::int32_t entry) {
  ++ChannelMap.StatusErrorCounter(entry);
  ChannelMap.TotalStatusErrorCount.fetch_add(1, std::memory_order_relaxed);
  if (RunControl.StatusErrorLogArmed.exchange(false)) LogFirstStatusError();
}

inline void CountStatusError(std::int32_t status, std::int32_t entry) {
  if ((status & kStatusErrorBits) != 0) CountAStatusError(entry);
}

void WriteStatusTexts(std::int32_t status, DisplayTextRow& row, std::uint32_t counter, bool lettersFormat) {
  row.Status[0] = (status & 2) ? '1' : '0';
  row.Status[1] = (status & 1) ? '1' : '0';
  row.Status[2] = '\0';
  char text[kDisplayTextBytes];
  char* p = Append(text, GroupWord(status, lettersFormat));
  p = Append(p, "   [");
  p = WriteUnsignedDecimal(p, counter);
  *p++ = ']';
  SetText(row.GroupStatus, View(text, p));
}

// The status " %4.1f mS " of a rate or period, and the group text writeGroup puts after a blank.
template <typename WriteGroup>
void WriteRateStatus(std::int32_t row, double milliseconds, WriteGroup writeGroup) {
  if (!DisplayTableState::IsDisplayRow(row)) return;
  DisplayTextRow& target = DisplayTable.Row(row);
  char text[kScratchBytes];
  SetText(target.Status, View(text, Append(WriteFixed(Append(text, " "), milliseconds, 1, 4, false), " mS ")));
  SetText(target.GroupStatus, View(text, writeGroup(Append(text, " "))));
}

// "%d", "%u" or "0x %08X" of an integer reading by the entry's display format, or its binary digits.
char* WriteIntegerText(char* out, std::uint32_t value, std::int32_t sourceKind, bool isUnsigned) {
  switch (sourceKind) {
    case 0: return WriteBinaryOfHex(out, value);
    case 1: return isUnsigned ? WriteUnsignedDecimal(out, value) : WriteDecimal(out, static_cast<std::int32_t>(value));
    case 2: return WriteHex(Append(out, "0x "), value, 8, true);
    default: return out;
  }
}

char* WriteEnumText(char* out, std::uint8_t value, const ChannelMapEntry& entry) {
  switch (entry.SourceKind) {
    case 0: out = WriteBinaryOfHex(out, value); break;
    case 1: out = WriteDecimal(out, value); break;
    case 2: out = WriteHex(Append(out, "0x "), value, 2, true); break;
    default: break;
  }
  const EnumStateTables* tables = ChannelMapPeers.enumStates;
  if (entry.EnumReference == 0 || !tables) return out;
  const std::string_view state = tables->StateText(entry.EnumReference, value);
  out = Append(out, "  ");
  return Append(out, state.substr(0, kDisplayTextBytes));
}

// The CSV fields of an entry whose first row holds its value: one value field per display row.
void CsvFirstRowValue(const DisplayRows& rows) {
  CsvCapture.Value(FixedText(DisplayTable.Row(rows.first).Value));
  CsvCapture.Values({}, rows.count - 1);
}

// The same text in every value field and in the status and group fields of an entry.
void CsvSameFields(std::string_view field, std::int32_t values) {
  CsvCapture.Values(field, values);
  CsvCapture.Status(field);
  CsvCapture.Group(field);
}

// ---- ASCB-D ------------------------------------------------------------------------------------------

// A single-word reading: raw word, shared-memory slot, counting, and, for a row that is read, the texts
// unless the same reading is in the row already.
template <typename WriteValueText>
[[gnu::noinline]] void ShowSingleWordTexts(std::int32_t i, DisplayRows rows, std::uint32_t raw, std::int32_t status,
                                           const Pass& pass, bool rememberable, WriteValueText writeValueText) {
  const std::uint32_t counter = ChannelMap.StatusErrorCounter(i);
  RowWritten& written = Formatter.written[static_cast<std::size_t>(rows.first)];
  const RowWritten now{true, i, raw, status, counter};
  DisplayTextRow& row = DisplayTable.Row(rows.first);
  if (!rememberable || written != now) {
    char text[kScratchBytes];
    SetText(row.Value, View(text, writeValueText(text)));
    WriteStatusTexts(status, row, counter, pass.lettersFormat);
    ClearContinuationRows(rows);
    written = rememberable ? now : RowWritten{};
  }
  if (pass.csv) {
    CsvFirstRowValue(rows);
    CsvCapture.Status(FixedText(row.Status));
    CsvCapture.Group(GroupWord(status, pass.lettersFormat));
  }
}

// Inline: most rows of a live pass are read by nobody, and then only this runs.
template <typename WriteValueText>
inline void ShowSingleWord(std::int32_t i, DisplayRows rows, std::uint32_t raw, std::int32_t status, const Pass& pass,
                           bool texts, bool rememberable, WriteValueText writeValueText) {
  ChannelMap.SetRawWord(i, static_cast<std::int32_t>(raw));
  SharedMemory.WriteSlot(rows.first, raw, static_cast<std::uint32_t>(status));
  CountStatusError(status, i);
  // The remembered reading stays that of the texts in the row, so a row read again is made anew.
  if (texts) ShowSingleWordTexts(i, rows, raw, status, pass, rememberable, writeValueText);
}

// "%2.2x %2.2x %2.2x %2.2x " of a word's 4 bytes in memory order.
char* WriteByteWord(char* out, const std::uint8_t* bytes) {
  for (int b = 0; b < 4; ++b) {
    out = WriteHex(out, bytes[b], 2, false);
    *out++ = ' ';
  }
  return out;
}

// A word's 4 characters, with a blank for each byte that is not printable.
char* WriteTextWord(char* out, const std::uint8_t* bytes) {
  for (int b = 0; b < 4; ++b) *out++ = (bytes[b] >= 32 && bytes[b] <= 126) ? static_cast<char>(bytes[b]) : ' ';
  return out;
}

// Binary, Bitfield and Text: one word per display row, each with its own slot and status texts.
template <typename Getter>
void ShowMultiWord(std::int32_t i, DisplayRows rows, const Pass& pass, bool texts, Getter getter, bool asText) {
  // Only single-word entries' rows are remembered, and a row that is not read keeps its texts.
  if (texts) ForgetRow(rows.first);
  std::uint8_t* buffer = Formatter.valueBuffer.Data();
  const std::size_t bytes = std::size_t{4} * static_cast<std::size_t>(rows.count);
  std::memset(buffer, 0, bytes);
  const std::int32_t status = getter(std::span<std::uint8_t>(buffer, bytes));
  std::uint32_t first;
  std::memcpy(&first, buffer, 4);
  ChannelMap.SetRawWord(i, static_cast<std::int32_t>(first));
  for (std::int32_t k = 0; k < rows.count; ++k) {
    const std::uint8_t* word = buffer + 4 * static_cast<std::size_t>(k);
    std::uint32_t value;
    std::memcpy(&value, word, 4);
    SharedMemory.WriteSlot(rows.first + k, value, static_cast<std::uint32_t>(status));
    if (!texts) {
      CountStatusError(status, i);
      continue;
    }
    DisplayTextRow& row = DisplayTable.Row(rows.first + k);
    char text[kDisplayTextBytes];
    SetText(row.Value, View(text, asText ? WriteTextWord(text, word) : WriteByteWord(text, word)));
    UpdateParameterStatus(status, rows.first + k, i);
    if (pass.csv) CsvCapture.Value(FixedText(row.Value));
  }
  if (pass.csv) {
    CsvCapture.Status(FixedText(DisplayTable.Row(rows.first + rows.count - 1).Status));
    CsvCapture.Group(GroupWord(status, pass.lettersFormat));
  }
}

void FormatAscbd(std::int32_t i, const ChannelMapEntry& entry, const ChannelDecodeItem& item, DisplayRows rows,
                 const Pass& pass, bool texts) {
  if (!pass.ready) {
    // The rows keep what they showed; the capture keeps its columns.
    if (pass.csv) CsvSameFields({}, rows.count);
    return;
  }
  const std::int32_t index = item.DecodeIndex;
  switch (static_cast<std::uint32_t>(item.DecodeType)) {
    case kPddTypeFloat: {
      const PddReading<float> reading = GetPddFloatValue(index);
      ShowSingleWord(i, rows, std::bit_cast<std::uint32_t>(reading.value), reading.status, pass, texts, true,
                     [&](char* out) { return WriteFixed(out, reading.value, 6, 7, true); });
      return;
    }
    case kPddTypeInt: {
      const PddReading<std::int32_t> reading = GetPddIntValue(index);
      const auto raw = static_cast<std::uint32_t>(reading.value);
      ShowSingleWord(i, rows, raw, reading.status, pass, texts, true,
                     [&](char* out) { return WriteIntegerText(out, raw, entry.SourceKind, false); });
      return;
    }
    case kPddTypeUint: {
      const PddReading<std::uint32_t> reading = GetPddUintValue(index);
      ShowSingleWord(i, rows, reading.value, reading.status, pass, texts, true,
                     [&](char* out) { return WriteIntegerText(out, reading.value, entry.SourceKind, true); });
      return;
    }
    case kPddTypeStatus: {
      const PddReading<std::uint8_t> reading = GetPddStatusValue(index);
      ShowSingleWord(i, rows, reading.value, reading.status, pass, texts, true,
                     [&](char* out) { return WriteIntegerText(out, reading.value, entry.SourceKind, false); });
      return;
    }
    case kPddTypeEnum: {
      const PddReading<std::uint8_t> reading = GetPddEnumValue(index);
      // A state text can change under the same reference when the tables are reloaded.
      ShowSingleWord(i, rows, reading.value, reading.status, pass, texts, entry.EnumReference == 0,
                     [&](char* out) { return WriteEnumText(out, reading.value, entry); });
      return;
    }
    case kPddTypeBinary:
      ShowMultiWord(
          i, rows, pass, texts, [&](std::span<std::uint8_t> to) { return GetPddBinaryValue(index, to); }, false);
      return;
    case kPddTypeBitfield:
      ShowMultiWord(
          i, rows, pass, texts, [&](std::span<std::uint8_t> to) { return GetPddBitfieldValue(index, to); }, false);
      return;
    case kPddTypeText:
      ShowMultiWord(
          i, rows, pass, texts, [&](std::span<std::uint8_t> to) { return GetPddTextValue(index, to); }, true);
      return;
    default:
      // A registry index is only ever bound with a type of the registry.
      if (pass.csv) CsvSameFields({}, rows.count);
      return;
  }
}

void FormatNotFound(DisplayRows rows, const Pass& pass, bool texts) {
  if (!texts) return;
  DisplayTextRow& row = DisplayTable.Row(rows.first);
  SetText(row.Value, pass.ready ? "Not Found in ESCAPE" : "");
  row.Status[0] = '\0';
  row.GroupStatus[0] = '\0';
  ClearContinuationRows(rows);
  if (pass.csv) CsvSameFields(pass.ready ? "NF" : "", rows.count);
}

// ---- ARINC-429 ---------------------------------------------------------------------------------------

bool IsTransmitChannel(std::int32_t channel) { return channel == 4 || channel == 5; }

void FormatArinc429(const ChannelMapEntry& entry, DisplayRows rows, const Pass& pass, bool texts) {
  const bool transmit = IsTransmitChannel(entry.Key[2]);
  // A receive key outside the table reads as a label never received.
  const A429LabelReading reading = transmit ? A429LabelReading{0, static_cast<std::uint32_t>(entry.WordTemplate), 0, 0}
                                            : A429LabelTable.Read(entry.Key[1], entry.Key[2], entry.Key[3]);
  if (!texts) {
    // The slot's value comes out of the text's making; the text stays here.
    if (entry.SourceKind == kA429Eng) return;
    char text[kDisplayTextBytes];
    std::uint32_t slotValue = 0;
    WriteArinc429CellText(text, reading.Word, entry.SourceKind, slotValue);
    SharedMemory.WriteValue(rows.first, slotValue);
    return;
  }
  DisplayTextRow& row = DisplayTable.Row(rows.first);
  if (entry.SourceKind == kA429Eng) {
    row.Value[0] = '\0';
  } else {
    char text[kDisplayTextBytes];
    std::uint32_t slotValue = 0;
    SetText(row.Value, View(text, WriteArinc429CellText(text, reading.Word, entry.SourceKind, slotValue)));
    SharedMemory.WriteValue(rows.first, slotValue);
  }
  if (transmit) {
    SetText(row.Status, " TX ---> ");
    row.GroupStatus[0] = '\0';
  } else {
    UpdateA429Status(reading.Period / 1000.0, reading.Count, rows.first);
  }
  ClearContinuationRows(rows);
  if (!pass.csv) return;
  CsvFirstRowValue(rows);
  CsvCapture.Status(transmit ? std::string_view() : FixedText(row.Status));
  CsvCapture.Group(transmit ? std::string_view(" TX ---> ") : FixedText(row.GroupStatus));
}

// ---- analog ------------------------------------------------------------------------------------------

// The f32 bits of a value from scaling that a MAP file sets: beyond the float range it is an infinity,
// which a plain conversion does not promise.
std::uint32_t FloatBits(double value) {
  constexpr double kLargest = std::numeric_limits<float>::max();
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  const float f = value > kLargest ? kInfinity : value < -kLargest ? -kInfinity : static_cast<float>(value);
  return std::bit_cast<std::uint32_t>(f);
}

void FormatAnalog(std::int32_t i, const ChannelMapEntry& entry, DisplayRows rows, const Pass& pass, bool texts) {
  const bool keysValid = IsAdapterId(entry.Key[1]) && entry.Key[2] >= 0 && entry.Key[2] < 4;
  // An adapter never heard from has a zero record, as do keys outside the tables.
  const AdapterStatusRecord status = keysValid ? AdapterLink.StatusSnapshot(entry.Key[1]) : AdapterStatusRecord{};
  const std::uint16_t count = keysValid ? status.AnalogInputCounts[entry.Key[2]] : 0;
  const double volts = AnalogCountToVolts(count);
  const double value = ScaleAnalogVolts(volts, {entry.Scale, entry.Minimum, entry.Maximum, entry.Offset});
  // The raw word is the converter's own reading; the slot carries the value as a float, as Float
  // parameters do, so that other programs can read it.
  ChannelMap.SetRawWord(i, count);
  SharedMemory.WriteValue(rows.first, FloatBits(value));
  if (!texts) return;
  DisplayTextRow& row = DisplayTable.Row(rows.first);
  char text[kScratchBytes];
  char* end = WriteFixed(text, entry.SourceKind == kAnalogWithUnits ? value : volts, 4, 6, false);
  if (entry.SourceKind == kAnalogWithUnits) end = Append(Append(end, "  "), FixedText(entry.Units));
  SetText(row.Value, View(text, end));
  UpdateAnalogStatus(entry.Rate, status.FrameCount, rows.first);
  ClearContinuationRows(rows);
  if (!pass.csv) return;
  CsvFirstRowValue(rows);
  CsvCapture.Status(FixedText(row.Status));
  CsvCapture.Group(FixedText(row.GroupStatus));
}

// ---- ARINC-717 ---------------------------------------------------------------------------------------

void FormatArinc717(const ChannelDecodeItem& item, DisplayRows rows, const Pass& pass, bool texts) {
  if (!texts) return;
  char value[kArinc717ValueTextBytes] = {};
  std::uint32_t count = 0;
  DisplayTextRow& row = DisplayTable.Row(rows.first);
  const Arinc717Read read = Arinc717Values.Read(item.ExtraIndex, value, count);
  SetText(row.Value,
          read == Arinc717Read::NoParameter ? std::string_view("Not Found in Spreadsheet") : FixedText(value));
  char text[kDisplayTextBytes];
  char* p = Append(text, "RxCnt  [");
  p = WriteDecimal(p, static_cast<std::int32_t>(count));
  *p++ = ']';
  SetText(row.Status, View(text, p));
  row.GroupStatus[0] = '\0';
  ClearContinuationRows(rows);
  if (!pass.csv) return;
  CsvFirstRowValue(rows);
  CsvCapture.Status({});
  CsvCapture.Group(FixedText(row.Status));
}

// ---- ASCB-A/B/C --------------------------------------------------------------------------------------

// The variable's value, or false when its message is not in the current frame (or the keys reach
// outside it).
bool ReadAbcValue(const ChannelMapEntry& entry, const Pass& pass, double& value) {
  if (!pass.abcMode || pass.abcSlot >= static_cast<std::uint32_t>(kAbcRingSlots)) return false;
  const int slot = static_cast<int>(pass.abcSlot);
  const int bus = entry.Key[2] == 0 ? 0 : 1;
  const std::int32_t startBit = entry.Key[1];
  const std::int32_t offset = entry.Key[3];
  if (startBit < 0 || startBit > 31 || offset < 0) return false;
  const std::optional<std::uint16_t> word =
      AbcFrames.ReadMessageWord(bus, slot, entry.Key[0], static_cast<std::size_t>(offset));
  if (!word) return false;
  const std::uint16_t raw = *word;
  const int bits = std::clamp(entry.SourceSize, 1, 32);
  const std::uint32_t mask = bits == 32 ? ~0u : (1u << bits) - 1;
  const std::uint32_t field = (std::uint32_t{raw} >> startBit) & mask;
  const bool negative = entry.TypeCode == kAbcTwosComplement && bits < 32 && ((field >> (bits - 1)) & 1);
  value = negative ? static_cast<double>(static_cast<std::int32_t>(field | ~mask)) : static_cast<double>(field);
  return true;
}

void FormatAscbAbc(const ChannelMapEntry& entry, DisplayRows rows, const Pass& pass, bool texts) {
  double value = 0;
  const bool inFrame = ReadAbcValue(entry, pass, value);
  AbcUnshown& unshown = Formatter.abcUnshown[static_cast<std::size_t>(rows.first)];
  if (!texts) {
    if (inFrame) unshown = {true, value};
    return;
  }
  // A message that is not in this frame leaves the row as it was, or as the last frame with it while
  // nobody read the row would have left it.
  if (inFrame || unshown.held) {
    char text[kScratchBytes];
    const double shown = inFrame ? value : unshown.value;
    SetText(DisplayTable.Row(rows.first).Value, View(text, WriteFixed(text, shown * entry.Resolution, 6, 7, true)));
    unshown = {};
  }
  if (!pass.csv) return;
  if (!inFrame) {
    CsvSameFields({}, rows.count);
    return;
  }
  CsvFirstRowValue(rows);
  CsvCapture.Status({});
  CsvCapture.Group({});
}

// ---- the pass ----------------------------------------------------------------------------------------

Pass BeginPass() {
  const PassKey key{ChannelMap.Revision(), ChannelMap.Count(), DisplayTable.Generation(),
                    LastSettings.StatusDisplayFormat};
  if (!(key == Formatter.key)) {
    Formatter.written.Zero();
    Formatter.abcUnshown.Zero();
    Formatter.key = key;
  }
  Pass pass;
  pass.readers = DisplayReaders.Now();
  pass.csv = RunControl.CsvCaptureActive && CsvCapture.Running();
  pass.ready = RunControl.AcquisitionReady;
  pass.lettersFormat = LettersFormat();
  // The A/B/C index is by ring slot, which CurrentFrameNumber is only in the A/B/C modes.
  pass.abcMode = LastSettings.AcquisitionMode == kModeAbcLive || LastSettings.AcquisitionMode == kModeAbcPlayback;
  pass.abcSlot = Frames.CurrentFrameNumber;
  return pass;
}

// The texts only of rows someone reads: the capture reads every entry's.
void FormatEntry(std::int32_t i, DisplayRows rows, const Pass& pass) {
  const ChannelMapEntry& entry = ChannelMap.Entry(i);
  // Every entry below the count is stored, so the items need no preparing.
  const ChannelDecodeItem& item = std::as_const(ChannelMap).DecodeItem(i);
  const bool texts = pass.csv || pass.readers.Reads(rows);
  if (texts) WriteChannelNumbers(entry, rows);
  if (pass.csv) CsvCapture.EntryHead(FixedText(item.CsvName), FixedText(entry.DataType), FixedText(entry.Units));
  if (item.DecodeIndex >= 0) {
    FormatAscbd(i, entry, item, rows, pass, texts);
    return;
  }
  ForgetRow(rows.first);
  switch (item.DecodeIndex) {
    case kDecodeArinc429: FormatArinc429(entry, rows, pass, texts); return;
    case kDecodeAnalog: FormatAnalog(i, entry, rows, pass, texts); return;
    case kDecodeArinc717: FormatArinc717(item, rows, pass, texts); return;
    case kDecodeAscbAbc: FormatAscbAbc(entry, rows, pass, texts); return;
    default: FormatNotFound(rows, pass, texts); return;
  }
}

}  // namespace

void UpdateParameterStatus(std::int32_t status, std::int32_t row, std::int32_t entry) {
  CountStatusError(status, entry);
  if (!DisplayTableState::IsDisplayRow(row)) return;
  WriteStatusTexts(status, DisplayTable.Row(row), ChannelMap.StatusErrorCounter(entry), LettersFormat());
}

void UpdateA429Status(double periodMs, std::uint32_t count, std::int32_t row) {
  WriteRateStatus(row, periodMs,
                  [&](char* out) { return Append(WriteDecimal(out, static_cast<std::int32_t>(count)), "  RX "); });
}

void UpdateAnalogStatus(double rateMs, std::uint32_t frameCount, std::int32_t row) {
  WriteRateStatus(row, rateMs, [&](char* out) { return Append(WriteHex(out, frameCount, 8, true), " "); });
}

void FormatChannelValues() {
  const Pass pass = BeginPass();
  if (pass.csv) CsvCapture.StartRow(Frames.DisplayFrameNumber, Frames.FormatterIrig);
  for (std::int32_t i = 0; i < ChannelMap.Count(); ++i) {
    const DisplayRows rows = ShownDisplayRows(i);
    if (rows.count > 0) FormatEntry(i, rows, pass);
  }
  if (pass.csv) CsvCapture.FinishRow();
}

}  // namespace cvx
