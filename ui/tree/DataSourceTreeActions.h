// What the data-source tree does when a node is expanded and when an ASCB-D leaf is chosen: the filler
// of each root and level, the A/B/C messages and variables, and the ASCB-D selection that the details
// box and the channel-map add share. Qt-free; user-interface thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ui/tree/DataSourceTree.h"

namespace cvx {

// The node's filler by root and level; false refuses the expansion (the node stays collapsed).
bool DataSourceTreeExpanding(NodeHandle node);

// The message nodes of an A/B/C side and the variable nodes of a message, listed again at every
// expansion from the definition in use; -1 (after the loader's box) when none is loaded.
int AddAbcMessageNodes(NodeHandle side);
int AddAbcVariableNodes(NodeHandle message);

// The ASCB-D leaf chosen last.
struct AscbdSelection {
  DataSourceParameter parameter;
  std::int32_t functionId = 0;
  DataSourceApplication application;
  std::string leafText;
  // function\application\group\leaf
  std::string path;
};

// Set as the channel-map add sets them: the leaf's record, the function id and the application's
// channel and instance; ExpandedAppInstanceId becomes the application's instance id.
extern DataSourceParameter SelectedParameter;
extern std::int32_t SelectedFunctionId;
extern std::int32_t SelectedChannel;
extern std::int32_t SelectedInstance;

// Chooses an ASCB-D parameter leaf (level 4 of the ASCB-D root); nothing for any other node, an empty
// group or application included.
std::optional<AscbdSelection> SelectAscbdLeaf(NodeHandle leaf);
// The same into a selection kept from one leaf to the next, as Add Entire chooses thousands; false (the
// selection as it was) for any other node.
bool SelectAscbdLeaf(NodeHandle leaf, AscbdSelection& selection);

}  // namespace cvx
