// The main window as its channel-map editing commands see it, without Qt: the grid's rows, selection and
// scrolling, and the data-source tree's expanded nodes and ASCB-D selection. The main window implements it.
#pragma once

#include "ui/tree/DataSourceTree.h"
#include "ui/tree/DataSourceTreeActions.h"

namespace cvx {

// A range of grid rows (1 is the first channel row); top 0 is no selection.
struct GridSelection {
  int top = 0;
  int bottom = 0;
  bool Contains(int row) const { return top > 0 && row >= top && row <= bottom; }
};

class MapEditView {
 public:
  // The grid shows again what its rows and the settings' columns hold.
  virtual void ShowChannelGrid() = 0;
  // The channel rows the grid shows whole at once.
  virtual int VisibleGridRows() const = 0;
  // The grid row to show at the top.
  virtual void SetGridTopRow(int row) = 0;
  virtual GridSelection SelectedGridRows() const = 0;
  virtual void SelectGridRows(GridSelection rows) = 0;
  virtual bool IsTreeNodeExpanded(NodeHandle node) const = 0;
  // The ASCB-D leaf being added: the window keeps its selected-parameter key.
  virtual void SetSelectedParameter(const AscbdSelection& selection) = 0;

 protected:
  ~MapEditView() = default;
};

}  // namespace cvx
