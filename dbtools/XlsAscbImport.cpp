#include "dbtools/XlsAscbImport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

#include "dbtools/XlsMapImport.h"
#include "engine/FolderTree.h"
#include "engine/FormatText.h"
#include "engine/channels/AscbdEntry.h"
#include "platform/Dialogs.h"
#include "platform/db/DbText.h"
#include "ui/WaitCursor.h"

namespace cvx {

const std::vector<std::string> kEhmColumns = {
    "Function_id",          "ApplicationInstance_Instance",
    "ApplicationInstance_Channel", "FunctionParameterId",
    "Size",                 "Datatype",
    "Units",                "BusRate",
    "MinScale",             "MaxScale",
    "Resolution",           "Function_Name",
    "Function_Description", "Group_Parameter_Name",
    "Group_Parameter_Description", "ScheduledParameterGroupMembers_Name",
    "ScheduledParameterGroupMembers_Description",
};

namespace {

constexpr const char* kEhmQuery = "Select * From [RCTExport$]   ;";
constexpr std::chrono::milliseconds kProgressInterval{50};
constexpr const char* kNothingSelectedText = "No rows are selected for import.";

bool IsWorkbookName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  const std::string extension = FoldCase(path.substr(dot));
  return extension == ".xls" || extension == ".xlsx";
}

FileDialogRequest WorkbookDialogRequest() {
  FileDialogRequest request;
  request.title = "Open ASCB Excel Import";
  request.initialFolder = Paths.configFolder;
  request.filter = "Excel workbooks (*.xls, *.xlsx)|*.xls;*.xlsx|All files (*.*)|*.*";
  request.filterIndex = 1;
  return request;
}

// '%', '_' and the escape character itself stand for themselves.
std::string LiteralLikePattern(std::string_view text) {
  std::string pattern = "%";
  for (const char c : text) {
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern + "%";
}

std::size_t RecordDigest(const DbQuery& query) {
  std::string joined;
  for (int column = 0; column < query.FieldCount(); ++column) {
    const DbValue* value = query.FieldAt(column);
    joined += value != nullptr && !value->IsNull() ? value->AsText().value_or("") : std::string("\x01");
    joined += '\x1F';
  }
  return std::hash<std::string>{}(joined);
}

void AppendImportLog(std::string_view text) {
  std::FILE* log = std::fopen((Paths.runLogFolder + "IMPORT_ERROR_LOG.doc").c_str(), "abe");
  if (log == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), log);
  std::fclose(log);
}

// Reads the named fields of one record, naming the workbook, the sheet row and the column of a cell that
// holds no number where one is read.
class RecordFields {
 public:
  RecordFields(const DbQuery& query, const std::string& path, int sheetRow)
      : query_(query), path_(path), sheetRow_(sheetRow) {}

  std::string Text(const char* name) const {
    const DbValue* value = query_.Field(name);
    return value != nullptr ? AnsiText(value->AsText().value_or("")) : std::string();
  }
  void Integer(const char* name, std::int32_t& field) {
    if (const DbValue* value = Present(name)) {
      const std::optional<std::int32_t> number = value->AsInt32();
      if (number) field = *number;
      else Refuse(name, *value);
    }
  }
  void Number(const char* name, std::optional<double>& field) {
    if (const DbValue* value = Present(name)) {
      field = value->AsDouble();
      if (!field) Refuse(name, *value);
    }
  }
  const std::optional<std::string>& Error() const { return error_; }

 private:
  // The value of a cell that is not empty, else null.
  const DbValue* Present(const char* name) const {
    const DbValue* value = query_.Field(name);
    if (value == nullptr || value->IsNull()) return nullptr;
    if (value->Type() == DbValueType::Text && value->Bytes().find_first_not_of(" \t") == std::string::npos) {
      return nullptr;
    }
    return value;
  }
  void Refuse(const char* name, const DbValue& value) {
    if (error_) return;
    error_ = FormatText("The workbook %s holds no number in row %d, column %s: \"%s\". Nothing was imported.",
                        path_.c_str(), sheetRow_, name, value.AsText().value_or("").c_str());
  }

  const DbQuery& query_;
  const std::string& path_;
  int sheetRow_;
  std::optional<std::string> error_;
};

// The entry of the query's current record, or the text of the box about its cell that holds no number.
std::optional<std::string> EntryOfRecord(const DbQuery& query, const std::string& path, int sheetRow,
                                         ChannelMapEntry& entry) {
  RecordFields record(query, path, sheetRow);
  AscbdEntryFields f;
  record.Integer("Function_id", f.key[0]);
  record.Integer("ApplicationInstance_Instance", f.key[1]);
  record.Integer("ApplicationInstance_Channel", f.key[2]);
  record.Integer("FunctionParameterId", f.key[3]);
  record.Integer("Size", f.size);
  record.Number("BusRate", f.rate);
  record.Number("MinScale", f.minimum);
  record.Number("MaxScale", f.maximum);
  record.Number("Resolution", f.resolution);
  if (record.Error()) return record.Error();
  f.dataType = record.Text("Datatype");
  f.units = record.Text("Units");
  f.scale = 1.0;
  f.offset = 0.0;
  const std::string member = record.Text("ScheduledParameterGroupMembers_Name");
  f.name = FormatText("%1d, %d, %d, %d : %s", f.key[0], f.key[1], f.key[2], f.key[3], member.c_str());
  f.description = record.Text("ScheduledParameterGroupMembers_Description");
  f.group = "XLS";
  f.fullName = FormatText("%s %s %d  %s::%s", f.group.c_str(), record.Text("Function_Name").c_str(), f.key[1],
                          record.Text("Group_Parameter_Name").c_str(), member.c_str());
  entry = MakeAscbdEntry(f);
  return std::nullopt;
}

}  // namespace

int EhmColumnWidth(int position) {
  if (position == 0) return 70;
  if (position >= 13 && position <= 17) return 200;
  return 40;
}

bool EhmColumnHidden(int position) { return position == 0 || (position >= 5 && position <= 11) || position >= 18; }

int XlsAscbImportLogic::RecordCount() const { return query_ ? query_->RecordCount() : 0; }
int XlsAscbImportLogic::FieldCount() const { return query_ ? query_->FieldCount() : 0; }
std::string XlsAscbImportLogic::FieldName(int column) const { return query_ ? query_->FieldName(column) : std::string(); }

std::string XlsAscbImportLogic::CellText(int record, int column) {
  if (!query_ || !query_->MoveTo(record)) return {};
  const DbValue* value = query_->FieldAt(column);
  return value != nullptr ? value->AsText().value_or("") : std::string();
}

void XlsAscbImportLogic::OnFormShow() {
  Disconnect();
  view_.FilteredMessageShown = false;
  view_.FilteredRecordCountEdit.clear();
  view_.ImportXLSPanel = PanelColour::Normal;
  view_.FilterPanel = PanelColour::Normal;
  Changed(true);
}

void XlsAscbImportLogic::OnFormClose() {
  Disconnect();
  Changed(true);
}

void XlsAscbImportLogic::Disconnect() {
  query_.reset();
  connection_.reset();
  shownSheetRows_.clear();
  sheetDigests_.clear();
  selected_.clear();
  current_ = 0;
}

void XlsAscbImportLogic::OpenExcelASCBFileButtonClick() {
  const std::optional<std::string> chosen = AppDialogs().OpenFile(WorkbookDialogRequest());
  if (!chosen || chosen->empty() || !IsWorkbookName(*chosen)) return;
  WaitCursor cursor;
  auto connection = std::make_unique<DbConnection>();
  DbStatus status = connection->Open(*chosen);
  if (status && !connection->HasTable("RCTExport$")) {
    status = DbStatus::Failure(FormatText("The workbook %s has no sheet \"RCTExport\".", chosen->c_str()));
  }
  auto query = std::make_unique<DbQuery>(*connection);
  if (status) status = query->Open(kEhmQuery);
  if (status) {
    std::string missing;
    for (const std::string& column : kEhmColumns) {
      if (query->FindField(column) >= 0) continue;
      if (!missing.empty()) missing += ", ";
      missing += column;
    }
    if (!missing.empty()) {
      status = DbStatus::Failure(FormatText("The sheet \"RCTExport\" of the workbook %s has no column %s.",
                                            chosen->c_str(), missing.c_str()));
    }
  }
  if (!status) {
    cursor.Restore();
    ShowError(status.message, "Corvexanth");
    return;
  }
  query_.reset();
  connection_ = std::move(connection);
  query_ = std::move(query);
  path_ = *chosen;
  sheetDigests_.clear();
  for (query_->First(); !query_->Eof(); query_->Next()) sheetDigests_.push_back(RecordDigest(*query_));
  RowsChanged();
  view_.ImportedParmatersEdit = FormatText(" %d ", RecordCount());
  view_.ImportXLSPanel = PanelColour::SkyBlue;
  view_.FilteredMessageShown = false;
  view_.FilteredRecordCountEdit.clear();
  view_.FilterPanel = PanelColour::Normal;
  Changed(true);
}

void XlsAscbImportLogic::ApplyFilterButtonClick() {
  if (!Connected()) return;
  if (view_.FilterEdit.empty()) view_.FilterEdit.assign(1, ' ');
  std::string condition;
  const std::pair<bool, const char*> terms[] = {{view_.FunctionCheckBox, "[Function_Name]"},
                                                {view_.NameCheckBox, "[ScheduledParameterGroupMembers_Name]"},
                                                {view_.DescriptionCheckBox, "[ScheduledParameterGroupMembers_Description]"}};
  for (const auto& [checked, field] : terms) {
    if (!checked) continue;
    if (!condition.empty()) condition += " OR ";
    condition += field;
    condition += " LIKE :filter ESCAPE '\\'";
  }
  const DbStatus status = condition.empty() ? query_->ClearFilter()
                                            : query_->Filter(condition, {{"filter", LiteralLikePattern(view_.FilterEdit)}});
  if (!status) {
    ShowError(status.message, "Corvexanth");
    return;
  }
  RowsChanged();
  view_.FilteredRecordCountEdit = FormatText(" %d ", RecordCount());
  view_.FilterPanel = PanelColour::SkyBlue;
  view_.FilteredMessageShown = true;
  Changed(true);
}

void XlsAscbImportLogic::ClearFilterButtonClick() {
  if (!Connected()) return;
  if (const DbStatus status = query_->ClearFilter(); !status) {
    ShowError(status.message, "Corvexanth");
    return;
  }
  RowsChanged();
  view_.FilteredMessageShown = false;
  view_.FilteredRecordCountEdit.clear();
  view_.FilterPanel = PanelColour::Normal;
  Changed(true);
}

void XlsAscbImportLogic::SelectALLClick() {
  if (!Connected()) return;
  selected_.resize(static_cast<std::size_t>(RecordCount()));
  for (int i = 0; i < RecordCount(); ++i) selected_[static_cast<std::size_t>(i)] = i;
  view_.SelectedParameterdEdit = FormatText(" %d ", RecordCount());
  Changed();
}

void XlsAscbImportLogic::SetSelectedRecords(std::vector<int> records) {
  std::sort(records.begin(), records.end());
  records.erase(std::unique(records.begin(), records.end()), records.end());
  std::erase_if(records, [this](int record) { return record < 0 || record >= RecordCount(); });
  selected_ = std::move(records);
}

void XlsAscbImportLogic::First() { current_ = 0; }
void XlsAscbImportLogic::Prior() { current_ = std::max(current_ - 1, 0); }
void XlsAscbImportLogic::Next() { current_ = std::min(current_ + 1, std::max(RecordCount() - 1, 0)); }
void XlsAscbImportLogic::Last() { current_ = std::max(RecordCount() - 1, 0); }

void XlsAscbImportLogic::RowsChanged() {
  shownSheetRows_.clear();
  // The shown records are the sheet's in its order, some left out: each is the next record of the sheet
  // with the same cells.
  std::size_t sheetRecord = 0;
  for (query_->First(); !query_->Eof(); query_->Next()) {
    const std::size_t digest = RecordDigest(*query_);
    while (sheetRecord < sheetDigests_.size() && sheetDigests_[sheetRecord] != digest) ++sheetRecord;
    shownSheetRows_.push_back(static_cast<int>(sheetRecord) + 2);
    if (sheetRecord < sheetDigests_.size()) ++sheetRecord;
  }
  selected_.clear();
  current_ = 0;
}

void XlsAscbImportLogic::ImportSelectedClick() {
  AppendImportLog("\n\n\nBeginning EXCEL EHM Parameter Data Import\n\n");
  if (!Connected()) {
    AppendImportLog("\nEXCEL ADO Connection Failed, Not Open for Import\n");
    return;
  }
  // Nothing selected replaces nothing: the map is not cleared by a click on an empty selection.
  if (selected_.empty()) {
    AppDialogs().MessageBox(kNothingSelectedText, "Corvexanth", DialogButtons::Ok, DialogIcon::Information);
    return;
  }
  if (!MayReplaceMap(MapImportMode::Load)) return;
  view_.ImportedParmatersEdit = FormatText(" %d ", RecordCount());
  view_.ProgressBarMaximum = static_cast<int>(selected_.size());
  view_.ProgressBarPosition = 0;
  view_.ProgressBarShown = true;
  Changed();
  std::vector<ChannelMapEntry> entries;
  entries.reserve(selected_.size());
  std::optional<std::string> error;
  auto shown = std::chrono::steady_clock::now();
  {
    WaitCursor cursor;
    for (const int record : selected_) {
      query_->MoveTo(record);
      ChannelMapEntry entry;
      error = EntryOfRecord(*query_, path_, shownSheetRows_[static_cast<std::size_t>(record)], entry);
      if (error) break;
      entries.push_back(entry);
      ++view_.ProgressBarPosition;
      if (std::chrono::steady_clock::now() - shown >= kProgressInterval) {
        shown = std::chrono::steady_clock::now();
        Changed();
      }
    }
  }
  view_.ProgressBarShown = false;
  current_ = 0;
  Changed();
  if (error) {
    AppendImportLog("\n" + *error + "\n");
    ShowError(*error, "Corvexanth");
    return;
  }
  InstallImportedEntries(std::move(entries), MapImportMode::Load);
}

}  // namespace cvx
