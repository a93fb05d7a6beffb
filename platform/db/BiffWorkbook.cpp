#include "platform/db/BiffWorkbook.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/ByteRecord.h"
#include "platform/db/DbText.h"

namespace cvx {

namespace {

constexpr std::uint16_t kBof = 0x0809;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kFilePass = 0x002F;
constexpr std::uint16_t kDateMode = 0x0022;
constexpr std::uint16_t kFormat = 0x041E;
constexpr std::uint16_t kXf = 0x00E0;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kSst = 0x00FC;
constexpr std::uint16_t kContinue = 0x003C;
constexpr std::uint16_t kNumber = 0x0203;
constexpr std::uint16_t kRk = 0x027E;
constexpr std::uint16_t kMulRk = 0x00BD;
constexpr std::uint16_t kLabelSst = 0x00FD;
constexpr std::uint16_t kLabel = 0x0204;
constexpr std::uint16_t kRString = 0x00D6;
constexpr std::uint16_t kBoolErr = 0x0205;
constexpr std::uint16_t kFormula = 0x0006;
constexpr std::uint16_t kString = 0x0207;
constexpr std::uint16_t kBiff8 = 0x0600;
constexpr std::uint8_t kWorksheet = 0;
// The texts of all cells together: a table of long shared texts that many cells name would otherwise
// fill memory from a small file.
constexpr std::size_t kLargestCellText = std::size_t{256} << 20;

struct Record {
  std::uint16_t type = 0;
  std::size_t data = 0;  // offset of the record's data in the stream
  std::size_t size = 0;
  std::size_t next = 0;
};

// The record at offset, or nothing when its header or data run past the stream.
std::optional<Record> RecordAt(const RecordReader& stream, std::size_t offset) {
  Record record;
  std::uint16_t size = 0;
  if (!stream.Read(offset, record.type) || !stream.Read(offset + 2, size)) return std::nullopt;
  record.data = offset + 4;
  record.size = size;
  if (!stream.Has(record.data, record.size)) return std::nullopt;
  record.next = record.data + record.size;
  return record;
}

// The data of a record, or of a record and the CONTINUE records that carry it on, read front to back as
// one run of bytes; where a text's characters go on in the next record, that record starts with a flag
// byte saying whether the rest are 8-bit or UTF-16.
class RecordData {
 public:
  RecordData(const RecordReader& stream, const Record& record) : stream_(stream), parts_{record} {}
  static RecordData Continued(const RecordReader& stream, const Record& record) {
    RecordData data(stream, record);
    for (auto more = RecordAt(stream, record.next); more && more->type == kContinue;
         more = RecordAt(stream, more->next)) {
      data.parts_.push_back(*more);
    }
    return data;
  }

  bool AtEnd() { return !SkipEndedParts(); }
  template <typename T>
  bool Read(T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::uint8_t bytes[sizeof(T)];
    for (std::uint8_t& byte : bytes) {
      if (!SkipEndedParts()) return false;
      byte = stream_.Get<std::uint8_t>(parts_[part_].data + at_++);
    }
    std::memcpy(&value, bytes, sizeof(T));
    return true;
  }
  bool Skip(std::size_t count) {
    while (count > 0) {
      if (!SkipEndedParts()) return false;
      const std::size_t taken = std::min(count, parts_[part_].size - at_);
      at_ += taken;
      count -= taken;
    }
    return true;
  }
  // count characters, 8-bit (the low bytes of UTF-16) or UTF-16LE as wide says.
  bool ReadCharacters(std::size_t count, bool wide, std::u16string& text) {
    while (count > 0) {
      if (at_ == parts_[part_].size) {
        if (part_ + 1 == parts_.size()) return false;
        ++part_;
        at_ = 0;
        std::uint8_t flags = 0;
        if (!Read(flags)) return false;
        wide = (flags & 1) != 0;
        continue;
      }
      const std::size_t width = wide ? 2 : 1;
      const std::size_t taken = std::min(count, (parts_[part_].size - at_) / width);
      if (taken == 0) return false;  // a UTF-16 character split between records
      for (std::size_t i = 0; i < taken; ++i, at_ += width) {
        const std::size_t offset = parts_[part_].data + at_;
        text += static_cast<char16_t>(wide ? stream_.Get<std::uint16_t>(offset) : stream_.Get<std::uint8_t>(offset));
      }
      count -= taken;
    }
    return true;
  }

 private:
  // False when no byte is left in any part.
  bool SkipEndedParts() {
    while (at_ == parts_[part_].size) {
      if (part_ + 1 == parts_.size()) return false;
      ++part_;
      at_ = 0;
    }
    return true;
  }

  const RecordReader& stream_;
  std::vector<Record> parts_;
  std::size_t part_ = 0;
  std::size_t at_ = 0;  // offset inside the current part
};

// ShortXLUnicodeString (8-bit length), XLUnicodeString (16-bit length) or, in the shared-text table,
// XLUnicodeRichExtendedString (its formatting runs and phonetic data skipped).
enum class StringForm { Short, Plain, Rich };

bool ReadUnicodeString(RecordData& data, StringForm form, std::string& utf8) {
  std::uint16_t length = 0;
  if (form == StringForm::Short) {
    std::uint8_t shortLength = 0;
    if (!data.Read(shortLength)) return false;
    length = shortLength;
  } else if (!data.Read(length)) {
    return false;
  }
  std::uint8_t flags = 0;
  if (!data.Read(flags)) return false;
  std::uint16_t runs = 0;
  std::uint32_t phoneticBytes = 0;
  if (form == StringForm::Rich) {
    if ((flags & 0x08) != 0 && !data.Read(runs)) return false;
    if ((flags & 0x04) != 0 && !data.Read(phoneticBytes)) return false;
  }
  std::u16string text;
  if (!data.ReadCharacters(length, (flags & 0x01) != 0, text)) return false;
  if (!data.Skip(4 * std::size_t{runs}) || !data.Skip(phoneticBytes)) return false;
  utf8 = Utf16ToUtf8(text);
  return true;
}

// An RK number: a 30-bit integer or the upper 30 bits of a double, either one perhaps divided by 100.
double RkNumber(std::uint32_t rk) {
  double value = 0;
  if ((rk & 0x02) != 0) {
    value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
  } else {
    const std::uint64_t bits = std::uint64_t{rk & 0xFFFFFFFC} << 32;
    std::memcpy(&value, &bits, sizeof value);
  }
  return (rk & 0x01) != 0 ? value / 100 : value;
}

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

struct SheetEntry {
  std::string name;
  std::uint32_t offset = 0;
};

// A cell record's place (0-based, as BIFF counts) and format.
struct CellPlace {
  int row = 0;
  int column = 0;
  std::uint16_t xf = 0;
};

class BiffReader {
 public:
  BiffReader(std::span<const std::uint8_t> bytes, Workbook& workbook) : stream_(bytes), workbook_(workbook) {}

  DbStatus Run() {
    if (auto status = ReadGlobals(); !status) return status;
    return ReadSheets();
  }

 private:
  DbStatus ReadGlobals() {
    auto record = RecordAt(stream_, 0);
    if (!record || record->type != kBof || record->size < 2)
      return DbStatus::Failure("the workbook stream does not start with BOF");
    if (const std::uint16_t version = stream_.Get<std::uint16_t>(record->data); version != kBiff8) {
      char text[8];
      std::snprintf(text, sizeof text, "%04X", version);
      return DbStatus::Failure(std::string("its workbook stream has BIFF version 0x") + text +
                               "; only Excel 97-2003 workbooks (BIFF8) are read");
    }
    std::unordered_map<std::uint16_t, bool> customDateFormats;
    std::vector<std::uint16_t> xfFormats;
    for (std::size_t offset = record->next;;) {
      record = RecordAt(stream_, offset);
      if (!record) return DbStatus::Failure("the workbook globals run past the end of the stream");
      offset = record->next;
      if (record->type == kEof) {
        globalsEnd_ = offset;
        break;
      }
      DbStatus status;
      switch (record->type) {
        case kFilePass:
          return DbStatus::Failure("it is password-protected");
        case kDateMode:
          date1904_ = stream_.Get<std::uint16_t>(record->data) == 1;
          break;
        case kFormat:
          status = ReadFormat(*record, customDateFormats);
          break;
        case kXf:
          xfFormats.push_back(stream_.Get<std::uint16_t>(record->data + 2));
          break;
        case kBoundSheet:
          status = ReadBoundSheet(*record);
          break;
        case kSst:
          status = ReadSharedTexts(*record);
          break;
        default:
          break;
      }
      if (!status) return status;
    }
    for (const std::uint16_t format : xfFormats) {
      const auto custom = customDateFormats.find(format);
      dateStyles_.push_back(custom != customDateFormats.end() ? custom->second : IsBuiltInDateFormat(format));
    }
    return DbStatus::Success();
  }

  DbStatus ReadFormat(const Record& record, std::unordered_map<std::uint16_t, bool>& customDateFormats) const {
    RecordData data(stream_, record);
    std::uint16_t id = 0;
    std::string code;
    if (!data.Read(id) || !ReadUnicodeString(data, StringForm::Plain, code))
      return DbStatus::Failure("a number format of the workbook runs past its record");
    customDateFormats[id] = IsDateFormatCode(code);
    return DbStatus::Success();
  }

  DbStatus ReadBoundSheet(const Record& record) {
    RecordData data(stream_, record);
    std::uint32_t offset = 0;
    std::uint8_t visibility = 0;
    std::uint8_t type = 0;
    SheetEntry entry;
    if (!data.Read(offset) || !data.Read(visibility) || !data.Read(type) ||
        !ReadUnicodeString(data, StringForm::Short, entry.name)) {
      return DbStatus::Failure("the workbook's list of sheets runs past its record");
    }
    entry.offset = offset;
    if (type == kWorksheet) sheets_.push_back(std::move(entry));
    return DbStatus::Success();
  }

  // The table ends at its count of unique texts or, from writers that count more than they write, where
  // its records end.
  DbStatus ReadSharedTexts(const Record& record) {
    RecordData data = RecordData::Continued(stream_, record);
    std::uint32_t total = 0;
    std::uint32_t unique = 0;
    if (!data.Read(total) || !data.Read(unique))
      return DbStatus::Failure("the workbook's shared text table is damaged");
    for (std::uint32_t i = 0; i < unique && !data.AtEnd(); ++i) {
      std::string text;
      if (!ReadUnicodeString(data, StringForm::Rich, text)) {
        return DbStatus::Failure("shared text " + std::to_string(i) + " of the workbook runs past its records");
      }
      sharedTexts_.push_back(std::move(text));
    }
    return DbStatus::Success();
  }

  // Sheets are read in the order they lie in the stream, and none may start before the previous one
  // ended: no record is read twice, however many sheets the list names.
  DbStatus ReadSheets() {
    std::vector<std::size_t> order(sheets_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return sheets_[a].offset < sheets_[b].offset; });
    std::vector<WorkbookSheet> sheets;
    for (const SheetEntry& entry : sheets_) sheets.emplace_back(entry.name);
    std::size_t end = globalsEnd_;
    for (const std::size_t index : order) {
      if (sheets_[index].offset < end) {
        return DbStatus::Failure("sheet \"" + sheets_[index].name + "\" starts inside another part of the stream");
      }
      if (auto status = ReadSheet(sheets_[index], sheets[index], end); !status) return status;
    }
    workbook_.Sheets() = std::move(sheets);
    return DbStatus::Success();
  }

  DbStatus ReadSheet(const SheetEntry& entry, WorkbookSheet& sheet, std::size_t& end) {
    auto record = RecordAt(stream_, entry.offset);
    if (!record || record->type != kBof)
      return DbStatus::Failure("sheet \"" + entry.name + "\" does not start where the workbook says");
    int depth = 1;                          // a chart inside the sheet is a BOF..EOF of its own
    std::optional<CellPlace> awaitingText;  // the formula cell whose text the next STRING record holds
    std::size_t offset = record->next;
    while (depth > 0) {
      record = RecordAt(stream_, offset);
      if (!record) return DbStatus::Failure("sheet \"" + entry.name + "\" runs past the end of the stream");
      offset = record->next;
      if (record->type == kBof) {
        ++depth;
      } else if (record->type == kEof) {
        --depth;
      } else if (depth == 1) {
        if (auto status = ReadCellRecord(*record, sheet, awaitingText); !status) {
          return DbStatus::Failure("sheet \"" + entry.name + "\" " + status.message);
        }
      }
    }
    end = offset;
    return DbStatus::Success();
  }

  DbStatus ReadCellRecord(const Record& record, WorkbookSheet& sheet, std::optional<CellPlace>& awaitingText) {
    const std::size_t at = record.data;
    const CellPlace place{stream_.Get<std::uint16_t>(at), stream_.Get<std::uint16_t>(at + 2),
                          stream_.Get<std::uint16_t>(at + 4)};
    const auto needs = [&](std::size_t bytes) { return record.size >= bytes; };
    switch (record.type) {
      case kNumber:
        if (!needs(14)) break;
        return PutCell(sheet, place, NumberCell(place.xf, stream_.Get<double>(at + 6)));
      case kRk:
        if (!needs(10)) break;
        return PutCell(sheet, place, NumberCell(place.xf, RkNumber(stream_.Get<std::uint32_t>(at + 6))));
      case kMulRk:
        if (!needs(12)) break;
        return PutMulRk(record, sheet, place);
      case kLabelSst: {
        if (!needs(10)) break;
        const std::uint32_t index = stream_.Get<std::uint32_t>(at + 6);
        if (index >= sharedTexts_.size()) {
          return DbStatus::Failure("names shared text " + std::to_string(index) + " of " +
                                   std::to_string(sharedTexts_.size()) + " " + PlaceText(place));
        }
        return PutCell(sheet, place, DbValue::Text(sharedTexts_[index]));
      }
      case kLabel:
      case kRString: {
        RecordData data(stream_, record);
        std::string text;
        if (!data.Skip(6) || !ReadUnicodeString(data, StringForm::Plain, text)) break;
        return PutCell(sheet, place, DbValue::Text(std::move(text)));
      }
      case kBoolErr: {
        if (!needs(8)) break;
        const bool error = stream_.Get<std::uint8_t>(at + 7) != 0;
        return PutCell(sheet, place,
                       error ? DbValue() : DbValue::Integer(stream_.Get<std::uint8_t>(at + 6) != 0 ? 1 : 0));
      }
      case kFormula:
        if (!needs(20)) break;
        return PutFormula(record, sheet, place, awaitingText);
      case kString: {
        if (!awaitingText) return DbStatus::Success();
        const CellPlace formula = *awaitingText;
        awaitingText.reset();
        RecordData data = RecordData::Continued(stream_, record);
        std::string text;
        if (!ReadUnicodeString(data, StringForm::Plain, text)) {
          return DbStatus::Failure("has a formula text that runs past its records " + PlaceText(formula));
        }
        return PutCell(sheet, formula, text.empty() ? DbValue() : DbValue::Text(std::move(text)));
      }
      default:
        return DbStatus::Success();
    }
    return DbStatus::Failure("has a cell record that ends too soon " + PlaceText(place));
  }

  DbStatus PutMulRk(const Record& record, WorkbookSheet& sheet, CellPlace place) {
    // Row, first column, then a format and an RK number per cell, then the last column.
    const std::size_t cells = (record.size - 6) / 6;
    const int first = place.column;
    for (std::size_t i = 0; i < cells; ++i) {
      const std::size_t at = record.data + 4 + 6 * i;
      place.column = first + static_cast<int>(i);
      place.xf = stream_.Get<std::uint16_t>(at);
      if (auto status = PutCell(sheet, place, NumberCell(place.xf, RkNumber(stream_.Get<std::uint32_t>(at + 2))));
          !status) {
        return status;
      }
    }
    return DbStatus::Success();
  }

  DbStatus PutFormula(const Record& record, WorkbookSheet& sheet, const CellPlace& place,
                      std::optional<CellPlace>& awaitingText) {
    const std::size_t result = record.data + 6;
    awaitingText.reset();
    switch (FormulaResultKind(stream_, result)) {
      case ResultKind::Number:
        return PutCell(sheet, place, NumberCell(place.xf, stream_.Get<double>(result)));
      case ResultKind::Boolean:
        return PutCell(sheet, place, DbValue::Integer(stream_.Get<std::uint8_t>(result + 2) != 0 ? 1 : 0));
      case ResultKind::Text:
        awaitingText = place;
        break;
      case ResultKind::Nothing:
        break;
    }
    return PutCell(sheet, place, DbValue());
  }

  DbValue NumberCell(std::uint16_t xf, double value) const {
    const bool date = xf < dateStyles_.size() && dateStyles_[xf];
    return date ? CellDate(value, date1904_) : CellNumber(value);
  }

  DbStatus PutCell(WorkbookSheet& sheet, const CellPlace& place, DbValue value) {
    if (place.column >= kWorkbookMaxColumns)
      return DbStatus::Failure("has a cell outside the sheet " + PlaceText(place));
    if (!workbook_.CountCell()) return DbStatus::Failure(TooManyCellsText());
    if (value.Type() == DbValueType::Text) {
      textBytes_ += value.Bytes().size();
      if (textBytes_ > kLargestCellText) return DbStatus::Failure("holds more cell text than a workbook is read with");
    }
    sheet.SetCell(place.row + 1, place.column + 1, {std::move(value), {}});
    return DbStatus::Success();
  }

  static std::string PlaceText(const CellPlace& place) {
    return "(row " + std::to_string(place.row + 1) + ", column " + std::to_string(place.column + 1) + ")";
  }

  RecordReader stream_;
  Workbook& workbook_;
  std::vector<SheetEntry> sheets_;
  std::size_t globalsEnd_ = 0;
  std::vector<std::string> sharedTexts_;
  std::vector<bool> dateStyles_;  // per XF record: its number format shows a date
  bool date1904_ = false;
  std::size_t textBytes_ = 0;
};

}  // namespace

DbStatus ReadBiffWorkbook(std::span<const std::uint8_t> stream, Workbook& workbook) {
  return BiffReader(stream, workbook).Run();
}

}  // namespace cvx
