// The ASCB parameter search without Qt: its results grid, the walk that fills the tree's ASCB-D branch as
// expansions would and matches each parameter's full path, and the hits' additions. User-interface thread.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ui/tree/DataSourceTree.h"
#include "ui/tree/MapEditView.h"

namespace cvx {

// The grid's rows when it is made: the header row and 1,023 result rows.
inline constexpr int kSearchGridRows = 1024;
inline constexpr std::size_t kSearchPatternLength = 127;
inline constexpr std::size_t kSearchPathLength = 1023;

struct SearchResultRow {
  NodeHandle node = 0;  // the parameter's tree node; 0 on a row without a result
  std::string path;     // function\application\group\parameter, Windows-1252
  std::string handle;   // function id.application instance.application channel.parameter id
};

// "*" + the typed text (UTF-8) without its leading and trailing blanks + "*", as Windows-1252 text of at
// most kSearchPatternLength characters.
std::string SearchPattern(std::string_view typed);

// The widths of the grid's three columns for a client width: 50, 250 and 125, the rest of the width
// handed to the name column, with every eighth pixel pair shared with the handle column.
std::array<int, 3> SearchColumnWidths(int clientWidth);

class AscbParameterSearch {
 public:
  AscbParameterSearch();

  // Grid rows, the header row 0 included; Row takes 1 to RowCount() - 1.
  int RowCount() const { return static_cast<int>(rows_.size()); }
  const SearchResultRow& Row(int row) const { return rows_[static_cast<std::size_t>(row)]; }
  bool AddAllEnabled() const { return addAllEnabled_; }

  // "Search": nothing without an ASCB-D root; "No search string entered." for an empty text. True when
  // the grid holds a new search's rows.
  bool GoButtonClick(std::string_view typed);
  // Enter in the search edit: the search, for a text that is not empty.
  bool SearchStringEditEnter(std::string_view typed);

  // Each addition goes through ParameterSelected without a sender, and the additions of one command stop
  // at the first "Parameter display is full". "Add All": every result, then the grid rebuilt.
  void AddAllButtonClick(MapEditView& view);
  // A double click with one row selected: that row's result; the grid is rebuilt whatever was added.
  void ChannelGridDblClick(GridSelection selection, MapEditView& view);
  // The right button on a grid row (0 for the header or outside the cells): a row outside the selection
  // becomes the selection. True when the pop-up is to show: the selection's first and last rows hold results.
  bool ChannelGridMouseDown(int row, GridSelection& selection) const;
  // "Add to Main Display": the selection's results, then the grid rebuilt.
  void AddtoMainDisplay1Click(GridSelection selection, MapEditView& view);

  // The tree is about to delete the children of parent. When those are the ASCB-D branch (its functions,
  // or the roots themselves) the results go with them: every row is cleared and "Add All" disabled.
  // True when the results were cleared.
  bool TreeChildrenRemoving(NodeHandle parent);

 private:
  void Search(const std::string& pattern);
  bool HoldsResult(int row) const;
  // Rows first to last that hold results, in order, up to the channel map's first refusal for good.
  void AddRows(int first, int last, MapEditView& view) const;
  void ClearRowsFrom(int first);

  std::vector<SearchResultRow> rows_;
  bool addAllEnabled_ = false;
};

}  // namespace cvx
