#include "transmit/ParamTxGrid.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "engine/TextUtil.h"
#include "engine/TypedNumber.h"

namespace cvx {

const std::array<std::string_view, kParamTxColumns> kParamTxColumnTitles = {
    "Chn", "Name (Optional)", "Min Value", "Max Value", "Current Value", "Change per Second", "Status", "Type",
    "TBB Data"};
const std::array<std::string_view, 4> kParamTxStatusTexts = {"Fresh/Valid", "Fresh/Corrupt", "Stale/Valid",
                                                             "Stale/Corrupt"};
const std::array<std::string_view, 8> kParamTxTypeTexts = {"Float", "Integer", "Unsigned", "Binary",
                                                           "Bitfield", "Text",    "Enum",     "Status"};

namespace {

constexpr std::array<int, kParamTxColumns> kBaseWidths = {40, 80, 50, 50, 60, 80, 65, 50, 75};
constexpr int kBaseClientWidth = 560;
// One pixel for each column but the first, and five more for the name.
constexpr int kRoundPixels = kParamTxColumns - 1 + 5;

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<std::int32_t> ChannelOf(const std::string& text) {
  const std::optional<std::int32_t> channel = TypedInteger(text);
  if (!channel || *channel < 0 || *channel >= kParamTxGridRows - 1) return std::nullopt;
  return channel;
}

bool ReadNumber(std::string_view text, double& value) {
  text = Trimmed(text);
  if (text.empty()) {
    value = 0;
    return true;
  }
  const std::optional<double> number = TypedFloat(text);
  if (!number || !std::isfinite(*number)) return false;
  value = *number;
  return true;
}

bool ReadFixedWord(std::string_view text, std::uint32_t& value) {
  text = Trimmed(text);
  value = 0;
  if (text.empty()) return true;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  if (text.empty() || text.size() > 8) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

ParamTxGrid::ParamTxGrid() { ClearChannelGrid(); }

bool ParamTxGrid::IsRowEmpty(int row) const {
  const ParamTxRow& cells = rows_[row];
  return std::all_of(cells.begin() + 1, cells.end(), [](const std::string& cell) { return cell.empty(); });
}

void ParamTxGrid::ClearChannelGrid() {
  rows_.assign(kParamTxGridRows, ParamTxRow{});
  for (int column = 0; column < kParamTxColumns; ++column) rows_[0][column] = kParamTxColumnTitles[column];
  for (int row = 1; row < kParamTxGridRows; ++row) rows_[row][kChnColumn] = std::to_string(row - 1);
  hidden_ = false;
}

void ParamTxGrid::HideEmptyRows() {
  int kept = 1;
  for (int row = 1; row < RowCount(); ++row) {
    if (IsRowEmpty(row)) continue;
    if (kept != row) rows_[kept] = std::move(rows_[row]);
    ++kept;
  }
  rows_.resize(kept);
  hidden_ = true;
}

void ParamTxGrid::ShowAllRows() {
  const int present = RowCount();
  rows_.resize(kParamTxGridRows);
  // From the last row up: the rows in use keep their order by channel, so each home row below is free.
  for (int row = present - 1; row >= 1; --row) {
    if (IsRowEmpty(row)) continue;
    const std::optional<std::int32_t> channel = ChannelOf(rows_[row][kChnColumn]);
    if (!channel || *channel + 1 <= row) continue;
    rows_[*channel + 1] = std::move(rows_[row]);
    rows_[row] = ParamTxRow{};
  }
  for (int row = 1; row < kParamTxGridRows; ++row) rows_[row][kChnColumn] = std::to_string(row - 1);
  hidden_ = false;
}

int ParamTxGrid::FindNextMatch(int column, std::string_view text, int topRow) const {
  const std::string pattern = "*" + std::string(text) + "*";
  const auto matches = [&](int row) {
    const std::string& cell = rows_[row][column];
    return !cell.empty() && WildcardMatch(cell, pattern) == 1;
  };
  for (int row = std::max(topRow + 1, 1); row < RowCount(); ++row) {
    if (matches(row)) return row;
  }
  for (int row = 1; row < std::min(topRow, RowCount()); ++row) {
    if (matches(row)) return row;
  }
  return 0;
}

int FirstInWrapOrder(int topRow, int first, int second) {
  if (first == 0 || second == 0) return first == 0 ? second : first;
  // Rows at or above the top row come after every row below it.
  const auto order = [&](int row) { return row > topRow ? row : row + kParamTxGridRows; };
  return order(first) <= order(second) ? first : second;
}

std::array<int, kParamTxColumns> ParamTxColumnWidths(int clientWidth) {
  std::array<int, kParamTxColumns> widths = kBaseWidths;
  int left = clientWidth - kBaseClientWidth;
  if (left <= 0) return widths;
  const int rounds = left / kRoundPixels;
  for (int column = 1; column < kParamTxColumns; ++column) widths[column] += rounds;
  widths[kNameColumn] += 5 * rounds + left % kRoundPixels;
  return widths;
}

std::uint8_t ParamTxStatusByte(std::string_view text) {
  for (std::size_t i = 0; i < kParamTxStatusTexts.size(); ++i) {
    if (text == kParamTxStatusTexts[i]) return static_cast<std::uint8_t>(4 * i);
  }
  return 0;
}

ParamTxRowRead ReadChannelRow(const ParamTxGrid& grid, int row) {
  ParamTxRowRead read;
  ParamTxRowValues& values = read.values;
  const auto refuse = [&](int column, const std::string& channel) {
    read.error = "Channel " + channel + ": '" + grid.Cell(row, column) + "' in " +
                 std::string(kParamTxColumnTitles[column]) + " is not valid";
    return read;
  };
  const std::string& channelText = grid.Cell(row, kChnColumn);
  const std::optional<std::int32_t> channel = ChannelOf(channelText);
  if (!channel) return refuse(kChnColumn, channelText);
  values.channel = static_cast<std::uint32_t>(*channel);
  const std::string name = std::to_string(values.channel);
  if (!ReadNumber(grid.Cell(row, kMinColumn), values.minimum)) return refuse(kMinColumn, name);
  if (!ReadNumber(grid.Cell(row, kMaxColumn), values.maximum)) return refuse(kMaxColumn, name);
  if (!ReadNumber(grid.Cell(row, kChangeColumn), values.changePerSecond)) return refuse(kChangeColumn, name);
  if (!ReadFixedWord(grid.Cell(row, kFixedColumn), values.fixed)) return refuse(kFixedColumn, name);
  values.status = ParamTxStatusByte(grid.Cell(row, kStatusColumn));
  values.type = grid.Cell(row, kTypeColumn);
  return read;
}

}  // namespace cvx
