/*
 * Turns definition CSV text into a shared AbcDefinition and answers the grid and the tree from it.
 * Both readers feed lines to ReadDefinition, which makes two passes: TakeRow keeps each row,
 * stamps the current bus on it and fills the message tables, then TakeVariables resolves the VAR
 * rows against the finished tables, so a VAR line may come before its MESSAGE line. The first
 * error ends the work and drops the partial definition. ParseDefinitionFile installs only a
 * complete result, and the tree functions hold the pointer they took, so a later load leaves their
 * data alone.
 */
#include "engine/abc/AbcDefinition.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <cstdio>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>

#include "engine/TextUtil.h"
#include "platform/ByteRecord.h"
#include "platform/Dialogs.h"
#include "platform/RegularFile.h"
#include "platform/db/DbValue.h"

namespace cvx {

AbcDefinitionStore AbcDefinitions;

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
// An apostrophe this near the start of a line makes the line a comment.
constexpr std::size_t kCommentColumns = 9;
// One less than the grid has, because grid row 0 holds the titles: 31,999.
constexpr std::size_t kMostRows = kAbcGridRows - 1;
constexpr std::size_t kMostLineBytes = 4096;

// A name's position is its TypeCode, so the order is part of the exported record: "BCD" at index 4
// gives code 4.
constexpr std::string_view kTypeNames[] = {"BNR", "INT", "SEMI", "2CMP", "BCD", "PACK", "ENUM"};
constexpr std::int32_t kUnknownType = 255;

// Looks at columns 0 to 8 only, inside fields too: "VAR,N1'x" is a comment because its apostrophe
// is at column 6.
bool IsComment(std::string_view line) { return line.substr(0, kCommentColumns).find('\'') != std::string_view::npos; }

// Commas always split, as quotes have no meaning here. "A,,B" gives three fields and "A," gives
// two, the last one empty. Text after the 14th field is dropped.
std::vector<std::string> SplitFields(std::string_view line) {
  std::vector<std::string> fields;
  while (fields.size() < kAbcMostFields) {
    const std::size_t comma = line.find(',');
    fields.emplace_back(TrimmedText(line.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    line.remove_prefix(comma + 1);
  }
  return fields;
}

// A whole number as the definition files write them: decimal with an optional sign, or hexadecimal
// after "$" or "0x".
std::optional<std::int32_t> ParseWholeNumber(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.starts_with('$')) {
    text.remove_prefix(1);
    base = 16;
  } else if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  // Held in 64 bits so that the sign can be applied before the range check: "-2147483648" passes
  // although its magnitude does not fit 32 bits, while "$FFFFFFFF" is refused rather than wrapped
  // to -1.
  std::int64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  // The end check refuses trailing text such as "12a". from_chars takes a minus sign of its own,
  // so the magnitude check refuses a second sign, as in "--5" or "$-10".
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || magnitude < 0) return std::nullopt;
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// Parses one row's numbers, or says which of them is wrong.
class RowNumbers {
 public:
  RowNumbers(const AbcDefinitionRow& row, std::string& error) : row_(row), error_(error) {}

  // An empty field reads as 0.
  std::int32_t Whole(std::size_t k, const char* what, std::int32_t least = INT32_MIN, std::int32_t most = INT32_MAX) {
    const std::string_view text = row_.Field(k);
    // Once an error is set, later reads return 0 without parsing, so the text keeps naming the
    // first bad field and callers can read a whole row before they look at the error.
    if (text.empty() || !error_.empty()) return 0;
    const std::optional<std::int32_t> value = ParseWholeNumber(text);
    if (!value) {
      Fail(k, what, text, "is not a whole number");
      return 0;
    }
    if (*value < least || *value > most) {
      Fail(k, what, text, "is outside " + std::to_string(least) + " to " + std::to_string(most));
      return 0;
    }
    return *value;
  }
  double Real(std::size_t k, const char* what) {
    const std::string_view text = row_.Field(k);
    if (text.empty() || !error_.empty()) return 0;
    const std::optional<double> value = ParseDecimal(text);
    if (!value) {
      Fail(k, what, text, "is not a number");
      return 0;
    }
    return *value;
  }

 private:
  void Fail(std::size_t k, const char* what, std::string_view text, const std::string& why) {
    error_ = "line " + std::to_string(row_.line) + ", field " + std::to_string(k) + " (" + what + "): \"" +
             std::string(text) + "\" " + why;
  }

  const AbcDefinitionRow& row_;
  std::string& error_;
};

// The match is exact, including case. An unknown type is no error: the variable is kept with code
// 255.
std::int32_t TypeCodeOf(std::string_view type) {
  for (std::size_t code = 0; code < std::size(kTypeNames); ++code) {
    if (type == kTypeNames[code]) return static_cast<std::int32_t>(code);
  }
  return kUnknownType;
}

// The lowest id a MESSAGE line gave that name; 0 (no message) when none did.
std::int32_t MessageIdOf(const AbcMessageTables& tables, std::string_view name) {
  if (name.empty()) return 0;
  for (int id = 0; id < kAbcMessageIds; ++id) {
    if (tables.name[static_cast<std::size_t>(id)] == name) return id;
  }
  return 0;
}

AbcVariableDefinition VariableOf(const AbcDefinitionRow& row, const AbcMessageTables& tables, std::string& error) {
  RowNumbers numbers(row, error);
  // The braces also zero ChannelNumber and Unused, which nothing below sets.
  AbcVariableDefinition variable{};
  variable.Bus = row.bus;
  // A message name that no MESSAGE line gave does not refuse the file; the variable just gets id
  // 0.
  variable.MessageId = MessageIdOf(tables, row.Field(4));
  // The names take their fields' full widths, as the definition's readers expect.
  SetPaddedText(variable.VariableName, row.Field(2));
  SetPaddedText(variable.MessageName, row.Field(4));
  SetPaddedText(variable.Units, row.Field(5));
  // The formatter reads the 16-bit word at the offset from the label byte, shifts and masks it.
  variable.MessageOffset = numbers.Whole(6, "message offset", 0, kAbcMostMessageLength);
  variable.StartBit = numbers.Whole(7, "start bit", 0, 31);
  variable.BitCount = numbers.Whole(8, "bit count", 0, 32);
  variable.TypeCode = TypeCodeOf(row.Field(9));
  variable.Field10 = numbers.Whole(10, "field 10");
  variable.Resolution = static_cast<float>(numbers.Real(11, "resolution"));
  variable.Offset = numbers.Whole(12, "offset");
  return variable;
}

// The first pass: rows, buses, the message tables and the numbers of the lines other than VAR.
void TakeRow(AbcDefinitionRow row, AbcDefinition& definition, std::int32_t& bus, std::string& error) {
  RowNumbers numbers(row, error);
  if (row.Is("BUS")) {
    // The new bus holds for the rows that follow, until the next BUS line. An empty field makes it
    // bus 0, not kAbcNoBus.
    bus = numbers.Whole(3, "bus");
  } else if (row.Is("MESSAGE")) {
    std::int32_t id = numbers.Whole(5, "message id");
    // Keeps the id usable as a table index: a line with id 300 fills entry 0.
    if (id < 0 || id >= kAbcMessageIds) id = 0;
    const std::int32_t length = numbers.Whole(10, "message length", 0, kAbcMostMessageLength);
    // Both buses share these tables, and a later line with the same id replaces the length and the
    // name.
    definition.tables.length[static_cast<std::size_t>(id)] = length;
    definition.tables.name[static_cast<std::size_t>(id)] = std::string(row.Field(2));
  } else if (row.Is("FRAME")) {
    // The number is not kept; the call is there so that a FRAME line with a malformed one refuses
    // the file.
    numbers.Whole(4, "frame");
  }
  // Set after the keyword is handled, so a BUS row carries the bus it introduces.
  row.bus = bus;
  // The move empties the row that numbers refers to, so every field must have been read by now.
  definition.rows.push_back(std::move(row));
}

// The second pass, once every MESSAGE line is known: the variables.
void TakeVariables(AbcDefinition& definition, std::string& error) {
  for (AbcDefinitionRow& row : definition.rows) {
    if (!row.Is("VAR")) continue;
    // The index must be taken before the push: the current size is the place the new variable will
    // get.
    row.variable = static_cast<std::int32_t>(definition.variables.size());
    definition.variables.push_back(VariableOf(row, definition.tables, error));
    if (!error.empty()) return;
  }
}

// One line without its LF; false at the end of the file, and at a line longer than kMostLineBytes, which
// sets tooLong: a definition line is a few hundred characters, and a file without line ends is none.
bool ReadBoundedLine(std::FILE* file, std::string& line, bool& tooLong) {
  line.clear();
  // The character stays an int until it is stored, so that a 0xFF byte is not mistaken for EOF.
  for (int c = std::getc(file); c != EOF; c = std::getc(file)) {
    if (c == '\n') return true;
    // Tested before the byte is added, so a line of exactly 4096 bytes passes when its LF comes
    // next. A CR counts as one of them.
    if (line.size() == kMostLineBytes) {
      tooLong = true;
      return false;
    }
    line.push_back(static_cast<char>(c));
  }
  // A last line without an LF still counts as a line; after a final LF there is nothing left and
  // reading ends.
  return !line.empty();
}

// Reads the lines of a definition, one at a time, from whatever holds them.
template <typename NextLine>
AbcDefinitionRead ReadDefinition(const std::string& path, NextLine nextLine) {
  auto definition = std::make_shared<AbcDefinition>();
  definition->path = path;
  std::string error;
  std::int32_t bus = kAbcNoBus;
  std::string line;
  while (error.empty() && nextLine(line)) {
    std::string_view text(line);
    // Must run before lineCount goes up, as a count of 0 marks the first line. Left in place, the
    // mark would become part of the first keyword, which would then match none.
    if (definition->lineCount == 0 && text.starts_with(kUtf8Mark)) text.remove_prefix(kUtf8Mark.size());
    if (text.ends_with('\r')) text.remove_suffix(1);
    // Comments and blank lines count too, so the line numbers in error texts are those of the
    // file.
    ++definition->lineCount;
    if (IsComment(text) || TrimmedText(text).empty()) continue;
    // Only lines that would take a row get here, so comments do not use up the limit.
    if (definition->rows.size() == kMostRows) {
      error = "it has more than " + std::to_string(kMostRows) + " definition lines";
      break;
    }
    AbcDefinitionRow row;
    row.line = definition->lineCount;
    row.fields = SplitFields(text);
    TakeRow(std::move(row), *definition, bus, error);
  }
  if (error.empty()) TakeVariables(*definition, error);
  if (!error.empty()) return {nullptr, error};
  return {std::move(definition), {}};
}

std::string RefusalText(const std::string& path, const std::string& why) {
  return "The ASCB-A/B/C definition file " + path + " was not loaded: " + why +
         ".\nNothing of it is used; the definition loaded before stays in use.";
}

// The definition in use, or null after the box that says none is loaded.
std::shared_ptr<const AbcDefinition> LoadedDefinition() {
  std::shared_ptr<const AbcDefinition> definition = AbcDefinitions.Current();
  if (definition) return definition;
  AppDialogs().MessageBox(
      "Specified ASCB-ABC Definition CSVFile not read properly. Please configure using the ASCB-RX button "
      "under the ASCB-A,B,C TAB.",
      "Corvexanth", DialogButtons::Ok, DialogIcon::Error);
  return nullptr;
}

}  // namespace

std::string_view AbcDefinitionRow::Field(std::size_t k) const {
  // A missing field is an empty text that still has an address: it is copied into the fixed fields of
  // a variable, and a copy from no address is undefined even when it copies nothing.
  return k >= 1 && k <= fields.size() ? std::string_view(fields[k - 1]) : std::string_view("");
}

AbcDefinitionRead ReadAbcDefinitionFile(const std::string& path) {
  int error = 0;
  const FileHandle file(OpenRegularFileStream(path, error));
  if (!file) return {nullptr, "it cannot be read (" + OpenErrorText(error) + ")"};
  bool tooLong = false;
  AbcDefinitionRead read =
      ReadDefinition(path, [&](std::string& line) { return ReadBoundedLine(file.get(), line, tooLong); });
  // ReadDefinition sees a line that is too long as the end of the input and may return a
  // definition of the lines before it, so this test has to come before its result is used.
  if (tooLong) return {nullptr, "it has a line longer than " + std::to_string(kMostLineBytes) + " characters"};
  // getc returns EOF for a failed read as well as at the end; without this test a file read
  // halfway would pass as whole. A refusal found earlier keeps its own text.
  if (read.definition && std::ferror(file.get())) return {nullptr, "it cannot be read to its end"};
  return read;
}

AbcDefinitionRead ReadAbcDefinitionText(std::string_view text, const std::string& path) {
  // Each call cuts one line off the front of text, which the lambda changes by reference. "a\nb"
  // and "a\nb\n" both give two lines, and no length limit applies here.
  return ReadDefinition(path, [&](std::string& line) {
    if (text.empty()) return false;
    const std::size_t end = text.find('\n');
    line.assign(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return true;
  });
}

std::string AbcGridCellText(const AbcDefinition& definition, int row, int column) {
  if (row < 0 || row >= kAbcGridRows || column < 0 || column >= kAbcGridColumns) return {};
  if (row == 0) {
    if (column == 0) return "CHAN";
    if (column == 1) return "Keywword";
    // Field 1 is the keyword in column 1, so column 2 is "Param1" and column 14 is "Param13".
    return "Param" + std::to_string(column - 1);
  }
  if (column == 0) return static_cast<std::uint32_t>(row) < definition.lineCount ? std::to_string(row) : " ";
  // Grid row 1 shows rows[0], because of the title row.
  const auto index = static_cast<std::size_t>(row - 1);
  const auto k = static_cast<std::size_t>(column);
  // A column beyond the line's fields shows a blank, but a field that is present and empty gives
  // an empty text.
  if (index >= definition.rows.size() || k > definition.rows[index].fields.size()) return " ";
  return std::string(definition.rows[index].Field(k));
}

std::vector<std::string> AbcSideMessages(const AbcDefinition& definition, int side) {
  std::vector<std::string> names;
  // The views point into the definition's own rows, which stay put; views into names would dangle
  // when that vector grows.
  std::unordered_set<std::string_view> seen;
  for (const AbcDefinitionRow& row : definition.rows) {
    if (row.bus != side || !row.Is("MESSAGE")) continue;
    if (seen.insert(row.Field(2)).second) names.emplace_back(row.Field(2));
  }
  return names;
}

std::vector<AbcVariableNode> AbcMessageVariables(const AbcDefinition& definition, int side, std::string_view message) {
  std::vector<AbcVariableNode> variables;
  for (const AbcDefinitionRow& row : definition.rows) {
    // Matches by the message name in field 4, not by MessageId, so variables of different messages
    // that share id 0 stay apart.
    if (row.bus != side || row.variable < 0 || row.Field(4) != message) continue;
    variables.push_back({std::string(row.Field(2)), definition.variables[static_cast<std::size_t>(row.variable)]});
  }
  return variables;
}

AbcLengthTable AbcDefinitionStore::MessageLengths() const {
  const std::shared_ptr<const AbcDefinition> definition = Current();
  // The table is returned as a copy, so the caller does not depend on the definition staying
  // loaded.
  return definition ? definition->tables.length : AbcLengthTable{};
}

int ParseDefinitionFile(const std::string& path) {
  if (path.empty()) return 0;
  AbcDefinitionRead read = ReadAbcDefinitionFile(path);
  if (!read.definition) {
    AppDialogs().MessageBox(RefusalText(path, read.error), "Corvexanth", DialogButtons::Ok, DialogIcon::Error);
    return -1;
  }
  // Counted before the move below, which leaves read.definition null.
  const auto rows = static_cast<int>(read.definition->rows.size());
  AbcDefinitions.Install(std::move(read.definition));
  // The extra 1 sets a file without definition lines, which loads and gives 1, apart from the 0 of
  // an empty path.
  return rows + 1;
}

int AbcSideOfNode(std::string_view text) {
  for (std::size_t side = 0; side < kAbcSideNames.size(); ++side) {
    // The position in kAbcSideNames is the bus number that rows are compared with, so the order of
    // the names matters.
    if (text == kAbcSideNames[side]) return static_cast<int>(side);
  }
  return -1;
}

int ListAbcMessageNodes(int side, std::vector<std::string>& names) {
  const std::shared_ptr<const AbcDefinition> definition = LoadedDefinition();
  if (!definition) return -1;
  // Replaces what the caller's list held; when no definition is loaded the list is left as it was.
  names = AbcSideMessages(*definition, side);
  return 0;
}

int ListAbcVariableNodes(int side, std::string_view message, std::vector<AbcVariableNode>& variables) {
  const std::shared_ptr<const AbcDefinition> definition = LoadedDefinition();
  if (!definition) return -1;
  variables = AbcMessageVariables(*definition, side, message);
  return 0;
}

}  // namespace cvx
