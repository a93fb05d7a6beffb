// The look and selection rules that the system's grids of text rows share: whole rows selected in one
// range, no editing, fixed row heights, the header's titles left-aligned and no row header.
#pragma once

class QTableView;

namespace cvx {

// Called before the grid gets its model: the rows then start at their fixed height, rather than each of
// many thousands being resized after.
void SetUpStringGridView(QTableView& grid);

}  // namespace cvx
