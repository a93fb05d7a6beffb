#include "dbtools/XlsMapImport.h"

#include <cctype>
#include <chrono>
#include <optional>

#include "engine/FormatText.h"
#include "engine/channels/AscbdEntry.h"
#include "engine/channels/ChannelDecode.h"
#include "engine/channels/ChannelGrid.h"
#include "engine/channels/MapEditState.h"
#include "platform/ByteRecord.h"
#include "platform/Dialogs.h"
#include "platform/NamedMutex.h"
#include "ui/MainFormAccess.h"
#include "ui/WaitCursor.h"
#include "ui/grid/MapSaving.h"

namespace cvx {

namespace {

XlsImportProgress* installedProgress = nullptr;

constexpr std::chrono::milliseconds kMapWait{5000};
constexpr std::chrono::milliseconds kCounterInterval{50};
// The table holds two more slots than the grid has rows; an import stops at this count, and no entry may
// reach this channel.
constexpr std::int32_t kImportEntryLimit = 16385;
constexpr std::uint32_t kImportChannelLimit = 16385;
constexpr std::size_t kLongTextLimit = 300;

// The channel after the last entry whose channel is assigned, 0 when there is none.
std::uint32_t NextChannelAfterMap() {
  for (std::int32_t i = ChannelMap.Count() - 1; i >= 0; --i) {
    const ChannelMapEntry& entry = ChannelMap.Entry(i);
    if (entry.ChannelNumber == kUnassignedChannel) continue;
    return entry.ChannelNumber + static_cast<std::uint32_t>(entry.SizeInWords < 2 ? 1 : entry.SizeInWords);
  }
  return 0;
}

// Puts the entries in; true when every one of them went in. The caller holds the mutex.
bool AppendNumbered(const std::vector<ChannelMapEntry>& entries) {
  std::uint64_t next = NextChannelAfterMap();
  for (ChannelMapEntry entry : entries) {
    const std::uint64_t end = next + static_cast<std::uint64_t>(std::max(entry.SizeInWords, 1));
    if (ChannelMap.Count() >= kImportEntryLimit || end >= kImportChannelLimit) return false;
    entry.ChannelNumber = static_cast<std::uint32_t>(next);
    next = next + static_cast<std::uint64_t>(entry.SizeInWords < 2 ? 1 : entry.SizeInWords);
    ChannelMap.Append(entry, DataTypeCodeOf(FixedText(entry.DataType)));
  }
  return true;
}

// "%d" of the text's leading decimal number (blanks and a sign before it allowed), nothing when there is
// none or it does not fit 32 bits.
std::optional<std::int32_t> LeadingDecimal(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  const bool negative = at < text.size() && text[at] == '-';
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
  const std::size_t digits = at;
  std::int64_t value = 0;
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
    value = value * 10 + (text[at] - '0');
    if (value > INT32_MAX + std::int64_t{1}) return std::nullopt;
  }
  if (at == digits) return std::nullopt;
  value = negative ? -value : value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::string ColumnLetter(int column) { return std::string(1, static_cast<char>('A' + column - 1)); }

class SheetRow {
 public:
  SheetRow(const WorkbookSheet& sheet, int row) : sheet_(sheet), row_(row) {}

  std::string Text(int column) const { return sheet_.CellText(row_, column); }
  // Windows-1252, at most limit characters.
  std::string AnsiCell(int column, std::size_t limit = std::string::npos) const {
    return AnsiText(Text(column)).substr(0, limit);
  }
  void Integer(int column, std::int32_t& field) const {
    if (const std::optional<std::int32_t> value = LeadingDecimal(Text(column))) field = *value;
  }
  // An empty cell leaves the field; false for a cell that holds no number.
  bool Number(int column, std::optional<double>& field) const {
    const WorkbookCell* cell = sheet_.Cell(row_, column);
    if (cell == nullptr || cell->value.IsNull()) return true;
    if (cell->value.Type() == DbValueType::Text) {
      const std::string& text = cell->value.Bytes();
      if (text.find_first_not_of(" \t") == std::string::npos) return true;
    }
    field = cell->value.AsDouble();
    return field.has_value();
  }

 private:
  const WorkbookSheet& sheet_;
  int row_;
};

// The row's entry, or the text of the box about its first number cell that holds no number.
std::optional<std::string> FieldsOfRow(const SheetRow& row, int rowNumber, const std::string& path,
                                       AscbdEntryFields& f) {
  row.Integer(1, f.key[0]);
  row.Integer(2, f.key[1]);
  row.Integer(3, f.key[2]);
  row.Integer(4, f.key[3]);
  row.Integer(5, f.size);
  f.dataType = row.AnsiCell(6);
  f.units = row.AnsiCell(7);
  std::optional<double>* numbers[] = {&f.rate, &f.minimum, &f.maximum, &f.resolution, &f.scale, &f.offset};
  for (int i = 0; i < 6; ++i) {
    const int column = 8 + i;
    if (!row.Number(column, *numbers[i])) {
      return FormatText("The workbook %s holds no number in cell %s%d (row %d, column %s): \"%s\". Nothing was imported.",
                        path.c_str(), ColumnLetter(column).c_str(), rowNumber, rowNumber, ColumnLetter(column).c_str(),
                        row.Text(column).c_str());
    }
  }
  const std::string n = row.AnsiCell(14, kLongTextLimit);
  const std::string p = row.AnsiCell(16, kLongTextLimit);
  const std::string r = row.AnsiCell(18, kLongTextLimit);
  const std::string y = row.AnsiCell(25, kLongTextLimit);
  const std::string v = row.AnsiCell(22);
  const std::string w = row.AnsiCell(23);
  const std::string x = row.AnsiCell(24);
  f.description = row.AnsiCell(19, kLongTextLimit);
  if (v.empty()) {
    f.name = FormatText("%1d, %d, %d, %d : %s", f.key[0], f.key[1], f.key[2], f.key[3], r.c_str());
    f.group = "XLS";
    f.fullName = FormatText("%s %s %d  %s::%s", f.group.c_str(), n.c_str(), f.key[1], p.c_str(), r.c_str());
  } else {
    f.name = FormatText("%d, %s", f.key[1], r.c_str());
    f.group = v == "NIC" ? w + ":0" : w + ":" + x;
    f.fullName = n + "\\" + y + "\\" + p + "\\" + r;
  }
  return std::nullopt;
}

}  // namespace

void SetXlsImportProgress(XlsImportProgress* progress) { installedProgress = progress; }

bool MayReplaceMap(MapImportMode mode) {
  return mode == MapImportMode::Append || !MapEditing.MapModifiedFlag || OfferToSaveMapChanges("Save MAP editor first?");
}

MapImportResult InstallImportedEntries(std::vector<ChannelMapEntry> entries, MapImportMode mode) {
  bool complete = false;
  {
    WaitCursor cursor;
    MutexLock lock("MappedParametersMutex", kMapWait);
    if (!lock) {
      cursor.Restore();
      ShowError("The channel map is in use; nothing was imported.", "Corvexanth");
      return MapImportResult::Refused;
    }
    if (mode == MapImportMode::Load) {
      ClearChannelMap();
      InitializeChannelGrid();
    }
    complete = AppendNumbered(entries);
    ResolveChannelDecodeItems(ChannelMap.Count());
    BuildChannelGrid();
    MapEditing.MapModifiedFlag = true;
  }
  if (MainFormAccess* main = MainFormLink()) main->RepaintVisibleGridRows();
  if (!complete) {
    AppDialogs().MessageBox("Parameter display is full", "Corvexanth ASCB", DialogButtons::Ok, DialogIcon::None);
  }
  return MapImportResult::Imported;
}

QueryResultsRows ReadQueryResultsSheet(const WorkbookSheet& sheet, const std::string& path,
                                       const std::function<void(long)>& progress) {
  QueryResultsRows rows;
  for (int r = 2; r <= sheet.LastRow() && rows.entries.size() < static_cast<std::size_t>(kImportEntryLimit); ++r) {
    const SheetRow row(sheet, r);
    if (row.Text(1).empty()) break;
    AscbdEntryFields fields;
    if (std::optional<std::string> error = FieldsOfRow(row, r, path, fields)) {
      rows.entries.clear();
      rows.error = std::move(*error);
      return rows;
    }
    rows.entries.push_back(MakeAscbdEntry(fields));
    if (progress) progress(r - 2);
  }
  return rows;
}

MapImportResult ImportXlsMapFile(const std::string& path, MapImportMode mode) {
  if (!MayReplaceMap(mode)) return MapImportResult::Cancelled;
  XlsImportProgress* shown = installedProgress;
  if (shown) shown->Start();
  QueryResultsRows rows;
  {
    WaitCursor cursor;
    Workbook workbook;
    if (DbStatus status = workbook.Open(path); !status) {
      rows.error = status.message;
    } else if (workbook.SheetCount() == 0) {
      rows.error = FormatText("The workbook %s holds no worksheet.", path.c_str());
    } else {
      auto last = std::chrono::steady_clock::now() - kCounterInterval;
      long counted = 0;
      rows = ReadQueryResultsSheet(workbook.Sheet(0), path, [&](long count) {
        counted = count;
        const auto now = std::chrono::steady_clock::now();
        if (shown == nullptr || now - last < kCounterInterval) return;
        last = now;
        shown->Count(count);
      });
      if (shown && !rows.entries.empty()) shown->Count(counted);
    }
  }
  if (!rows.error.empty()) {
    if (shown) shown->Finish();
    ShowError(rows.error, "Corvexanth");
    return MapImportResult::Refused;
  }
  const MapImportResult result = InstallImportedEntries(std::move(rows.entries), mode);
  if (shown) shown->Finish();
  return result;
}

}  // namespace cvx
