// The ARINC-717 branch of the data-source tree, filled from the FDR spreadsheet of the ARINC-717 set-up
// through a narrow interface: applications, their groups, the groups' parameters. Qt-free; user-interface
// thread.
#pragma once

#include <string>

#include "platform/db/DbConnection.h"
#include "ui/tree/DataSourceTree.h"

namespace cvx {

// What the tree needs of the ARINC-717 set-up's spreadsheet.
class Arinc717SetupSheet {
 public:
  virtual ~Arinc717SetupSheet() = default;
  // The set-up's connection to its spreadsheet, opened from its configuration file when it is closed;
  // null when it cannot be opened.
  virtual const DbConnection* OpenConnection() = 0;
  // The table of the sheet chosen in the set-up, as the workbook lists it ("Sheet1$").
  virtual std::string ChosenSheet() const = 0;
};

// Installs the set-up's spreadsheet; nullptr (none installed) is a spreadsheet not configured. The
// caller keeps it alive while installed.
void SetArinc717SetupSheet(Arinc717SetupSheet* spreadsheet);

// The fillers of the root, an application node and a group node: 0 when the node holds its children;
// -1 when the expansion is refused: the spreadsheet does not open (after an error box, the node keeps
// its placeholder), its query fails (the placeholder goes), or the node is not of that kind.
int AddArinc717ApplicationNodes(NodeHandle root);
int AddArinc717GroupNodes(NodeHandle application);
int AddArinc717ParameterNodes(NodeHandle group);

// Collapses the root and deletes its children, leaving one placeholder (the spreadsheet changed, the
// window closes).
void DeleteA717TreeNodes();

}  // namespace cvx
