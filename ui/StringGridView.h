// The look and selection rules that the system's grids of text rows share: whole rows selected in one
// range, no editing, fixed row heights, the header's titles left-aligned and no row header.
#pragma once

class QTableView;

namespace cvx {

// Called before the grid gets its model: the rows then start at their fixed height, rather than each of
// many thousands being resized after.
void SetUpStringGridView(QTableView& grid);

// Widens each column narrower than its title or than a text of the rows first..end-1 in the grid's font,
// so that the grid cuts none of them at any font size; no column is narrowed.
void WidenColumnsToTexts(QTableView& grid, int first, int end);

}  // namespace cvx
