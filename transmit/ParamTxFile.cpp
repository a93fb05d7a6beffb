#include "transmit/ParamTxFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/TypedNumber.h"
#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"

namespace cvx {

namespace {

// The columns a line holds, in its order.
constexpr int kFileColumns[] = {kChnColumn,    kNameColumn,   kMinColumn,  kMaxColumn,
                                kChangeColumn, kStatusColumn, kTypeColumn, kFixedColumn};
// Fields that end at a ';': all but the last.
constexpr std::size_t kSeparatedFields = std::size(kFileColumns) - 1;
// The longest line a save writes: the channel (at most 4 digits), seven fields of 255 characters each
// after its "; ", and the CR LF.
constexpr std::size_t kLongestSavedLine = 4 + kSeparatedFields * (2 + kParamTxFileCellChars) + 2;
static_assert(kLargestParamTxFile >= (kParamTxGridRows - 1) * kLongestSavedLine,
              "every file a save writes must load again");

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// A field as its cell keeps it: trimmed, at most 255 characters, and trimmed again so that a cut at a
// blank reads back the same.
std::string FieldCell(std::string_view field) {
  return std::string(Trimmed(Trimmed(field).substr(0, kParamTxFileCellChars)));
}

std::string CellForFile(const std::string& cell) {
  std::string text = cell.substr(0, kParamTxFileCellChars);
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

void ParseLine(std::string_view line, ParamTxGrid& grid) {
  std::vector<std::size_t> separators;
  for (std::size_t at = line.find(';'); at != std::string_view::npos; at = line.find(';', at + 1)) {
    separators.push_back(at);
  }
  if (separators.empty()) return;
  const std::optional<std::int32_t> channel = TypedInteger(Trimmed(line.substr(0, separators[0])));
  if (!channel || *channel < 0 || *channel >= kParamTxGridRows - 1) return;
  const int row = *channel + 1;
  // Separators past the seventh are part of the name, the one field that is free text.
  const std::size_t extra = separators.size() > kSeparatedFields ? separators.size() - kSeparatedFields : 0;
  std::size_t start = separators[0] + 1;
  for (std::size_t field = 1; field < kSeparatedFields && field + extra < separators.size(); ++field) {
    const std::size_t end = separators[field + extra];
    grid.SetCell(row, kFileColumns[field], FieldCell(line.substr(start, end - start)));
    start = end + 1;
  }
  if (separators.size() >= kSeparatedFields) {
    grid.SetCell(row, kFixedColumn, FieldCell(line.substr(start)));
  }
}

}  // namespace

std::string ParamTxFileText(const ParamTxGrid& grid) {
  std::string text;
  for (int row = 1; row < grid.RowCount(); ++row) {
    if (grid.IsRowEmpty(row)) continue;
    for (std::size_t field = 0; field < std::size(kFileColumns); ++field) {
      if (field > 0) text += "; ";
      text += CellForFile(grid.Cell(row, kFileColumns[field]));
    }
    text += "\r\n";
  }
  return text;
}

ParamTxGrid ParseParamTxFile(std::string_view text) {
  ParamTxGrid grid;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    ParseLine(Trimmed(text.substr(0, end)), grid);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return grid;
}

ParamTxFileResult SaveParameterFile(const std::string& path, const ParamTxGrid& grid) {
  const std::string text = ParamTxFileText(grid);
  const FileResult written = WriteFileAtomically(path, text.data(), text.size());
  if (!written) return {false, "Unable to save parameter file " + path + ": " + OpenErrorText(written.error)};
  return {true, {}};
}

ParamTxFileResult LoadParameterFile(const std::string& path, ParamTxGrid& loaded) {
  std::vector<std::uint8_t> bytes;
  int error = 0;
  if (!ReadRegularFile(path, kLargestParamTxFile, bytes, error)) {
    const std::string refusal = "Unable to open parameter file " + path;
    if (error != kFileTooLarge) return {false, refusal};
    return {false, refusal + ": " + OpenErrorText(error, kLargestParamTxFile) + ", more than the grid's " +
                       std::to_string(kParamTxGridRows - 1) + " rows hold"};
  }
  loaded = ParseParamTxFile(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return {true, {}};
}

}  // namespace cvx
