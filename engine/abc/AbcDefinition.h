// The ASCB-A/B/C definition file: what the frames of each bus hold, read from a CSV text of BUS, MESSAGE,
// FRAME and VAR lines into the message tables the frame indexer needs, the rows the loader's grid shows
// and the message and variable nodes of the data-source tree's "LEFT SIDE" and "RIGHT SIDE".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/abc/AbcFormat.h"
#include "engine/abc/AbcVariableDefinition.h"
#include "platform/Guarded.h"

namespace cvx {

inline constexpr std::int32_t kAbcNoBus = 255;
// The tree's two side nodes, bus 0 and bus 1.
inline constexpr std::array<std::string_view, 2> kAbcSideNames = {"LEFT SIDE", "RIGHT SIDE"};

// The loader's grid: row 0 holds the titles, parsed lines fill rows 1 on, field k in column k.
inline constexpr int kAbcGridRows = 32000;
inline constexpr int kAbcGridColumns = 15;
inline constexpr std::array<int, kAbcGridColumns> kAbcGridColumnWidths = {50,  100, 300, 150, 150, 150, 150, 150,
                                                                         150, 150, 150, 150, 150, 150, 150};
// A line's fields beyond the grid's columns are not kept.
inline constexpr std::size_t kAbcMostFields = kAbcGridColumns - 1;

struct AbcDefinitionRow {
  std::uint32_t line = 0;  // in the file, from 1
  // The bus of the last BUS line up to this row (kAbcNoBus before the first).
  std::int32_t bus = kAbcNoBus;
  // Field 1 (the keyword) first, each trimmed of blanks.
  std::vector<std::string> fields;
  // The definition of a VAR row (index into AbcDefinition::variables), -1 for other rows.
  std::int32_t variable = -1;

  // Field k counted from 1; empty beyond the line's fields.
  std::string_view Field(std::size_t k) const;
  bool Is(std::string_view keyword) const { return Field(1) == keyword; }
};

// Length (0 = not given) and name of each message id, from the MESSAGE lines.
struct AbcMessageTables {
  AbcLengthTable length{};
  std::array<std::string, kAbcMessageIds> name;
};

// One loaded file, whole and checked; never changed once loaded.
struct AbcDefinition {
  std::string path;
  std::uint32_t lineCount = 0;
  std::vector<AbcDefinitionRow> rows;
  AbcMessageTables tables;
  std::vector<AbcVariableDefinition> variables;
};

struct AbcDefinitionRead {
  std::shared_ptr<const AbcDefinition> definition;  // null when the file is refused
  std::string error;                                // why, naming the line and the field
};

// Reads and checks a definition file (or its text): every number must be one, message ids outside
// 0..255 count as id 0, message lengths and the variables' offsets, start bits and bit counts must fit a
// frame, and at most kAbcGridRows - 1 lines may take a row. A UTF-8 byte-order mark and CR line ends are
// taken as they come.
AbcDefinitionRead ReadAbcDefinitionFile(const std::string& path);
AbcDefinitionRead ReadAbcDefinitionText(std::string_view text, const std::string& path);

// What the loader's grid shows in a cell: the titles in row 0, the line numbers in column 0, the fields
// of the parsed rows, " " everywhere else.
std::string AbcGridCellText(const AbcDefinition& definition, int row, int column);

// The tree's nodes: the message names of a side (0 left, 1 right) in file order, each once; the
// variables of one message of a side, in file order, each with its definition.
struct AbcVariableNode {
  std::string name;
  AbcVariableDefinition definition;
};
std::vector<std::string> AbcSideMessages(const AbcDefinition& definition, int side);
std::vector<AbcVariableNode> AbcMessageVariables(const AbcDefinition& definition, int side, std::string_view message);

// The definition in use: replaced whole by a load that succeeds, kept by one that does not. Read by
// the frame indexers of the reader threads and by the "_ABC.cfg" export (as ChannelMapPeers.abcMessages).
class AbcDefinitionStore final : public AbcMessageLengths {
 public:
  // Null until a file has been loaded.
  std::shared_ptr<const AbcDefinition> Current() const { return current_.Load(); }
  void Install(std::shared_ptr<const AbcDefinition> definition) { current_.Store(std::move(definition)); }
  // No definition (program start, tests).
  void Clear() { current_.Store(nullptr); }
  // Zeros while none is loaded.
  AbcLengthTable MessageLengths() const override;

 private:
  Guarded<std::shared_ptr<const AbcDefinition>> current_;
};

extern AbcDefinitionStore AbcDefinitions;

// The loader's parse of a file (its Load button, the receive set-up's "Load / Change" and settings load):
// on success the file's definition replaces the one in use and the result is the number of its rows + 1;
// 0 for an empty path (nothing changes); -1 when the file is refused, after one error box (caption
// "Corvexanth") that says why, the definition in use being kept. User-interface thread.
int ParseDefinitionFile(const std::string& path);

// The side a node of the tree stands for by its text: 0 "LEFT SIDE", 1 "RIGHT SIDE", else -1.
int AbcSideOfNode(std::string_view text);
// The children a side node or a message node gets when it is expanded: 0; or -1 after the "not read
// properly" box when no definition is loaded. User-interface thread.
int ListAbcMessageNodes(int side, std::vector<std::string>& names);
int ListAbcVariableNodes(int side, std::string_view message, std::vector<AbcVariableNode>& variables);

}  // namespace cvx
