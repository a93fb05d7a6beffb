/*
 * Finds the parameters in the tree's ASCB-D branch whose full path matches a wildcard pattern, and
 * keeps the hits as grid rows that can be added to the main display. A search goes down through
 * functions, applications and groups to the parameters, expanding nodes on the way, and then
 * replaces the rows below the header. The add commands turn a range of rows into node handles and
 * pass them on one at a time. Because the rows hold handles into the tree, TreeChildrenRemoving
 * has to be told before the branch is deleted.
 */
#include "ui/search/AscbParameterSearch.h"

#include <cstdio>
#include <utility>
#include <variant>

#include "engine/TextUtil.h"
#include "platform/Dialogs.h"
#include "ui/WaitCursor.h"
#include "ui/tree/DataSourceTreeActions.h"
#include "ui/tree/TreeAdds.h"

namespace cvx {

namespace {

// Control characters count as blanks too. The cast matters where char is signed: UTF-8 bytes from
// 0x80 up would be negative there, and accented letters at the ends of the text would be trimmed
// away.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view WithoutBlanksAround(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A placeholder stands for children not read yet; the walk fills its parent instead of visiting it.
bool IsPlaceholder(NodeHandle node) {
  const DataSourceNode* found = DataSourceNodes.Find(node);
  // A handle that no longer finds a node is skipped in the same way as a placeholder.
  return found == nullptr || std::holds_alternative<TempPlaceholder>(found->data);
}

// One search over the ASCB-D branch, depth first in child order, each node filled as its expansion fills
// it. A fill that is refused (its box already shown) ends the walk with the hits found so far.
class SearchWalk {
 public:
  // The pattern is only viewed, not copied, so the caller's string must outlive the walk.
  explicit SearchWalk(std::string_view pattern) : pattern_(pattern) {}

  std::vector<SearchResultRow> Hits(NodeHandle root) {
    EachChild(root, [this](NodeHandle function) { return Function(function); });
    return std::move(hits_);
  }

 private:
  template <typename Each>
  static bool EachChild(NodeHandle node, Each each) {
    // By index: a fill below may move the nodes in memory.
    for (int i = 0; i < DataSourceNodes.ChildCount(node); ++i) {
      const NodeHandle child = DataSourceNodes.Child(node, i);
      // A placeholder is passed over, but a false from the callback is handed up through each
      // level and ends the whole walk.
      if (!IsPlaceholder(child) && !each(child)) return false;
    }
    return true;
  }
  bool Function(NodeHandle function) {
    if (!DataSourceTreeExpanding(function)) return false;
    // Read after the expansion, which may move the nodes; a pointer taken before it could dangle.
    functionId_ = NodeDataOf<FunctionNodeData>(DataSourceNodes, function)->FunctionId;
    functionPath_ = DataSourceNodes.Find(function)->text;
    return EachChild(function, [this](NodeHandle application) { return Application(application); });
  }

  bool Application(NodeHandle application) {
    if (!DataSourceTreeExpanding(application)) return false;
    // Copied rather than pointed to, since expanding the groups below may move the nodes while
    // Leaf still needs the instance and channel.
    application_ = *NodeDataOf<DataSourceApplication>(DataSourceNodes, application);
    applicationPath_.assign(functionPath_).append("\\").append(DataSourceNodes.Find(application)->text);
    return EachChild(application, [this](NodeHandle group) { return Group(group); });
  }

  bool Group(NodeHandle group) {
    if (!DataSourceTreeExpanding(group)) return false;
    // Ends with a separator, so Leaf has only the parameter's own text to append.
    groupPath_.assign(applicationPath_).append("\\").append(DataSourceNodes.Find(group)->text).append("\\");
    return EachChild(group, [this](NodeHandle leaf) {
      Leaf(leaf);
      return true;
    });
  }

  void Leaf(NodeHandle leaf) {
    const DataSourceParameter* parameter = NodeDataOf<DataSourceParameter>(DataSourceNodes, leaf);
    if (parameter == nullptr) return;
    path_.assign(groupPath_).append(DataSourceNodes.Find(leaf)->text);
    // Cut before the match, so text beyond this length can neither match nor be shown.
    if (path_.size() > kSearchPathLength) path_.resize(kSearchPathLength);
    if (WildcardMatch(path_, pattern_) == 0) return;
    // An exact fit for 32-bit values: four numbers of up to 11 characters, three dots and the
    // closing null make 48.
    char handle[48];
    std::snprintf(handle, sizeof handle, "%d.%d.%d.%d", functionId_, application_.Instance, application_.Channel,
                  parameter->FunctionParameterId);
    hits_.push_back({leaf, path_, handle});
  }

  std::string_view pattern_;
  std::vector<SearchResultRow> hits_;
  std::int32_t functionId_ = 0;
  DataSourceApplication application_;
  std::string functionPath_;
  std::string applicationPath_;
  std::string groupPath_;
  std::string path_;
};

}  // namespace

std::string SearchPattern(std::string_view typed) {
  std::string utf8 = "*";
  utf8.append(WithoutBlanksAround(typed)).append("*");
  // One more than the longest pattern, for the closing null that the conversion to std::string
  // below relies on.
  char pattern[kSearchPatternLength + 1];
  CopyUtf8ToAnsi(pattern, utf8, sizeof pattern);
  return pattern;
}

std::array<int, 3> SearchColumnWidths(int clientWidth) {
  std::array<int, 3> widths = {50, 250, 125};
  // Each round of eight steps uses nine pixels, eight for the name column and one for the handle
  // column. A client width of 434 leaves 9 over and gives 50, 258 and 126. Below 425 the rest is
  // negative and the starting widths stand.
  int rest = clientWidth - (widths[0] + widths[1] + widths[2]);
  for (int step = 0; rest > 0; step = (step + 1) % 8) {
    if (step == 0 && rest >= 2) {
      ++widths[1];
      ++widths[2];
      rest -= 2;
    } else {
      ++widths[1];
      --rest;
    }
  }
  return widths;
}

// The blank rows give the grid its length before the first search, and Search counts on row 0
// being there.
AscbParameterSearch::AscbParameterSearch() : rows_(kSearchGridRows) {}

bool AscbParameterSearch::GoButtonClick(std::string_view typed) {
  // Tested before the text, so without an ASCB-D branch even an empty text brings no message.
  if (DataSourceNodes.Find(DataSourceNodes.Root(DataSourceRoot::AscbD)) == nullptr) return false;
  if (typed.empty()) {
    ShowError("No search string entered.", "Corvexanth");
    return false;
  }
  Search(SearchPattern(typed));
  return true;
}

bool AscbParameterSearch::SearchStringEditEnter(std::string_view typed) {
  return !typed.empty() && GoButtonClick(typed);
}

void AscbParameterSearch::Search(const std::string& pattern) {
  WaitCursor cursor;
  const NodeHandle root = DataSourceNodes.Root(DataSourceRoot::AscbD);
  DataSourceNodes.RequestCollapse(root);
  // Held apart from rows_ until the walk is over, so clearing the grid in the meantime would touch
  // the old rows only.
  std::vector<SearchResultRow> hits = SearchWalk(pattern).Hits(root);
  addAllEnabled_ = !hits.empty();
  if (hits.empty()) {
    // Blanks the rows but keeps their number: after a search with 5 hits, one without any leaves 6
    // rows, header included. A search with hits sets the length anew.
    ClearRowsFrom(1);
    return;
  }
  rows_.resize(1);
  rows_.insert(rows_.end(), std::make_move_iterator(hits.begin()), std::make_move_iterator(hits.end()));
}

void AscbParameterSearch::ClearRowsFrom(int first) {
  for (std::size_t row = static_cast<std::size_t>(first); row < rows_.size(); ++row) rows_[row] = SearchResultRow{};
}

// The bounds are tested before the row is read, so callers may pass the header row or a row past
// the end.
bool AscbParameterSearch::HoldsResult(int row) const { return row >= 1 && row < RowCount() && Row(row).node != 0; }

void AscbParameterSearch::AddRows(int first, int last, MapEditView& view) const {
  // The row count is asked each time: a box shown by an addition may let the tree clear the results.
  for (int row = first; row <= last && row < RowCount(); ++row) {
    // Rows without a result are skipped before their node 0 could be passed on. Results other than
    // Stop let the loop go on to the next row.
    if (HoldsResult(row) && ParameterSelected(Row(row).node, false, view) == AddResult::Stop) return;
  }
}

void AscbParameterSearch::AddAllButtonClick(MapEditView& view) {
  // Looks back from the end for the last result. With none it reaches 0, and AddRows from 1 to 0
  // does nothing.
  int last = RowCount() - 1;
  while (last >= 1 && !HoldsResult(last)) --last;
  AddRows(1, last, view);
  RebuildGrid(view);
}

void AscbParameterSearch::ChannelGridDblClick(GridSelection selection, MapEditView& view) {
  if (selection.top == selection.bottom && HoldsResult(selection.top)) AddRows(selection.top, selection.top, view);
  RebuildGrid(view);
}

bool AscbParameterSearch::ChannelGridMouseDown(int row, GridSelection& selection) const {
  if (row < 1 || row >= RowCount()) return false;
  if (!selection.Contains(row)) selection = {row, row};
  // Only the two ends are tested; AddRows skips blank rows between them.
  return HoldsResult(selection.top) && HoldsResult(selection.bottom);
}

void AscbParameterSearch::AddtoMainDisplay1Click(GridSelection selection, MapEditView& view) {
  // A bound of 0 is how the form reports that no row is selected. The grid is not rebuilt then,
  // unlike after a double click that adds nothing.
  if (selection.top < 1 || selection.bottom < 1) return;
  AddRows(selection.top, selection.bottom, view);
  RebuildGrid(view);
}

bool AscbParameterSearch::TreeChildrenRemoving(NodeHandle parent) {
  if (parent != 0 && parent != DataSourceNodes.Root(DataSourceRoot::AscbD)) return false;
  ClearRowsFrom(1);
  addAllEnabled_ = false;
  return true;
}

}  // namespace cvx
