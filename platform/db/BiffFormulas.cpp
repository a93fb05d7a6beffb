#include "platform/db/BiffFormulas.h"

#include <cstdint>
#include <optional>

#include "platform/ByteRecord.h"
#include "platform/db/DbText.h"
#include "platform/db/Workbook.h"

namespace cvx {

namespace {

constexpr std::uint16_t kBof = 0x0809;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kFormula = 0x0006;
constexpr std::uint16_t kString = 0x0207;
constexpr std::uint16_t kContinue = 0x003C;
constexpr std::uint16_t kBiff8 = 0x0600;
constexpr std::uint8_t kWorksheet = 0;

struct Record {
  std::uint16_t type = 0;
  std::size_t dataOffset = 0;
  std::size_t size = 0;
  std::size_t next = 0;
};

// The record at offset, or nothing when its header or data run past the stream.
std::optional<Record> RecordAt(const RecordReader& stream, std::size_t offset) {
  Record record;
  std::uint16_t size = 0;
  if (!stream.Read(offset, record.type) || !stream.Read(offset + 2, size)) return std::nullopt;
  record.dataOffset = offset + 4;
  record.size = size;
  if (!stream.Has(record.dataOffset, record.size)) return std::nullopt;
  record.next = record.dataOffset + record.size;
  return record;
}

// Characters of an XLUnicodeString body: 8-bit (the low bytes of UTF-16) or UTF-16LE.
void AppendCharacters(const RecordReader& stream, std::size_t offset, std::size_t count, bool wide,
                      std::u16string& text) {
  for (std::size_t i = 0; i < count; ++i) {
    if (wide) {
      text += static_cast<char16_t>(stream.Get<std::uint16_t>(offset + 2 * i));
    } else {
      text += static_cast<char16_t>(stream.Get<std::uint8_t>(offset + i));
    }
  }
}

// A STRING record's text; a long text goes on in CONTINUE records, each starting with its own flag byte.
std::string ReadStringRecord(const RecordReader& stream, const Record& record) {
  const std::size_t length = stream.Get<std::uint16_t>(record.dataOffset);
  bool wide = (stream.Get<std::uint8_t>(record.dataOffset + 2) & 1) != 0;
  std::u16string text;
  std::size_t offset = record.dataOffset + 3;
  std::size_t end = record.next;
  std::size_t next = record.next;
  while (text.size() < length) {
    const std::size_t width = wide ? 2 : 1;
    const std::size_t available = end > offset ? (end - offset) / width : 0;
    const std::size_t take = std::min(available, length - text.size());
    AppendCharacters(stream, offset, take, wide, text);
    if (text.size() >= length) break;
    const auto more = RecordAt(stream, next);
    if (!more || more->type != kContinue || more->size == 0) break;
    wide = (stream.Get<std::uint8_t>(more->dataOffset) & 1) != 0;
    offset = more->dataOffset + 1;
    end = more->next;
    next = more->next;
  }
  return Utf16ToUtf8(text);
}

std::string ReadSheetName(const RecordReader& stream, const Record& record) {
  const std::size_t length = stream.Get<std::uint8_t>(record.dataOffset + 6);
  const bool wide = (stream.Get<std::uint8_t>(record.dataOffset + 7) & 1) != 0;
  const std::size_t available = record.size > 8 ? (record.size - 8) / (wide ? 2 : 1) : 0;
  std::u16string name;
  AppendCharacters(stream, record.dataOffset + 8, std::min(length, available), wide, name);
  return Utf16ToUtf8(name);
}

struct SheetEntry {
  std::string name;
  std::uint32_t offset = 0;
};

// A FORMULA record's cached result: a double, or, when its last two bytes are 0xFFFF, a type byte
// (0 text in the next STRING record, 1 boolean, 2 error, 3 empty text).
enum class ResultKind { Number, Text, Boolean, Nothing };

ResultKind FormulaResultKind(const RecordReader& stream, std::size_t value) {
  if (stream.Get<std::uint16_t>(value + 6) != 0xFFFF) return ResultKind::Number;
  switch (stream.Get<std::uint8_t>(value)) {
    case 0:
      return ResultKind::Text;
    case 1:
      return ResultKind::Boolean;
    default:
      return ResultKind::Nothing;
  }
}

DbStatus ReadSheet(const RecordReader& stream, const SheetEntry& entry, BiffSheetFormulas& sheet) {
  auto record = RecordAt(stream, entry.offset);
  if (!record || record->type != kBof)
    return DbStatus::Failure("sheet \"" + entry.name + "\" does not start where the workbook says");
  int depth = 1;
  constexpr std::size_t kNoText = SIZE_MAX;
  std::size_t awaitingText = kNoText;  // index of the result whose text the next STRING record holds
  for (std::size_t offset = record->next; depth > 0;) {
    record = RecordAt(stream, offset);
    if (!record) return DbStatus::Failure("sheet \"" + entry.name + "\" runs past the end of the stream");
    offset = record->next;
    if (record->type == kBof) {
      ++depth;
    } else if (record->type == kEof) {
      --depth;
    } else if (depth == 1 && record->type == kFormula && record->size >= 20) {
      const std::size_t at = record->dataOffset;
      BiffFormulaResult result{stream.Get<std::uint16_t>(at), stream.Get<std::uint16_t>(at + 2), DbValue()};
      awaitingText = kNoText;
      switch (FormulaResultKind(stream, at + 6)) {
        case ResultKind::Number:
          result.value = CellNumber(stream.Get<double>(at + 6));
          break;
        case ResultKind::Boolean:
          result.value = DbValue::Integer(stream.Get<std::uint8_t>(at + 8) != 0 ? 1 : 0);
          break;
        case ResultKind::Text:
          awaitingText = sheet.results.size();
          break;
        case ResultKind::Nothing:
          break;
      }
      sheet.results.push_back(std::move(result));
    } else if (depth == 1 && record->type == kString && awaitingText != kNoText && record->size >= 3) {
      std::string text = ReadStringRecord(stream, *record);
      if (!text.empty()) sheet.results[awaitingText].value = DbValue::Text(std::move(text));
      awaitingText = kNoText;
    }
  }
  return DbStatus::Success();
}

}  // namespace

DbStatus ReadBiffFormulaResults(std::span<const std::uint8_t> bytes, std::vector<BiffSheetFormulas>& sheets) {
  sheets.clear();
  const RecordReader stream(bytes);
  auto record = RecordAt(stream, 0);
  if (!record || record->type != kBof || record->size < 2)
    return DbStatus::Failure("the workbook stream does not start with BOF");
  if (stream.Get<std::uint16_t>(record->dataOffset) != kBiff8) return DbStatus::Success();
  std::vector<SheetEntry> entries;
  for (std::size_t offset = record->next;;) {
    record = RecordAt(stream, offset);
    if (!record) return DbStatus::Failure("the workbook globals run past the end of the stream");
    offset = record->next;
    if (record->type == kEof) break;
    if (record->type == kBoundSheet && record->size >= 8 &&
        stream.Get<std::uint8_t>(record->dataOffset + 5) == kWorksheet) {
      entries.push_back({ReadSheetName(stream, *record), stream.Get<std::uint32_t>(record->dataOffset)});
    }
  }
  for (const SheetEntry& entry : entries) {
    BiffSheetFormulas sheet{entry.name, {}};
    if (auto status = ReadSheet(stream, entry, sheet); !status) return status;
    sheets.push_back(std::move(sheet));
  }
  return DbStatus::Success();
}

}  // namespace cvx
