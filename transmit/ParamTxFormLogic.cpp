#include "transmit/ParamTxFormLogic.h"

#include <algorithm>

#include "engine/FormatText.h"
#include "engine/TypedNumber.h"
#include "engine/adapter/AdapterTables.h"
#include "transmit/ParamTxDestination.h"
#include "transmit/ParamTxFile.h"
#include "transmit/ParamTxImport.h"

namespace cvx {

namespace {

FileDialogRequest Request(std::string title, std::string filter, std::string extension) {
  FileDialogRequest request;
  request.title = std::move(title);
  request.filter = std::move(filter);
  request.defaultExtension = std::move(extension);
  return request;
}

// The columns whose edits change what a running row sends.
bool IsPushedColumn(int column) {
  return column == kMinColumn || column == kMaxColumn || column == kChangeColumn || column == kStatusColumn ||
         column == kFixedColumn;
}

}  // namespace

FileDialogRequest ParameterFileRequest() { return Request("", "Parameter Files|*.prm|All Files|*", "prm"); }
FileDialogRequest ZebImportRequest() {
  return Request("Select Configuration File", "ZEB Configuration Files|*.cfg|All Files|*", "cfg");
}
FileDialogRequest MapImportRequest() { return Request("Select MAP File", "MAP Files|*.map|All Files|*", "map"); }

std::vector<std::string> ParamTxFormLogic::FillDestinationList() const { return ParamTxDestinations(AdapterLink); }

std::string ParamTxFormLogic::StartButtonClick(std::string_view portText, std::string_view destinationText,
                                               int chosenItem) {
  thread_.reset();
  rememberedRow_ = -1;
  const std::uint16_t port = ParamTxBasePort(portText);
  if (port == 0) return "Invalid Destination UDP Port";
  const std::optional<std::string> address = ParamTxDestinationAddress(destinationText, chosenItem);
  if (!address) return "Invalid IP address";
  auto thread = std::make_unique<ASCBParamTxThread>();
  if (thread->OpenDestination(port, *address) != 0) return "Error opening UDP socket";
  for (int row = 1; row < grid_.RowCount(); ++row) {
    if (grid_.IsRowEmpty(row)) continue;
    const ParamTxRowRead read = ReadChannelRow(grid_, row);
    if (!read.error.empty()) return read.error;
    const ParamTxRowValues& v = read.values;
    thread->AddParameter(v.channel, v.type, v.status, v.fixed, v.changePerSecond, v.maximum, v.minimum);
  }
  if (thread->EntryCount() == 0) return "No channels configured";
  if (!ParamTxPortsFit(port, thread->BlockMask())) return "Invalid Destination UDP Port";
  thread->Start();
  thread_ = std::move(thread);
  return {};
}

void ParamTxFormLogic::StopButtonClick() {
  thread_.reset();
  rememberedRow_ = -1;
}

std::string ParamTxFormLogic::LoadParameterFile(const std::string& path) {
  const ParamTxFileResult loaded = cvx::LoadParameterFile(path, grid_);
  return loaded.error;
}

std::string ParamTxFormLogic::SaveParameterFile(const std::string& path) const {
  return cvx::SaveParameterFile(path, grid_).error;
}

std::string ParamTxFormLogic::ImportZebConfigFile(const std::string& path) {
  return cvx::ImportZebConfigFile(path, grid_).error;
}

std::string ParamTxFormLogic::ImportMapFile(const std::string& path) { return cvx::ImportMapFile(path, grid_).error; }

std::string ParamTxFormLogic::ImportRefusal() const { return Running() ? "Cannot import while running" : ""; }

std::string ParamTxFormLogic::ClearButtonClick() {
  if (Running()) return "Cannot clear while running";
  grid_.ClearChannelGrid();
  rememberedRow_ = -1;
  return {};
}

bool ParamTxFormLogic::IsCellEditable(int row, int column) const {
  if (row < 1 || row >= grid_.RowCount() || column == kChnColumn || column == kCurrentColumn) return false;
  return column != kTypeColumn || !Running();
}

void ParamTxFormLogic::ChannelGridSetEditText(int row, int column, std::string text) {
  if (!IsCellEditable(row, column)) return;
  grid_.SetCell(row, column, std::move(text));
  if (Running() && IsPushedColumn(column)) rememberedRow_ = row;
}

std::string ParamTxFormLogic::StatusComboBoxChange(int row, std::string text) {
  if (!IsCellEditable(row, kStatusColumn)) return {};
  grid_.SetCell(row, kStatusColumn, std::move(text));
  return Running() ? ApplyRowChange(row) : std::string();
}

void ParamTxFormLogic::TypeComboBoxChange(int row, std::string text) {
  if (IsCellEditable(row, kTypeColumn)) grid_.SetCell(row, kTypeColumn, std::move(text));
}

std::string ParamTxFormLogic::PushRememberedRow() {
  if (!Running() || rememberedRow_ < 0) return {};
  return ApplyRowChange(rememberedRow_);
}

std::string ParamTxFormLogic::ApplyRowChange(int row) {
  rememberedRow_ = -1;
  if (!thread_ || row < 1 || row >= grid_.RowCount()) return {};
  const ParamTxRowRead read = ReadChannelRow(grid_, row);
  if (!read.error.empty()) return read.error;
  const ParamTxRowValues& v = read.values;
  // A row that was empty at the start has no entry and stays unsent.
  thread_->UpdateParameter(v.channel, v.fixed, v.status, v.changePerSecond, v.maximum, v.minimum);
  return {};
}

int ParamTxFormLogic::NextButtonClick(std::string_view matchText, bool searchChannel, bool searchName,
                                      int topRow) const {
  if (matchText.empty()) return 0;
  const int byName = searchName ? grid_.FindNextMatch(kNameColumn, matchText, topRow) : 0;
  const int byChannel = searchChannel ? grid_.FindNextMatch(kChnColumn, matchText, topRow) : 0;
  return FirstInWrapOrder(topRow, byName, byChannel);
}

std::string ParamTxFormLogic::HideEmptyCheckBoxClick(bool hide) {
  std::string error = PushRememberedRow();
  if (hide) {
    grid_.HideEmptyRows();
  } else {
    grid_.ShowAllRows();
  }
  return error;
}

ParamTxFormLogic::RowRange ParamTxFormLogic::UpdateCurrentValues(int topRow, int visibleRows) {
  RowRange range;
  if (!thread_) return range;
  range.first = visibleRows < topRow ? topRow - visibleRows : 1;
  range.last = std::min(topRow + 2 * visibleRows, grid_.RowCount() - 1);
  std::string text;
  for (int row = range.first; row <= range.last; ++row) {
    const std::string& type = grid_.Cell(row, kTypeColumn);
    const std::optional<std::int32_t> channel = TypedInteger(grid_.Cell(row, kChnColumn));
    if (type.empty() || !channel || *channel < 0) continue;
    if (thread_->FormatCurrentValue(static_cast<std::uint32_t>(*channel), type, text) == 0) {
      grid_.SetCell(row, kCurrentColumn, text);
    }
  }
  return range;
}

std::string ParamTxFormLogic::DatagramCountText() const {
  return FormatText("%lu", static_cast<unsigned long>(thread_ ? thread_->SendCount() : 0));
}

}  // namespace cvx
